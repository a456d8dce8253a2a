"""Drives a real Orvanel window the way a player would, on X11 or on Wayland.

One Session is one private display with whatever runs on it:
- "x11": an Xvfb of exactly the window's size; the game talks to it directly.
- "wayland": weston, nested in a larger Xvfb through its X11 back end, and
  the game with no DISPLAY at all, so it can only speak Wayland. weston
  draws its desktop into its X window, so the same tools see and drive it.
  Its output can be scaled (`scale=2`: a high-density desktop, each window
  pixel a 2 x 2 block of the screen), and it can run XWayland beside
  (`xwayland=True`): then the game gets both DISPLAY and WAYLAND_DISPLAY,
  as on a desktop, and picks a window system itself.

Either way input goes through XTEST (xdotool) on the X server, so the game
gets real key and button events (through the compositor on Wayland), and a
held key auto-repeats as it does for a player. Captures come from
ImageMagick's `import` as 8-bit PPM, cut to the game's 1280 x 720 content.
Everything a session starts is killed by its process group when it closes,
whatever happened.
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

TITLE = "Orvanel - Quarmel21 - Dravimo"
WIDTH, HEIGHT = 1280, 720

# Text colours as the overlay draws them, after the post-process pass.
GOLD = (255, 203, 0)
ORANGE = (255, 161, 0)
MAROON = (190, 33, 55)
RED = (230, 41, 55)

# A key must stay down across at least one frame for a held key to count.
# Under load a software-rendered frame can take longer than this, so actions
# whose effect can be seen are retried (see Session.retry).
HOLD = 0.15

# weston's screen: room for the window, its title bar and weston's panel.
WAYLAND_SCREEN = (1600, 1000)
# The X screen's strip right of and below weston's window, where the
# pointer goes to leave it (Session.pointer_to).
POINTER_EXIT = 16
# Where the pointer waits on weston's panel, out of the picture, while the
# screen is captured (Session.park_pointer).
PARKED_POINTER = (WAYLAND_SCREEN[0] // 2, 10)
# libdecor's title bar above the window's content: its height, and the
# close button's centre from the content's top-right corner.
TITLE_BAR_HEIGHT = 24
CLOSE_BUTTON = (-12, -12)

# Any of these in stderr means a sanitizer spoke up, whatever the exit status.
SANITIZER_REPORT = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|AddressSanitizer:DEADLYSIGNAL"
    r"|runtime error:|SUMMARY: UndefinedBehaviorSanitizer|SUMMARY: AddressSanitizer")


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# -- pictures -----------------------------------------------------------------
class Picture:
    """An RGB capture, rows from the top."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(raw):
        fields = []
        pos = 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos)
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        pos += 1
        check(fields[0] == b"P6" and fields[3] == b"255", "capture is not an 8-bit PPM: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        return Picture(width, height, raw[pos:pos + width * height * 3])

    def crop(self, x0, y0, width, height):
        check(0 <= x0 and 0 <= y0 and x0 + width <= self.width and y0 + height <= self.height,
              "the window at (%d, %d) is not wholly on the %dx%d screen" % (x0, y0, self.width, self.height))
        rows = [self.data[((y0 + y) * self.width + x0) * 3:((y0 + y) * self.width + x0 + width) * 3]
                for y in range(height)]
        return Picture(width, height, b"".join(rows))

    def sample(self, n):
        """Every n-th pixel of every n-th row, from the top-left."""
        rows = []
        for y in range(0, self.height - self.height % n, n):
            row = self.data[y * self.width * 3:(y + 1) * self.width * 3]
            out = bytearray(self.width // n * 3)
            for c in range(3):
                out[c::3] = row[c::3 * n][:self.width // n]
            rows.append(bytes(out))
        return Picture(self.width // n, self.height // n, b"".join(rows))

    def enlarge(self, n):
        """Each pixel as an n x n block, as nearest-neighbour scaling gives."""
        rows = []
        for y in range(self.height):
            row = self.data[y * self.width * 3:(y + 1) * self.width * 3]
            out = bytearray(self.width * n * 3)
            for c in range(3):
                for k in range(n):
                    out[3 * k + c::3 * n] = row[c::3]
            rows.extend([bytes(out)] * n)
        return Picture(self.width * n, self.height * n, b"".join(rows))

    def array(self):
        """The pixels as a (height, width, 3) numpy array of integers, wide
        enough for sums and tinted differences."""
        import numpy
        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(self.height, self.width, 3).astype(numpy.int64)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count_colour(self, colour, x0, y0, x1, y1):
        """Pixels exactly of `colour` in [x0, x1) x [y0, y1)."""
        target = bytes(colour)
        n = 0
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.data[(y * self.width) * 3:(y * self.width + self.width) * 3]
            for x in range(max(0, x0), min(self.width, x1)):
                if row[x * 3:x * 3 + 3] == target:
                    n += 1
        return n

    def colour_box(self, colour, x0=0, y0=0, x1=None, y1=None):
        """Bounding box (x0, y0, x1, y1), ends exclusive, of the pixels of
        exactly `colour` in a region; None if there are none."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        target = bytes(colour)
        box = None
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.data[(y * self.width) * 3:(y * self.width + self.width) * 3]
            start = max(0, x0) * 3
            end = min(self.width, x1) * 3
            i = row.find(target, start, end)
            while i >= 0 and i % 3:
                i = row.find(target, i + 1, end)
            if i < 0:
                continue
            j = row.rfind(target, start, end)
            while j >= 0 and j % 3:
                j = row.rfind(target, start, j + 2)
            left, right = i // 3, j // 3 + 1
            if box is None:
                box = [left, y, right, y + 1]
            else:
                box = [min(box[0], left), box[1], max(box[2], right), y + 1]
        return tuple(box) if box else None

    def region_sum(self, x0, y0, x1, y1):
        total = 0
        for y in range(max(0, y0), min(self.height, y1)):
            start = (y * self.width + max(0, x0)) * 3
            end = (y * self.width + min(self.width, x1)) * 3
            total += sum(self.data[start:end])
        return total

    def region_diff(self, other, x0, y0, x1, y1):
        """Number of pixels that differ between two pictures in a region."""
        n = 0
        for y in range(max(0, y0), min(self.height, y1)):
            start = (y * self.width + max(0, x0)) * 3
            end = (y * self.width + min(self.width, x1)) * 3
            a = self.data[start:end]
            b = other.data[start:end]
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    n += 1
        return n

    def is_black(self, x0, y0, x1, y1):
        return self.region_sum(x0, y0, x1, y1) == 0

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.data)


NOWHERE = (5, 5)  # a window corner with no cell under it


def capture_when(take, good, timeout, pause=0.1):
    """Captures by `take` until `good` holds for one: that capture and True,
    or after `timeout` seconds the last one and False. A test waits on what
    is drawn, not for a time: a busy machine may not have drawn the last
    input yet."""
    deadline = time.time() + timeout
    while True:
        pic = take()
        if good(pic):
            return pic, True
        if time.time() > deadline:
            return pic, False
        time.sleep(pause)


def on_face(xs, ys, cell, lift=0):
    """Which of the window points (xs, ys), numpy arrays, lie on a board
    cell's top face: a diamond 128 x 64 window pixels, drawn `lift` pixels
    higher."""
    import numpy
    x, y = cell_centre(*cell)
    return numpy.abs(xs - x) / 64 + numpy.abs(ys - (y - lift)) / 32 <= 1


def lift_fits(away, over, lift=8, tint=200 / 255, tolerance=8):
    """Two masks of the pixels where `over` differs from `away`: those that
    look like `away` tinted and moved up by `lift`, as the hovered cell is
    drawn, and not like it tinted in place; and those that look tinted in
    place and not moved. Pixels that fit both or neither tell nothing."""
    import numpy
    a, b = away.array(), over.array()
    moved = numpy.zeros_like(a)
    moved[:-lift] = a[lift:]
    fits_moved = (numpy.abs(b - moved * tint) <= tolerance).all(axis=2)
    fits_still = (numpy.abs(b - a * tint) <= tolerance).all(axis=2)
    changed = (b != a).any(axis=2)
    return changed & fits_moved & ~fits_still, changed & fits_still & ~fits_moved


def lifted_cell(away, over, lift=8):
    """The board cell that `over` shows lifted by `lift` and tinted, as the
    hovered cell is drawn, against `away`: the (row, column) whose lifted
    face holds the most pixels that look moved up and tinted rather than
    tinted in place, None if no cell holds enough of them; and the three
    cells with the most such pixels, with their counts."""
    import numpy
    ys, xs = numpy.nonzero(lift_fits(away, over, lift)[0])
    counts = {(row, column): int(on_face(xs, ys, (row, column), lift).sum())
              for row in range(9) for column in range(9)}
    best = max(counts, key=counts.get)
    # A lifted dust cell shows some 2,000 such pixels; the sun moving
    # behind the translucent cells between two captures, a few hundred.
    return (best if counts[best] > 1000 else None), sorted(counts.items(), key=lambda item: -item[1])[:3]


def cell_centre(row, column):
    """Window position of a board cell's face centre on the play camera."""
    wx = 16 * (column - row)
    wy = 8 * (column + row) + 8
    return 640 + 4 * wx, 360 + 4 * (wy - 80)


# The overlay's texts as the design places them: (text, x, y, size, colour),
# the position being the text's top-left in window pixels and "%i" standing
# for a number.
MENU_LAYOUT = [
    ("Made by Dravimo in 24 hours for Quarmel21", 64, 260, 24, MAROON),
    ("Press [SPACE] / click [left mouse button] to start", 64, 324, 24, ORANGE),
    ("Press [ESCAPE] to quit", 64, 356, 24, ORANGE),
    ("Press [R] to restart", 64, 388, 24, GOLD),
    ("Press [F4] to toggle post-processing effects", 64, 420, 24, GOLD),
]
GAME_LAYOUT = [
    ("Objective:", 64, 504, 24, GOLD),
    ("> Ice: %i / %i", 64, 546, 24, GOLD),
    ("> Rocks: %i / %i", 64, 588, 24, GOLD),
    ("> Planets: %i / %i", 64, 630, 24, GOLD),
    ("Level: %i", 1080, 504, 24, GOLD),
    ("Score: %i", 1080, 546, 24, GOLD),
]
LOST_LAYOUT = [
    ("This system is out of balance !", 64, 256, 72, RED),
    ("Final level: %i", 640, 504, 24, GOLD),
    ("Final score: %i", 640, 546, 24, GOLD),
    ("Press [ESCAPE] to return to main menu", 640, 588, 24, GOLD),
]


def rough_box(row):
    """A box sure to hold a text of the layout, whatever its numbers: the
    default font's letters are narrower than 0.6 of its size."""
    text, x, y, size, _ = row
    return x, y, min(WIDTH, x + int(len(text.replace("%i", "0000")) * size * 0.6) + 16), y + size + 2


def boxes(layout):
    """(text, colour, rough box) for each row of a layout."""
    return [(row[0], row[4], rough_box(row)) for row in layout]


MENU_TEXTS, GAME_TEXTS, LOST_TEXTS = boxes(MENU_LAYOUT), boxes(GAME_LAYOUT), boxes(LOST_LAYOUT)
SCORE_BOX = rough_box(GAME_LAYOUT[5])
LOST_TITLE_BOX = rough_box(LOST_LAYOUT[0])
# The top-left corner of the coloured pixels of the menu's one MAROON line,
# drawn at (64, 260): the font's glyphs start two pixels below the text's
# top at size 24. On Wayland it is how a capture of the whole screen finds
# the window.
MENU_MAROON_CORNER = (64, 262)


def texts_present(pic, texts, minimum=40):
    """Names of the texts whose box lacks enough pixels of their colour."""
    return [name for name, colour, box in texts if pic.count_colour(colour, *box) < minimum]


def is_menu(pic):
    return not texts_present(pic, MENU_TEXTS)


def is_game(pic):
    return not texts_present(pic, GAME_TEXTS)


# The blinking recording marker, drawn straight to the window: a MAROON dot
# of radius 10 at (30, 700) and "GIF RECORDING" in RED at (50, 695), size 10.
MARKER_DOT_BOX = (18, 688, 43, 713)
MARKER_TEXT_BOX = (48, 692, 150, 708)


def recording_marker(pic):
    return pic.count_colour(MAROON, *MARKER_DOT_BOX) >= 100 and pic.count_colour(RED, *MARKER_TEXT_BOX) >= 20


# The sky over the board's right half, where the sun comes into view at
# the start of a run: nothing else drawn there has its oranges (no text,
# and no dust speck).
SUN_SKY = (640, 0, 1280, 300)
# The fastest the sun's sprite moves at its own pace, in window pixels a
# second: its orbit's half-axes (320 and 180 world units) at zoom 4, over
# the thirty seconds a radian of it takes.
SUN_PACE = 43
# Where the sun first shows, coming down over the window's top edge.
SUN_ENTRY = (1000, 0, 1280, 1)
# Half the width of the sun's sprite in window pixels, with room to spare.
SUN_RADIUS = 128


def sun_box(pic):
    """The box (x0, y0, x1, y1), ends exclusive, of the sun's oranges in
    SUN_SKY; None while too few of them show."""
    import numpy
    x0, y0, x1, y1 = SUN_SKY
    a = pic.array()[y0:y1, x0:x1]
    warm = (a[..., 0] > 200) & (a[..., 1] > 60) & (a[..., 1] < 200) & (a[..., 2] < 110)
    if warm.sum() < 400:
        return None
    ys, xs = numpy.nonzero(warm)
    return int(xs.min()) + x0, int(ys.min()) + y0, int(xs.max()) + x0 + 1, int(ys.max()) + y0 + 1


def changed_beyond_sun(before, after, box, seconds):
    """Pixels that differ between two captures `seconds` apart outside the
    farthest the sun, in `box` (SUN_ENTRY if None) in the first, can have
    gone at its own pace, and outside the bottom rows its glow wraps
    around to. A sun running fast shows here; one at its own pace, never."""
    import numpy
    x0, y0, x1, y1 = box or SUN_ENTRY
    if box and y0 <= 1:
        # Only partly in over the top edge, the sun shows as a chord of its
        # disc, which widens far faster than the sun moves while more of it
        # comes in: its sides may show up to its radius from the middle.
        middle = (x0 + x1) // 2
        x0, x1 = min(x0, middle - SUN_RADIUS), max(x1, middle + SUN_RADIUS)
    # Its glow and the grid's own rows reach a few pixels past its edge.
    reach = int(SUN_PACE * seconds) + 8
    a = numpy.frombuffer(before.data, dtype=numpy.uint8).reshape(before.height, before.width, 3)
    b = numpy.frombuffer(after.data, dtype=numpy.uint8).reshape(after.height, after.width, 3)
    changed = (a != b).any(axis=2)
    changed[max(0, y0 - reach):y1 + reach, max(0, x0 - reach):x1 + reach] = False
    changed[HEIGHT - 4:, max(0, x0 - reach):x1 + reach] = False
    return int(changed.sum())


def is_lost(pic):
    return not texts_present(pic, LOST_TEXTS)


def column_ratio(pic, x0, y0, x1, y1):
    """Brightness of window columns x = 0 mod 4 over that of the columns just
    right of them, in a region. Content drawn at whole world units fills
    4x4 blocks, so without the grid effect both columns show the same world
    pixels and the ratio is 1; the grid darkens the first to about 12/13."""
    grid = off = 0
    for y in range(y0, y1):
        if y % 4 == 3:
            continue  # grid rows darken both columns alike
        row = pic.data[y * pic.width * 3:(y + 1) * pic.width * 3]
        for x in range(x0 - x0 % 4, x1 - 1, 4):
            grid += sum(row[x * 3:x * 3 + 3])
            off += sum(row[x * 3 + 3:x * 3 + 6])
    return grid / off if off else 0.0


def run_group(tests, group):
    """Runs the test function test_GROUP of a test script (its globals()),
    printing PASS or FAIL with the reason; returns the exit status."""
    test = tests.get("test_" + group)
    if not test:
        print("unknown group", group)
        return 2
    started = time.time()
    try:
        test()
    except TestFailure as failure:
        print("FAIL %s: %s" % (group, failure))
        return 1
    print("PASS %s in %.1f s" % (group, time.time() - started))
    return 0


# -- X plumbing ---------------------------------------------------------------
def start_xvfb(width=WIDTH, height=HEIGHT, **popen_kwargs):
    """Starts Xvfb on a free display; returns (process, ":N"). Xvfb picks its
    own free number and reports it through -displayfd, so sessions running
    side by side never race for one."""
    read_fd, write_fd = os.pipe()
    popen_kwargs.setdefault("stdout", subprocess.DEVNULL)
    popen_kwargs.setdefault("stderr", subprocess.DEVNULL)
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdin=subprocess.DEVNULL, **popen_kwargs)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                proc.kill()
                proc.wait()
                raise RuntimeError("Xvfb did not start")
            number += chunk
    return proc, ":" + number.decode().strip()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_close_request(display, window):
    """WM_PROTOCOLS / WM_DELETE_WINDOW, as an X window manager's close button
    sends it."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


# -- sanitizer runs -----------------------------------------------------------
# OpenGL's libraries are opened and closed again by SDL at run time; once
# closed, LeakSanitizer cannot name the module a leak came from, and the
# suppressions cannot match it. Loading them up front keeps them mapped.
KEEP_MAPPED = ["libGL.so.1", "libGLX_mesa.so.0", "dri/swrast_dri.so"]
LIB_DIRS = ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"]


def _preload(exe):
    # The sanitizer runtimes must come first in the list of libraries.
    runtimes = []
    out = subprocess.run(["ldd", exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and re.match(r"lib(asan|ubsan)\.so", parts[0]):
            runtimes.append(parts[2])
    kept = []
    for name in KEEP_MAPPED:
        for d in LIB_DIRS:
            if os.path.exists(os.path.join(d, name)):
                kept.append(os.path.join(d, name))
                break
    return " ".join(runtimes + kept)


def sanitizer_env(suppressions, exe):
    """Environment additions for a sanitizer-built game: every report stops it."""
    return {
        "LD_PRELOAD": _preload(exe),
        "ASAN_OPTIONS": ("detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
                         ":strict_string_checks=1:check_initialization_order=1"),
        "LSAN_OPTIONS": f"suppressions={suppressions}:print_suppressions=0",
        "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
    }


def sanitizer_lines(text):
    return [line for line in text.splitlines() if SANITIZER_REPORT.search(line)]


# -- the session --------------------------------------------------------------
class Session:
    """One private display and whatever runs on it."""

    def __init__(self, name, backend="x11", scale=1, xwayland=False, screen=None, window_manager=False):
        check(backend in ("x11", "wayland"), "unknown backend %r" % backend)
        check(backend == "wayland" or (scale == 1 and not xwayland), "only weston scales or runs XWayland")
        check(backend == "x11" or not window_manager, "weston is its own window manager")
        self.name = name
        # X11: the screen's size (else the window's own) and whether a real
        # window manager (openbox) frames, places and sizes the window.
        self.screen = screen or (WIDTH, HEIGHT)
        self.window_manager = window_manager
        self.backend = backend
        self.scale = scale          # screen pixels to a window pixel, each way
        self.xwayland = xwayland
        self.xwayland_display = None  # XWayland's ":N" once weston has started it
        self.base = tempfile.mkdtemp(prefix="orvanel-%s-%s-" % (backend, name))
        # One runtime folder for the compositor's socket, the sound server
        # and the game, as a desktop session has.
        self.run_dir = os.path.join(self.base, "run")
        os.makedirs(self.run_dir, mode=0o700)
        self.procs = []
        self.display = None
        self.wayland_socket = None
        self.pulse_home = None
        self.dbus_address = None      # the session bus PipeWire runs on, if started
        self.pipewire_pulse = None
        self.game = None
        self.window = None   # X11: the game's window id
        self.origin = (0, 0)  # where the game's content sits on the screen
        self.pointer = None   # where the pointer was last put in the window
        self.pointer_confirmed = False  # confirm_pointer found the game agrees
        self.stderr_path = None
        self.keep = False

    # -- lifetime -------------------------------------------------------------
    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.keep = True
        self.close()
        if self.keep:
            print("session files kept in", self.base)
        return False

    def spawn(self, argv, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    @staticmethod
    def _signal(proc, number):
        try:
            os.killpg(proc.pid, number)
        except ProcessLookupError:
            proc.send_signal(number)  # not the leader of a group of its own

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                self._signal(proc, signal.SIGTERM)
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    self._signal(proc, signal.SIGKILL)
                    proc.wait(3)
        self.procs = []
        if self.pulse_home:
            subprocess.run(["pulseaudio", "--kill"], env=self.pulse_env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            self.pulse_home = None
        if not self.keep:
            shutil.rmtree(self.base, ignore_errors=True)

    # -- the display ----------------------------------------------------------
    def start_display(self):
        log = open(os.path.join(self.base, "xvfb.log"), "ab")
        size = self.screen if self.backend == "x11" else [n * self.scale + POINTER_EXIT
                                                           for n in WAYLAND_SCREEN]
        proc, self.display = start_xvfb(*size, start_new_session=True, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        if self.backend == "wayland":
            self._start_weston()
        if self.window_manager:
            self._start_openbox()
        return self.display

    def _start_openbox(self):
        log = open(os.path.join(self.base, "openbox.log"), "ab")
        # Its own settings only, not the machine user's.
        env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=os.path.join(self.base, "config"))
        openbox = self.spawn(["openbox", "--sm-disable"], env=env, stdout=log, stderr=subprocess.STDOUT)
        # Managing once it has named itself on the root window.
        deadline = time.time() + 30
        while b"window id" not in self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check_rc=False).stdout:
            check(openbox.poll() is None, "openbox exited (%s); see %s" % (openbox.returncode, log.name))
            check(time.time() < deadline, "openbox did not start managing within 30 s")
            time.sleep(0.1)

    def _start_weston(self):
        self.wayland_socket = "orvanel-%d" % os.getpid()
        log = open(os.path.join(self.base, "weston.log"), "ab")
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.run_dir)
        env.pop("WAYLAND_DISPLAY", None)
        # Its --width and --height are in the output's own units: the X
        # window it draws into is `scale` times larger each way.
        width, height = WAYLAND_SCREEN
        argv = ["weston", "--backend=x11-backend.so", "--no-config", "--idle-time=0",
                "--socket=" + self.wayland_socket, "--width=%d" % width, "--height=%d" % height,
                "--scale=%d" % self.scale]
        if self.xwayland:
            argv.append("--xwayland")
        weston = self.spawn(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.run_dir, self.wayland_socket)
        deadline = time.time() + 30
        while not os.path.exists(socket):
            check(weston.poll() is None, "weston exited (%s); see %s" % (weston.returncode, log.name))
            check(time.time() < deadline, "weston made no socket within 30 s")
            time.sleep(0.1)
        # Its output window and desktop must be up before a client maps.
        while b"Weston Compositor" not in self.tool(["xwininfo", "-root", "-children"], check_rc=False).stdout:
            check(time.time() < deadline, "weston's window did not appear")
            time.sleep(0.1)
        if self.xwayland:
            # weston takes a free X display number and says which; XWayland
            # itself starts when the first X client connects.
            while not self.xwayland_display:
                with open(log.name, "rb") as f:
                    found = re.search(rb"xserver listening on display (:\d+)", f.read())
                if found:
                    self.xwayland_display = found.group(1).decode()
                    break
                check(weston.poll() is None, "weston exited (%s); see %s" % (weston.returncode, log.name))
                check(time.time() < deadline, "weston started no XWayland (is the xwayland package there?)")
                time.sleep(0.1)
        time.sleep(1.0)

    def pointer_to(self, x, y):
        """Puts the pointer on screen pixel (x, y). weston's X11 back end
        moves its own pointer by how far the X pointer moved since the last
        event it saw, stopping at its output's edges, and takes the X
        pointer's place as it is only when the pointer enters its window.
        Where its pointer starts is a race with the X server's, so on
        Wayland every move leaves weston's window for the strip of screen
        beside it and enters it again at the point: a place, not a step."""
        if self.backend == "wayland":
            width, height = (n * self.scale for n in WAYLAND_SCREEN)
            self.xdo("mousemove", str(width + POINTER_EXIT // 2), str(height + POINTER_EXIT // 2),
                     "mousemove", str(x), str(y))
        else:
            self.xdo("mousemove", str(x), str(y))

    def confirm_pointer(self):
        """Whether the game sees the pointer where the harness puts it: on
        Wayland, once a session, in play, the hover lifts the cell under the
        point the harness moved to and no other. A failure here is the
        harness's, not the game's."""
        if self.backend != "wayland" or self.pointer_confirmed:
            return
        kept = self.pointer
        for cell in [(4, 4), (3, 4), (4, 3), (5, 5), (2, 2)]:
            self.move(*NOWHERE)
            self.settle()
            away = self.shot()
            x, y = cell_centre(*cell)
            self.move(x, y)
            over, _ = capture_when(self.shot, lambda p: lifted_cell(away, p)[0] is not None, 10)
            lifted, most = lifted_cell(away, over)
            if lifted is None:
                continue  # an empty cell lifts nothing: try another
            if lifted != cell:
                away.save(os.path.join(self.base, "pointer-away.ppm"))
                over.save(os.path.join(self.base, "pointer-over.ppm"))
                self.keep = True
            check(lifted == cell, "harness fault: the pointer is not where the harness put it: moved to window "
                  "(%d, %d), over cell %s, but the game lifted cell %s (the compositor's pointer and the "
                  "harness's differ; lifted pixels by cell %s; pictures in %s)" % (x, y, cell, lifted, most,
                                                                                    self.base))
            self.pointer_confirmed = True
            if kept:
                self.move(*kept)
            return
        raise TestFailure("harness fault: hovering five cells of a new board lifted none of them")

    def display_alive(self):
        return self.tool(["xdpyinfo"], check_rc=False).returncode == 0

    def tool_env(self):
        """For the tools that drive and watch the X server."""
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def tool(self, argv, timeout=20, check_rc=True, **kwargs):
        try:
            result = subprocess.run(argv, env=self.tool_env(), capture_output=True, timeout=timeout, **kwargs)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s did not finish within %d s" % (argv, timeout))
        if check_rc and result.returncode != 0:
            raise TestFailure("%s failed (%d): %s" % (argv, result.returncode, result.stderr.decode()))
        return result

    def xdo(self, *args):
        """An xdotool command chain, such as keydown a sleep 0.1 keyup a."""
        return self.tool(["xdotool", *args], timeout=120, check_rc=False)

    def game_env(self, extra=None):
        """The game's environment: only the window system under test, and no
        sound server unless the session started one."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"):
            env.pop(name, None)
        if self.backend == "x11":
            env["DISPLAY"] = self.display
        else:
            env["WAYLAND_DISPLAY"] = self.wayland_socket
            if self.xwayland:
                env["DISPLAY"] = self.xwayland_display
        env["XDG_RUNTIME_DIR"] = self.run_dir
        if self.pulse_home:
            env["HOME"] = self.pulse_home
        else:
            # A server that is not there, so no client library spawns one.
            env["PULSE_SERVER"] = "unix:" + os.path.join(self.base, "no-sound-server")
        if extra:
            env.update(extra)
        return env

    # -- audio ----------------------------------------------------------------
    def pulse_env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.run_dir, HOME=self.pulse_home)
        env.pop("PULSE_SERVER", None)
        if self.dbus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        return env

    def start_pulse(self, rate=None):
        """A private PulseAudio whose default sink is a null sink, e2e_sink
        (at `rate` Hz if given). Called again after the server died, it
        starts it anew."""
        self.pulse_home = os.path.join(self.base, "pulse-home")
        os.makedirs(self.pulse_home, exist_ok=True)  # a restart keeps the server's home
        config = os.path.join(self.base, "pulse.pa")
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=e2e_sink%s\n"
                    "set-default-sink e2e_sink\n"
                    "load-module module-native-protocol-unix\n" % (" rate=%d" % rate if rate else ""))
        env = self.pulse_env()
        result = subprocess.run(["pulseaudio", "-n", "-F", config, "--exit-idle-time=-1",
                                 "--daemonize=yes", "--log-target=file:" + os.path.join(self.base, "pulse.log")],
                                env=env, capture_output=True, timeout=20)
        check(result.returncode == 0, "pulseaudio did not start: %s" % result.stderr.decode())
        self._wait_for_pulse_service("pulseaudio")

    def _wait_for_pulse_service(self, what):
        env = self.pulse_env()
        deadline = time.time() + 10
        while time.time() < deadline:
            if subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=10).returncode == 0:
                return
            time.sleep(0.1)
        raise TestFailure("%s did not answer" % what)

    def start_pipewire(self):
        """PipeWire as a desktop runs it, privately: a session bus of its own,
        pipewire, wireplumber and the Pulse service, pipewire-pulse, which
        the game finds where it would find PulseAudio. The default sink is a
        null sink, e2e_sink, at PipeWire's own rate (48 kHz)."""
        self.pulse_home = os.path.join(self.base, "pulse-home")
        os.makedirs(self.pulse_home, exist_ok=True)
        if not self.dbus_address:
            bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             env=self.pulse_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.dbus_address = bus.stdout.readline().decode().strip()
            check(self.dbus_address, "the session bus did not start")
            log = open(os.path.join(self.base, "pipewire.log"), "ab")
            pipewire = self.spawn(["pipewire"], env=self.pulse_env(), stdout=log, stderr=log)
            # WirePlumber gives up at once when PipeWire is not answering yet,
            # and without it no stream is ever linked to a sink: the game
            # would wait the 30 s libpulse gives a new stream, its window
            # black meanwhile. So each waits for the one before.
            self._wait_for_pipewire_client(pipewire, "pipewire", None)
            wireplumber = self.spawn(["wireplumber"], env=self.pulse_env(), stdout=log, stderr=log)
            self._wait_for_pipewire_client(wireplumber, "wireplumber", b"WirePlumber")
        self.start_pipewire_pulse()

    def _wait_for_pipewire_client(self, proc, what, client_name):
        """Until PipeWire answers and, with `client_name`, lists that client
        as connected; a harness fault if `proc` dies or this takes long."""
        deadline = time.time() + 10
        while True:
            check(proc.poll() is None, "harness fault: %s exited (%s) while starting; see %s"
                  % (what, proc.returncode, os.path.join(self.base, "pipewire.log")))
            listed = subprocess.run(["pw-cli", "ls", "Client"], env=self.pulse_env(), capture_output=True,
                                    timeout=10)
            if listed.returncode == 0 and (client_name is None or client_name in listed.stdout):
                return
            check(time.time() < deadline, "harness fault: %s did not join PipeWire in 10 s" % what)
            time.sleep(0.1)

    def start_pipewire_pulse(self):
        """(Again) the Pulse service of a running PipeWire, with its sink."""
        log = open(os.path.join(self.base, "pipewire-pulse.log"), "ab")
        self.pipewire_pulse = self.spawn(["pipewire-pulse"], env=self.pulse_env(), stdout=log, stderr=log)
        self._wait_for_pulse_service("pipewire-pulse")
        env = self.pulse_env()
        deadline = time.time() + 10
        while subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=e2e_sink"], env=env,
                             capture_output=True, timeout=10).returncode != 0:
            check(time.time() < deadline, "pipewire-pulse would not load a null sink")
            time.sleep(0.2)
        # The sink shows once PipeWire has made its node.
        while b"e2e_sink" not in subprocess.run(["pactl", "list", "short", "sinks"], env=env,
                                                capture_output=True, timeout=10).stdout:
            check(time.time() < deadline, "the null sink did not show on pipewire-pulse")
            time.sleep(0.1)
        subprocess.run(["pactl", "set-default-sink", "e2e_sink"], env=env, capture_output=True, timeout=10)

    # -- the game -------------------------------------------------------------
    def workdir(self):
        path = os.path.join(self.base, "work")
        os.makedirs(path, exist_ok=True)
        return path

    def start_game(self, exe, prefix=(), extra_env=None, argv=None, wait=True):
        """Starts the game (or `argv`) in the session's working folder and, with
        `wait`, waits until its window shows."""
        command = list(argv) if argv else list(prefix) + [exe]
        for attempt in range(3):
            self.stderr_path = os.path.join(self.base, "game-stderr-%d.txt" % len(self.procs))
            self.game = self.spawn(command, cwd=self.workdir(), env=self.game_env(extra_env),
                                   stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "wb"))
            if not wait:
                return self.game
            try:
                self.find_window()
                return self.game
            except TestFailure:
                # Only a server that went away is ours to fix (a busy machine
                # has been seen to lose an X socket); a game that cannot use
                # a working server is the failure.
                if self.game.poll() is None or attempt == 2 or self.display_alive():
                    raise
                print("X server %s stopped answering; starting another" % self.display)
                self.start_display()
        raise TestFailure("unreachable")

    def find_window(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.game.poll() is None, "the game exited (%s) before its window appeared: %s"
                  % (self.game.returncode, self.game_stderr()))
            if self.backend == "x11" and self._find_x11_window():
                return
            if self.backend == "wayland" and self._find_wayland_window():
                return
            time.sleep(0.1)
        raise TestFailure("no window titled %r appeared" % TITLE)

    def _find_x11_window(self):
        result = self.tool(["xdotool", "search", "--name", "^%s$" % TITLE], check_rc=False)
        ids = result.stdout.split()
        if not ids:
            return False
        window = ids[0].decode()
        # Mapped and drawn at least once before we talk to it.
        if b"IsViewable" not in self.tool(["xwininfo", "-id", window], check_rc=False).stdout:
            return False
        self.window = window
        self.tool(["xdotool", "windowfocus", "--sync", window])
        return True

    def _find_wayland_window(self):
        # The compositor places a new window where it likes; the menu's
        # MAROON line, drawn at a known place, tells where the content is.
        screen = self.screen_shot()
        box = screen.colour_box(MAROON)
        if not box:
            return False
        self.origin = (box[0] - self.scale * MENU_MAROON_CORNER[0], box[1] - self.scale * MENU_MAROON_CORNER[1])
        if not is_menu(self.shot()):
            return False
        # The pointer over the window, where the compositor gives it the keys.
        self.move(WIDTH // 2, HEIGHT - 8)
        return True

    def game_stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode(errors="replace")
        except (OSError, TypeError):
            return ""

    def wait_exit(self, timeout=15):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the game did not exit within %d s" % timeout)

    def still_running(self, seconds=0.5):
        time.sleep(seconds)
        return self.game.poll() is None

    def rss_kib(self):
        try:
            with open(f"/proc/{self.game.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def close_request(self):
        """The window's close button: on X11 the request a window manager
        sends; on Wayland a click on the close button of the title bar."""
        if self.backend == "x11":
            send_close_request(self.display, self.window)
        else:
            x, y = self.screen_point(WIDTH + CLOSE_BUTTON[0], CLOSE_BUTTON[1])  # the bar scales with the window
            self.pointer_to(x, y)
            self.xdo("sleep", "0.2", "mousedown", "1", "sleep", str(HOLD), "mouseup", "1")

    # -- input ----------------------------------------------------------------
    def screen_point(self, x, y):
        """The screen pixel at the top-left of window pixel (x, y)."""
        return self.origin[0] + self.scale * x, self.origin[1] + self.scale * y

    def key(self, *names, hold=HOLD):
        """Presses the keys in order, holds them, releases in reverse order."""
        args = []
        for name in names:
            args += ["keydown", name]
        args += ["sleep", str(hold)]
        for name in reversed(names):
            args += ["keyup", name]
        self.xdo(*args)
        time.sleep(0.05)

    def hold(self, name, seconds):
        """Holds one key down long enough for the X server to auto-repeat it."""
        self.key(name, hold=seconds)

    def move(self, x, y):
        """Moves the pointer to a point of the game's window."""
        self.pointer = (x, y)
        if self.backend == "x11":
            self.xdo("mousemove", "--window", self.window, str(x), str(y))
        else:
            self.pointer_to(*self.screen_point(x, y))

    def click(self, x=None, y=None):
        if x is not None:
            self.move(x, y)
            time.sleep(0.05)
        self.xdo("mousedown", "1", "sleep", str(HOLD), "mouseup", "1")
        time.sleep(0.05)

    # -- pictures -------------------------------------------------------------
    def screen_shot(self):
        """The whole X screen."""
        return Picture.from_ppm(self.tool(["import", "-window", "root", "-depth", "8", "ppm:-"]).stdout)

    def shot(self):
        """The game's 1280 x 720 content: on a scaled output, the top-left
        screen pixel of each window pixel's block (shot_full has them all)."""
        pic = self.shot_full()
        return pic.sample(self.scale) if self.scale > 1 else pic

    def shot_full(self):
        """The game's content as the screen shows it, `scale` times 1280 x 720."""
        # Capturing a window that is gone waits for nothing.
        check(self.game.poll() is None, "the game exited (status %s): %s"
              % (self.game.returncode, self.game_stderr()[-2000:]))
        if self.backend == "wayland":
            # The compositor draws the pointer into its picture, so it is
            # parked on weston's panel for the capture. The game keeps the
            # last position it saw inside the window, and gets it back.
            pic = self.park_pointer().crop(*self.origin, WIDTH * self.scale, HEIGHT * self.scale)
            if self.pointer:
                self.pointer_to(*self.screen_point(*self.pointer))
            return pic
        pic = Picture.from_ppm(self.tool(["import", "-window", self.window, "-depth", "8", "ppm:-"]).stdout)
        check((pic.width, pic.height) == (WIDTH, HEIGHT), "capture is %dx%d" % (pic.width, pic.height))
        return pic

    def park_pointer(self, timeout=10):
        """On Wayland, moves the pointer onto weston's panel and waits until
        weston has drawn it there: the compositor draws the pointer into its
        picture, and on a busy machine a capture soon after the move can
        still show it over the game. Its arrow's tip is near white, the
        panel under it dark. Returns the first capture that shows it there."""
        x, y = PARKED_POINTER
        self.pointer_to(x, y)
        deadline = time.time() + timeout
        while True:
            screen = self.screen_shot()
            if max(min(screen.pixel(x + i, y + j)) for i in range(2) for j in range(2)) > 200:
                return screen
            check(time.time() < deadline, "harness fault: weston did not draw the pointer on its panel at "
                  "(%d, %d) within %d s" % (x, y, timeout))
            time.sleep(0.05)

    def shot_full_when(self, good, timeout=15):
        """shot_full once `good` holds for it, else the last capture. On
        Wayland the pointer stays parked off the window meanwhile: a large
        scaled output repaints slowly, and can show the pointer where it was
        in a capture taken soon after it moved."""
        if self.backend != "wayland":
            return self.shot_full()
        check(self.game.poll() is None, "the game exited (status %s): %s"
              % (self.game.returncode, self.game_stderr()[-2000:]))
        self.park_pointer()
        deadline = time.time() + timeout
        while True:
            pic = self.screen_shot().crop(*self.origin, WIDTH * self.scale, HEIGHT * self.scale)
            if good(pic) or time.time() > deadline:
                break
            time.sleep(0.2)
        if self.pointer:
            self.pointer_to(*self.screen_point(*self.pointer))
        return pic

    def title_bar(self):
        """The strip above the content where a Wayland title bar is drawn."""
        check(self.backend == "wayland", "only a Wayland window draws its own title bar")
        height = TITLE_BAR_HEIGHT * self.scale
        return self.screen_shot().crop(self.origin[0], self.origin[1] - height, WIDTH * self.scale, height)

    def wait_for(self, predicate, what, timeout=15):
        deadline = time.time() + timeout
        while True:
            pic = self.shot()
            if predicate(pic):
                return pic
            if time.time() > deadline or self.game.poll() is not None:
                path = os.path.join(self.base, "timeout-%s.ppm" % what.replace(" ", "_"))
                pic.save(path)
                self.keep = True
                raise TestFailure("timed out waiting for %s (last capture %s)" % (what, path))
            time.sleep(0.1)

    def retry(self, act, done, what, attempts=3, wait=4.0):
        """Does `act` until `done()` gives a true value, which it returns.
        Only for actions that are harmless to repeat once they took effect;
        each attempt waits `wait` seconds for the effect."""
        for _ in range(attempts):
            act()
            deadline = time.time() + wait
            while True:
                result = done()
                if result:
                    return result
                if time.time() > deadline or self.game.poll() is not None:
                    break
                time.sleep(0.1)
            check(self.game.poll() is None, "the game exited (%s) while waiting for %s"
                  % (self.game.returncode, what))
        self.keep = True
        raise TestFailure("%s did not happen after %d attempts" % (what, attempts))

    def showing(self, predicate):
        """A `done` for retry: the capture, if it satisfies `predicate`."""
        def done():
            pic = self.shot()
            return pic if predicate(pic) else None
        return done

    def press_until(self, key, predicate, what, **kwargs):
        return self.retry(lambda: self.key(key), self.showing(predicate), what, **kwargs)

    def quit_with_escape(self):
        """ESCAPE on the menu; returns the exit status."""
        for _ in range(3):
            self.key("Escape")
            deadline = time.time() + 4
            while time.time() < deadline and self.game.poll() is None:
                time.sleep(0.1)
            if self.game.poll() is not None:
                return self.game.returncode
        raise TestFailure("ESCAPE on the menu did not end the game")

    def settle(self, seconds=0.25):
        """Lets a few frames pass so the picture shows the latest state."""
        time.sleep(seconds)
