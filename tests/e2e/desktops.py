#!/usr/bin/python3
"""The kinds of desktop: natively on a Wayland compositor with its own title
bar, a keyboard layout other than US, a high-density output at scale 2,
natively and through XWayland, and windows of any size under a real window
manager, fullscreen too. One group per CTest test (e2e_common.py
gives the command line)."""
import os
import re
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (MAROON, MENU_LAYOUT, NOWHERE, ORANGE, PARKED_POINTER_Y, SCORE_BOX, TITLE,  # noqa: E402
                     TITLE_BAR_HEIGHT, WAYLAND_SCREEN, WESTON_PANEL_HEIGHT, WIDTH, HEIGHT, Picture, Session,
                     TestFailure, capture_when, cell_centre, changed_beyond_sun, check, column_ratio, is_game, is_menu,
                     lifted_cell, rough_box, sun_box)
from e2e_common import (ARGS, INNER_CELLS, back_to_menu, escape_held_and_chorded,  # noqa: E402
                        escape_held_on_the_menu_quits_once, expect_clean_exit, keep_pictures, main, open_game,
                        play_a_run, seeded_level, sprite_corner, start_run)


# A launcher that connects to the compositor itself and hands the game the
# connection in WAYLAND_SOCKET. Then WAYLAND_DISPLAY names no compositor
# (its first argument), so only the handed connection reaches Wayland; or,
# given an empty name, neither WAYLAND_DISPLAY nor DISPLAY is set at all.
SOCKET_LAUNCHER = [sys.executable, "-c", "import os, socket, sys; s = socket.socket(socket.AF_UNIX); "
                   "s.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], os.environ['WAYLAND_DISPLAY'])); "
                   "os.set_inheritable(s.fileno(), True); os.environ['WAYLAND_SOCKET'] = str(s.fileno()); "
                   "os.environ['WAYLAND_DISPLAY'] = sys.argv[1]; "
                   "[os.environ.pop(name, None) for name in ('WAYLAND_DISPLAY', 'DISPLAY') if not sys.argv[1]]; "
                   "os.execv(sys.argv[2], sys.argv[2:])"]

# The launcher's cases: with XWayland beside it and a WAYLAND_DISPLAY that
# names no compositor, and with the handed connection the only display.
LAUNCHER_CASES = [("launcher-socket", True, "no-compositor-here"), ("launcher-socket-alone", False, "")]


def test_wayland():
    """Natively on a Wayland compositor: the window draws its own title bar,
    the game plays through, held keys behave as on X11, and the title bar's
    close button ends the game."""
    with Session("play", "wayland") as s:
        open_game(s)
        bar = s.title_bar()
        # libdecor's bar: dark, with the window's title in light letters.
        light = sum(1 for y in range(bar.height) for x in range(bar.width) if min(bar.pixel(x, y)) > 200)
        dark = sum(1 for y in range(bar.height) for x in range(bar.width) if max(bar.pixel(x, y)) < 40)
        print("title bar: %d light and %d dark pixels of %d" % (light, dark, bar.width * bar.height))
        check(light > 300 and dark > bar.width * bar.height // 2, "no title bar above the window")
        play_a_run(s)
        escape_held_and_chorded(s)
    with Session("held-escape-menu", "wayland") as s:
        open_game(s)
        escape_held_on_the_menu_quits_once(s)
    with Session("close-button", "wayland") as s:
        open_game(s)
        start_run(s)
        s.close_request()
        expect_clean_exit(s, "the title bar's close button during play")
    # The connection a launcher handed over is the one the window opens on,
    # natively: with XWayland there too, not on XWayland; with no display
    # named at all, there still.
    for name, xwayland, display_name in LAUNCHER_CASES:
        with Session(name, "wayland", xwayland=xwayland) as s:
            open_game(s, prefix=SOCKET_LAUNCHER + [display_name])
            if xwayland:
                found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True,
                                       timeout=20, env=dict(s.tool_env(), DISPLAY=s.xwayland_display)).stdout.split()
                check(not found, "given a Wayland connection, the game opened on XWayland")
            expect_clean_exit(s, "ESCAPE on the handed connection", s.quit_with_escape())
            print("%s: the window opened natively on the connection handed over" % name)


# The layouts, the xdotool key names that land on the keys carrying R and G
# there, and the keys at the US places of R and G that must do nothing
# (none where the layout has no Latin letters: those keys are R and G).
# Dvorak gives R and G keys of their own; Russian and Greek give no key a
# Latin letter, so R and G are the keys in their US places, which carry
# К and П, or Ρ and Γ.
LAYOUTS = [
    ("dvorak", ["-layout", "us", "-variant", "dvorak"], "r", "g", ("p", "i")),
    ("russian", ["-layout", "ru"], "Cyrillic_ka", "Cyrillic_pe", None),
    ("greek", ["-layout", "gr"], "Greek_rho", "Greek_gamma", None),
]

# Where R and G sit on a US keyboard, by the names XKB gives the places.
US_PLACES = {"r": "AD04", "g": "AC05"}


def lands_on(s, name, place):
    """The layout puts the key name on that very key, so xdotool presses
    that physical key rather than one it maps for the moment."""
    keymap = s.tool(["xkbcomp", "-xkb", s.display, "-"]).stdout.decode()
    found = re.search(r"key <%s> \{[^}]*symbols\[Group1\]= \[([^]]*)\]" % place, keymap)
    symbols = found.group(1).replace(",", " ").split() if found else []
    check(name in symbols, "%s is not on the key at <%s>: %s" % (name, place, symbols))


def test_board_cursor_wayland():
    """The keyboard's board cursor on a native Wayland window
    (tests/e2e/without_mouse.py)."""
    import without_mouse
    without_mouse.check_keyboard_wayland(ARGS)


def test_keyboard_layout():
    """On each layout of the table the keys carrying R and G act, as the menu
    names them; on Dvorak the keys where R and G sit on a US keyboard (P and
    I there) do nothing. xdotool types a key name on whichever key the
    layout gives it."""
    for name, layout, r_key, g_key, us_places in LAYOUTS:
        with Session(name) as s:
            s.start_display()
            s.tool(["setxkbmap"] + layout)
            if us_places is None:
                lands_on(s, r_key, US_PLACES["r"])
                lands_on(s, g_key, US_PLACES["g"])
            s.start_game(ARGS.game)
            s.wait_for(is_menu, "the menu")
            s.move(*NOWHERE)
            fresh = start_run(s)
            # A merge, so that a restart shows in the score.
            for cell in INNER_CELLS:
                s.click(*cell_centre(*cell))
                s.move(*NOWHERE)
                s.settle()
                if s.shot().region_diff(fresh, *SCORE_BOX):
                    break
            else:
                raise TestFailure("no click merged")
            # Soon after a run starts the sun comes into the sky above the
            # board's right half; from there, at its own pace, it moves at
            # most a known distance a second, and held G makes it go far
            # faster. All else stays still.
            s.wait_for(lambda p: sun_box(p) is not None, "the sun in the sky", timeout=60)
            if us_places:
                # The clock starts before the capture, so the sun's reach is never short.
                started = time.time()
                before = s.shot()
                s.key(us_places[0])
                s.hold(us_places[1], 1.0)
                s.settle()
                after = s.shot()
                changed = changed_beyond_sun(before, after, sun_box(before), time.time() - started)
                if changed:
                    keep_pictures(s, before_us_places=before, after_us_places=after)
                check(changed == 0, "%s: the keys at the US R and G places changed %d pixels" % (name, changed))

            # Held G runs the sun thirty times faster: it soon goes farther
            # than its own pace could have taken it.
            started = time.time()
            before = s.shot()
            box = sun_box(before)
            s.xdo("keydown", g_key)
            try:
                # Long enough for the racing sun to come out from behind the
                # board again on a slow machine; its own pace's reach grows
                # with the wait, so waiting longer cannot pass a dead G.
                s.wait_for(lambda p: changed_beyond_sun(before, p, box, time.time() - started) > 5000,
                           "%s: the sun to race with G (%s) held" % (name, g_key), timeout=20)
            finally:
                s.xdo("keyup", g_key)
            s.press_until(r_key, lambda p: not p.region_diff(fresh, *SCORE_BOX),
                          "%s: R (%s) restarting the run at score 0" % (name, r_key))
            back_to_menu(s, "the menu")
            expect_clean_exit(s, "ESCAPE on the %s layout" % name, s.quit_with_escape())
            print("%s: G held raced the sun, R restarted the run" % name)


def sheet_cell(x, y):
    """RGBA rows of the 32 x 32 sheet cell at (x, y), from the sheet the game embeds."""
    raw = subprocess.run(["convert", os.path.join(ARGS.source, "assets", "sprites.png"), "-crop",
                          "32x32+%d+%d" % (x, y), "+repage", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True).stdout
    return [[tuple(raw[(row * 32 + col) * 4:(row * 32 + col) * 4 + 4]) for col in range(32)] for row in range(32)]


def merging_cell(board):
    """A dust cell of the seeded board with two to four non-empty neighbours,
    off the middle of the window, and the sheet cell of the body a click on
    it makes (ice, rock or planet: 96, 128 or 160 along the sheet's top)."""
    for r, c in [(3, 4)] + INNER_CELLS:
        filled = sum(board[r + dr][c + dc] != "." for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        if board[r][c] == "d" and filled >= 2:
            return (r, c), 32 + 32 * filled
    raise TestFailure("the seeded board has no dust cell that merges")


def distinct_colours(pic, x0, y0, x1, y1):
    return len({pic.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)})


def uneven_blocks(pic, n):
    """How many of the picture's n x n blocks are not of one colour."""
    if pic.sample(n).enlarge(n).data == pic.data:
        return 0  # the quick answer, for a sharp picture
    uneven = 0
    stride = pic.width * 3
    for y in range(0, pic.height, n):
        rows = [pic.data[(y + k) * stride:(y + k + 1) * stride] for k in range(n)]
        for x in range(0, pic.width, n):
            block = {row[(x + j) * 3:(x + j) * 3 + 3] for row in rows for j in range(n)}
            uneven += len(block) > 1
    return uneven


def text_pixels(pic, colour, x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if pic.pixel(x, y) == colour}


def check_sharp_menu(s, reference, reference_plain):
    """The menu on a scaled output: every window pixel a clean scale x scale
    block of the screen, the texts' pixels where they are unscaled, and with
    the effect off the whole picture the unscaled one enlarged. (With the
    effect on, its glow samples fall exactly on texel edges, which the
    rasterizer may round either way on a drawable of another height.)"""
    n = s.scale
    full = s.shot_full_when(lambda p: uneven_blocks(p, n) == 0)
    uneven = uneven_blocks(full, n)
    orange = rough_box(MENU_LAYOUT[1])
    print("%s: %d of %d blocks of %dx%d screen pixels uneven; the ORANGE line shows %d colours, %d unscaled"
          % (s.name, uneven, WIDTH * HEIGHT, n, n, distinct_colours(full, *[c * n for c in orange]),
             distinct_colours(reference, *orange)))
    if uneven:
        keep_pictures(s, menu_scaled=full)
    check(uneven == 0, "%s: %d window pixels are not clean %dx%d blocks (kept in %s)" % (s.name, uneven, n, n, s.base))
    pic = full.sample(n)
    for row in MENU_LAYOUT:
        text, colour = row[0], row[4]
        got, want = text_pixels(pic, colour, *rough_box(row)), text_pixels(reference, colour, *rough_box(row))
        check(got == want, "%s: %r has %d pixels off their unscaled places" % (s.name, text, len(got ^ want)))
    # A toggle: pressed again only once a large output has surely caught up.
    s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off", wait=15)
    want = reference_plain.enlarge(n)
    full = s.shot_full_when(lambda p: p.data == want.data)
    if full.data != want.data:
        differ = sum(1 for i in range(0, len(full.data), 3) if full.data[i:i + 3] != want.data[i:i + 3])
        keep_pictures(s, menu_scaled_plain=full, menu_unscaled_plain=reference_plain)
        raise TestFailure("%s: with the effect off, %d of %d screen pixels differ from the unscaled menu enlarged "
                          "%d times (kept in %s)" % (s.name, differ, full.width * full.height, n, s.base))
    print("%s: with the effect off, all %dx%d screen pixels are the unscaled menu's, each as a %dx%d block"
          % (s.name, full.width, full.height, n, n))


def check_scaled_screenshot(s, reference_plain):
    """F12 on a scaled output saves the window's own 1280 x 720 picture, the
    same as unscaled, not the drawable's larger or blockier one."""
    path = os.path.join(s.workdir(), "screenshot000.png")

    def decoded():
        if not os.path.exists(path):
            return None
        result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        return Picture.from_ppm(result.stdout) if result.returncode == 0 else None

    pic = s.retry(lambda: s.key("F12"), decoded, "F12 writing screenshot000.png")
    check((pic.width, pic.height) == (WIDTH, HEIGHT), "%s: the screenshot is %dx%d" % (s.name, pic.width, pic.height))
    check(pic.data == reference_plain.data, "%s: the screenshot is not the unscaled menu" % s.name)
    print("%s: F12 saved the unscaled 1280x720 menu" % s.name)


def check_click_merges_cell(s, cell, body):
    """A click on the cell merges that very cell: it shows the new body's
    sprite, each sprite pixel a 4 x 4 block where the board's formula puts it.
    The effect is off, so the sprite's colours are the sheet's own."""
    s.move(*NOWHERE)
    start_run(s)
    check(column_ratio(s.shot(), 144, 40, 1136, 600) > 0.99, "the effect came back on at the start of a run")
    before = s.shot()
    s.retry(lambda: s.click(*cell_centre(*cell)), s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0),
            "the merge on cell %s" % (cell,))
    x0, y0 = sprite_corner(*cell)

    def wrong_pixels(pic):
        # The sprite's top half: later rows of the board overlap only its bottom.
        return [(x0 + 4 * sx + dx, y0 + 4 * sy + dy) for sy in range(16) for sx in range(32)
                if body[sy][sx][3] == 255 for dy in range(4) for dx in range(4)
                if pic.pixel(x0 + 4 * sx + dx, y0 + 4 * sy + dy) != body[sy][sx][:3]]

    # Off the cell, so it is drawn unlifted and untinted.
    s.move(*NOWHERE)
    try:
        s.wait_for(lambda p: not wrong_pixels(p), "the new body on cell %s" % (cell,))
    except TestFailure:
        pic = s.shot()
        wrong = wrong_pixels(pic)
        raise TestFailure("%s: after a click on cell %s, %d of its pixels are not the new body's, e.g. at %s"
                          % (s.name, cell, len(wrong), wrong[:1]))
    print("%s: the click on cell %s made its body there" % (s.name, cell))


def test_high_density():
    """On a Wayland desktop at scale 2, natively and with XWayland offered too,
    the game draws at the output's resolution: the menu is the unscaled one
    with every pixel a clean 2 x 2 block, and a click merges the cell under
    the pointer. Where no output is scaled, XWayland is still chosen."""
    _, board = seeded_level()
    cell, sheet_x = merging_cell(board)
    body = sheet_cell(sheet_x, 0)
    with Session("xwayland-unscaled", "wayland", xwayland=True) as s:
        reference = open_game(s)
        s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off")
        # The unscaled picture to compare with, pointer-free: weston draws
        # its pointer into the screen and, on a busy machine, can still show
        # it where it was when a capture is taken just after it moved away.
        # The saved frame never holds it, and the unscaled window shows that
        # very frame once weston has caught up.
        frame = f12_capture(s)
        reference_plain = s.shot_full_when(lambda p: p.data == frame.data)
        check(reference_plain.data == frame.data, "%s: the unscaled window never showed the frame F12 saved"
              % s.name)
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True, timeout=20,
                               env=dict(s.tool_env(), DISPLAY=s.xwayland_display)).stdout.split()
        check(found, "with every output unscaled the game did not open on XWayland")
        print("unscaled outputs: the game opened on XWayland, window %s" % found[0].decode())
    for xwayland in (False, True):
        with Session("scale2-xwayland" if xwayland else "scale2-native", "wayland", scale=2, xwayland=xwayland) as s:
            open_game(s)
            check_sharp_menu(s, reference, reference_plain)
            check_scaled_screenshot(s, reference_plain)
            check_click_merges_cell(s, cell, body)


# -- the window at any size ----------------------------------------------------

def f12_capture(s):
    """Presses F12 until the next screenshotNNN.png is there and decodes; the
    saved frame as a Picture."""
    number = getattr(s, "screenshots_taken", 0)
    path = os.path.join(s.workdir(), "screenshot%03d.png" % number)

    def decoded():
        if not os.path.exists(path):
            return None
        result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        return Picture.from_ppm(result.stdout) if result.returncode == 0 else None

    pic = s.retry(lambda: s.key("F12"), decoded, "F12 writing %s" % os.path.basename(path))
    s.screenshots_taken = number + 1
    check((pic.width, pic.height) == (WIDTH, HEIGHT), "%s: F12 saved %dx%d, not the %dx%d frame"
          % (s.name, pic.width, pic.height, WIDTH, HEIGHT))
    return pic


def x11_geometry(s):
    """The game window's content on the screen: (x, y, width, height)."""
    out = s.tool(["xwininfo", "-id", s.window]).stdout.decode()

    def field(name):
        return int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def wait_for_geometry(s, good, what, timeout=15):
    deadline = time.time() + timeout
    while True:
        geometry = x11_geometry(s)
        if good(geometry):
            return geometry
        check(time.time() < deadline and s.game.poll() is None,
              "%s: the window did not become %s (it is %s)" % (s.name, what, geometry))
        time.sleep(0.1)


def picture_boxes(width, height):
    """The places the frame may take in a width x height drawable: as large
    as fits at 16:9, centred; a half pixel of size or place may round
    either way. Each as (x, y, w, h) from the top left."""
    if width * HEIGHT <= height * WIDTH:
        sizes = {(width, h) for h in {width * HEIGHT // WIDTH, -(-width * HEIGHT // WIDTH)}}
    else:
        sizes = {(w, height) for w in {height * WIDTH // HEIGHT, -(-height * WIDTH // HEIGHT)}}
    return sorted({(x, y, w, h) for w, h in sizes for x in {(width - w) // 2, (width - w + 1) // 2}
                   for y in {(height - h) // 2, (height - h + 1) // 2}})


def scaled_mismatch(screen, frame, box, pointer=None):
    """How many pixels of `screen` (the window's whole content) are not the
    frame scaled into `box` with nearest sampling, black outside. Where a
    screen pixel's centre falls on the edge between two frame pixels, either
    may be taken. `pointer`, a box (x0, y0, x1, y1) where a compositor
    draws its pointer into the picture, is left out."""
    import numpy
    x0, y0, w, h = box
    shown = numpy.frombuffer(screen.data, dtype=numpy.uint8).reshape(screen.height, screen.width, 3)
    want = numpy.frombuffer(frame.data, dtype=numpy.uint8).reshape(HEIGHT, WIDTH, 3)
    outside = numpy.ones((screen.height, screen.width), dtype=bool)
    outside[y0:y0 + h, x0:x0 + w] = False
    if pointer:
        outside[pointer[1]:pointer[3], pointer[0]:pointer[2]] = False
    wrong = int((shown[outside] != 0).any(axis=1).sum())
    # The copy samples at each screen pixel's centre, rows counted from the
    # bottom as OpenGL counts them.
    u = (numpy.arange(w) + 0.5) * WIDTH / w
    v = (numpy.arange(h) + 0.5) * HEIGHT / h
    columns = numpy.minimum(numpy.floor(u).astype(int), WIDTH - 1)
    columns_tie = numpy.where(numpy.abs(u - numpy.round(u)) < 1e-3, numpy.maximum(columns - 1, 0), columns)
    gl_rows = numpy.minimum(numpy.floor(v).astype(int), HEIGHT - 1)
    gl_rows_tie = numpy.where(numpy.abs(v - numpy.round(v)) < 1e-3, numpy.maximum(gl_rows - 1, 0), gl_rows)
    rows = (HEIGHT - 1 - gl_rows)[::-1]
    rows_tie = (HEIGHT - 1 - gl_rows_tie)[::-1]
    inside = shown[y0:y0 + h, x0:x0 + w]
    fits = numpy.zeros((h, w), dtype=bool)
    for r in (rows, rows_tie):
        for c in (columns, columns_tie):
            fits |= (inside == want[numpy.ix_(r, c)]).all(axis=2)
    if pointer:
        fits[max(0, pointer[1] - y0):max(0, pointer[3] - y0), max(0, pointer[0] - x0):max(0, pointer[2] - x0)] = True
    return wrong + int((~fits).sum())


def check_picture_fills(s, screen, frame, what, pointer=None):
    """The screen shows the frame as large as fits, centred, black around."""
    counts = {box: scaled_mismatch(screen, frame, box, pointer) for box in picture_boxes(screen.width, screen.height)}
    best = min(counts, key=counts.get)
    if counts[best]:
        keep_pictures(s, **{"shown_" + what.replace(" ", "_"): screen, "frame": frame})
    check(counts[best] == 0, "%s, %s: %d of %dx%d pixels are not the frame scaled into %s with black around "
          "(kept in %s)" % (s.name, what, counts[best], screen.width, screen.height, best, s.base))
    print("%s, %s: the frame fills %s of the %dx%d window" % (s.name, what, best, screen.width, screen.height))
    return best


def window_point(box, x, y):
    """Where frame pixel (x, y)'s centre is shown in a window whose picture
    fills `box`."""
    x0, y0, w, h = box
    return int(x0 + (x + 0.5) * w / WIDTH), int(y0 + (y + 0.5) * h / HEIGHT)


def check_hover_and_click(s, box, cell, body, point=None):
    """At the window's size, hovering the cell where it is drawn lifts that
    very cell (two F12 captures told apart), and a click there merges it:
    the saved frame shows the new body's sprite where the board puts it. The
    effect is off, so the sprite's colours are the sheet's own."""
    point = point or s.move
    point(*window_point(box, *NOWHERE))
    away = f12_capture(s)
    point(*window_point(box, *cell_centre(*cell)))
    over = f12_capture(s)
    lifted, best = lifted_cell(away, over)
    if lifted != cell:
        keep_pictures(s, hover_away=away, hover_over=over)
    check(lifted == cell, "%s: the pointer on cell %s's place lifted %s (cells with the most lifted pixels: %s)"
          % (s.name, cell, lifted, best))
    s.click()
    # The game reads the pointer's place once a frame, so a click and a move
    # read in the same frame count at the place moved to. The pointer stays
    # on the cell until a saved frame shows the click's points.
    f12_when(s, lambda p: p.region_diff(over, *SCORE_BOX) > 0, "the points of the click on cell %s" % (cell,))
    x0, y0 = sprite_corner(*cell)
    point(*window_point(box, *NOWHERE))

    def wrong_pixels(pic):
        return [(x0 + 4 * sx + dx, y0 + 4 * sy + dy) for sy in range(16) for sx in range(32)
                if body[sy][sx][3] == 255 for dy in range(4) for dx in range(4)
                if pic.pixel(x0 + 4 * sx + dx, y0 + 4 * sy + dy) != body[sy][sx][:3]]
    f12_when(s, lambda p: not wrong_pixels(p), "the new body on cell %s" % (cell,))
    print("%s: the pointer on cell %s lifted it, and a click merged it" % (s.name, cell))


def screen_when(s, good, timeout=15, grab=None):
    """The whole screen (or what `grab` takes) once `good` holds for it, else
    the last capture. A window manager and the game take a few frames to
    follow a new size, and a frame the game has saved by F12 may not be on
    the screen yet."""
    return capture_when(grab or s.screen_shot, good, timeout, pause=0.2)[0]


def content_showing(s, frame, placed=lambda geometry: True):
    """The window's content and its geometry once the window is `placed` and
    shows `frame` as large as fits, else the last capture (for
    check_picture_fills to tell what is wrong). The window's place is read
    again for every capture: a window manager may resize a window and move it
    in two steps, and content cut out at the place between them is not the
    window's."""
    seen = {}

    def grab():
        seen["geometry"] = x, y, w, h = x11_geometry(s)
        return s.screen_shot().crop(x, y, w, h)

    def shows_frame(pic):
        return placed(seen["geometry"]) and \
            min(scaled_mismatch(pic, frame, box) for box in picture_boxes(pic.width, pic.height)) == 0
    content = screen_when(s, shows_frame, grab=grab)
    return content, seen["geometry"]


def f12_when(s, good, what, timeout=15):
    deadline = time.time() + timeout
    while not good(pic := f12_capture(s)):
        check(time.time() < deadline and s.game.poll() is None, "%s: no saved frame showed %s" % (s.name, what))
    return pic


def start_plain_run(s):
    """The effect off, so sprites keep the sheet's colours, then a run of
    the seeded game's first level."""
    s.key("F4")
    f12_when(s, lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off")
    s.key("space")
    f12_when(s, is_game, "a run")


# Screens the game goes fullscreen on: as wide as the frame, and 21:9,
# where the bars are at the sides and the pointer is offset by them.
FULLSCREEN_SCREENS = [(1920, 1080), (2520, 1080)]

# Sizes a player drags the window to: the frame's shape, taller (bars above
# and below), and wider (bars at the sides).
WINDOW_SIZES = [(1600, 900), (1000, 700), (1800, 640)]

# The keys that toggle fullscreen, as xdotool names them.
FULLSCREEN_KEYS = [("F11",), ("alt", "Return")]


def is_fullscreen(s):
    """The window manager's word: _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN."""
    state = s.tool(["xprop", "-id", s.window, "_NET_WM_STATE"], check_rc=False).stdout.decode()
    return "_NET_WM_STATE_FULLSCREEN" in state


def wait_for_state(s, fullscreen, geometry, what):
    """Waits until the window manager shows the window fullscreen or not, at
    `geometry` (a test of (x, y, w, h)); returns the geometry."""
    return wait_for_geometry(s, lambda g: geometry(g) and is_fullscreen(s) == fullscreen, what)


def hold_watching(s, keys, seconds=2.0):
    """Holds the keys down as a player would, long past the X server's
    auto-repeat delay, and returns whether the window was fullscreen at each
    look meanwhile (the window manager's state, read about every 50 ms), and
    once more after the release. xev, watching the game's window beside the
    game, counts the presses the window was sent: the repeats must be
    there."""
    watch = subprocess.Popen(["xev", "-id", s.window, "-event", "keyboard"], env=s.tool_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        # Watching once a tapped Shift (no key of the game) shows.
        os.set_blocking(watch.stdout.fileno(), False)
        deadline = time.time() + 15
        while b"KeyPress" not in (watch.stdout.read() or b""):
            check(time.time() < deadline and watch.poll() is None, "%s: xev saw no key on the window" % s.name)
            s.key("shift")
            select.select([watch.stdout], [], [], 0.5)
        seen = []
        s.xdo(*[a for k in keys for a in ("keydown", k)])
        try:
            deadline = time.time() + seconds
            while time.time() < deadline:
                seen.append(is_fullscreen(s))
                time.sleep(0.05)
        finally:
            s.xdo(*[a for k in reversed(keys) for a in ("keyup", k)])
        seen.append(is_fullscreen(s))
    finally:
        watch.terminate()
        os.set_blocking(watch.stdout.fileno(), True)
        events = watch.communicate(timeout=10)[0].decode(errors="replace")
    key = {"F11": "F11", "Return": "Return"}[keys[-1]]
    presses = len(re.findall(r"KeyPress event[^\n]*\n[^\n]*\n[^\n]*keysym 0x[0-9a-f]+, %s\)" % key, events))
    check(presses >= 10, "%s: %s held for %.0f s reached the window %d times: the X server did not repeat it"
          % (s.name, "+".join(keys), seconds, presses))
    return seen


def check_held_key_toggles_once(s, keys, fullscreen_geometry, windowed_geometry):
    """Held down for two seconds, the key toggles fullscreen once: the
    window's state changes once and stays changed, however often the X
    server repeats the key; held again, it changes back, once."""
    name = "+".join(keys)
    for goal, geometry in ((True, fullscreen_geometry), (False, windowed_geometry)):
        seen = hold_watching(s, keys)
        changes = sum(1 for a, b in zip(seen, seen[1:]) if a != b)
        check(changes == 0 or (changes == 1 and seen[0] != goal),
              "%s: %s held for two seconds toggled fullscreen %d times (states seen, F fullscreen: %s)"
              % (s.name, name, changes, "".join("F" if f else "w" for f in seen)))
        # The release may come before the window manager has answered.
        wait_for_state(s, goal, geometry, "%s after %s held" % ("fullscreen" if goal else "windowed", name))
        print("%s: %s held for two seconds toggled fullscreen once" % (s.name, name))


def check_window_manager_fullscreen(s, fullscreen_geometry, windowed_geometry):
    """The window manager toggles fullscreen itself (wmctrl, as its window
    menu or a tiling desktop's key does): the next F11 toggles from there,
    both ways."""
    def wm_toggle():
        s.tool(["wmctrl", "-i", "-r", s.window, "-b", "toggle,fullscreen"])
    wm_toggle()
    wait_for_state(s, True, fullscreen_geometry, "fullscreen by the window manager")
    s.key("F11")
    wait_for_state(s, False, windowed_geometry, "windowed by F11 after the window manager's fullscreen")
    s.key("F11")
    wait_for_state(s, True, fullscreen_geometry, "fullscreen by F11")
    wm_toggle()
    wait_for_state(s, False, windowed_geometry, "windowed by the window manager")
    s.key("F11")
    wait_for_state(s, True, fullscreen_geometry, "fullscreen by F11 after the window manager left it")
    s.key("F11")
    wait_for_state(s, False, windowed_geometry, "windowed by F11")
    print("%s: after the window manager toggled fullscreen either way, the first F11 toggled it back" % s.name)


def check_maximised_comes_back(s, fullscreen_geometry):
    """Maximised, then F11 twice: the maximised window comes back."""
    s.tool(["wmctrl", "-i", "-r", s.window, "-b", "add,maximized_vert,maximized_horz"])
    maximised = wait_for_geometry(s, lambda g: g[2] > WIDTH and g[3] > HEIGHT and not is_fullscreen(s), "maximised")
    s.key("F11")
    wait_for_state(s, True, fullscreen_geometry, "fullscreen from maximised")
    s.key("F11")
    wait_for_state(s, False, lambda g: g == maximised, "maximised again at %s" % (maximised,))
    s.tool(["wmctrl", "-i", "-r", s.window, "-b", "remove,maximized_vert,maximized_horz"])
    wait_for_geometry(s, lambda g: g[2:] == (WIDTH, HEIGHT), "1280x720 again")
    print("%s: maximised %s, F11 and F11 gave the maximised window back" % (s.name, maximised))


def check_fitted_on_screen(s):
    """On a 1280 x 720 screen the window and its frame are on the screen, the
    window as large as the screen lets it be, at 16:9, showing the frame."""
    # The window manager's frame, once it has framed the window.
    deadline = time.time() + 15
    while True:
        extents = s.tool(["xprop", "-id", s.window, "_NET_FRAME_EXTENTS"], check_rc=False).stdout.decode()
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
        if found and int(found.group(3)) > 0:
            break
        check(time.time() < deadline, "%s: openbox gave the window no frame" % s.name)
        time.sleep(0.1)
    left, right, top, bottom = (int(n) for n in found.groups())

    def on_screen(g):
        return g[1] - top >= 0 and g[1] + g[3] + bottom <= HEIGHT and g[0] - left >= 0 \
            and g[0] + g[2] + right <= WIDTH
    wait_for_geometry(s, on_screen, "inside the 1280x720 screen with its frame")
    menu = f12_capture(s)
    # The game sizes the window and then moves it; the checks take the
    # place where the frame was seen, not the one between the two steps.
    content, (x, y, w, h) = content_showing(s, menu, placed=on_screen)
    check(on_screen((x, y, w, h)), "%s: the window (%dx%d at (%d, %d) with a frame of %d, %d, %d, %d) "
          "left the screen" % (s.name, w, h, x, y, left, right, top, bottom))
    check(abs(w * HEIGHT - h * WIDTH) <= WIDTH, "%s: the window is %dx%d, not 16:9" % (s.name, w, h))
    check(h + top + bottom >= HEIGHT - 2 or w + left + right >= WIDTH - 2,
          "%s: the window (%dx%d with a frame of %d, %d, %d, %d) is smaller than the screen allows"
          % (s.name, w, h, left, right, top, bottom))
    check_picture_fills(s, content, menu, "fitted to the 1280x720 screen")
    print("%s: the window is %dx%d at (%d, %d), its frame %d above and %d below: all on the screen"
          % (s.name, w, h, x, y, top, bottom))


def test_any_size():
    """Under a real window manager (openbox): F11 and Alt+Enter toggle the
    desktop's fullscreen, once however long they are held, from whatever
    state the window manager itself left; a maximised window comes back
    maximised; the frame fills any window at 16:9 between black bars, above
    and below or at the sides, the pointer lands on the cell drawn under
    it, F12 still saves the 1280 x 720 frame, and on a 1280 x 720 screen the
    window and its title bar fit, also when the window manager put it in
    fullscreen before the game had fitted it."""
    _, board = seeded_level()
    cell, sheet_x = merging_cell(board)
    body = sheet_cell(sheet_x, 0)
    # The board's middle cell, which the fullscreen cases hover and merge.
    middle = sum(board[4 + dr][4 + dc] != "." for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)))
    check(board[4][4] == "d" and middle >= 2, "the seeded board's cell (4, 4) does not merge")
    middle_body = sheet_cell(32 + 32 * middle, 0)
    for screen in FULLSCREEN_SCREENS:
        whole = (0, 0) + screen
        with Session("openbox-%dx%d" % screen, screen=screen, window_manager=True) as s:
            open_game(s)
            wait_for_geometry(s, lambda g: g[2:] == (WIDTH, HEIGHT), "1280x720")
            menu = f12_capture(s)
            check(s.shot().data == menu.data, "%s: at 1280x720 the window is not the saved frame itself" % s.name)
            if screen == FULLSCREEN_SCREENS[0]:
                windowed = wait_for_geometry(s, lambda g: g[2:] == (WIDTH, HEIGHT), "1280x720")
                for keys in FULLSCREEN_KEYS:
                    name = "+".join(keys)
                    s.key(*keys)
                    wait_for_geometry(s, lambda g: g == whole, "fullscreen %dx%d" % screen)
                    # The frame as drawn at this size (the grid effect's glow
                    # samples fall on texel edges, which may round the other
                    # way when the frame is drawn aside), then the screen
                    # against it.
                    menu = f12_capture(s)
                    check_picture_fills(s, screen_when(s, lambda p: scaled_mismatch(p, menu, whole) == 0),
                                        menu, "fullscreen by " + name)
                    s.key(*keys)
                    wait_for_geometry(s, lambda g: g[2:] == (WIDTH, HEIGHT), "1280x720 again")
                    print("%s: %s entered fullscreen and left it for 1280x720" % (s.name, name))
                    check_held_key_toggles_once(s, keys, lambda g: g == whole, lambda g: g == windowed)
                check_window_manager_fullscreen(s, lambda g: g == whole, lambda g: g == windowed)
                check_maximised_comes_back(s, lambda g: g == whole)
            # Play in fullscreen, the effect off so sprites keep their colours.
            s.key("F11")
            wait_for_geometry(s, lambda g: g == whole, "fullscreen %dx%d" % screen)
            menu = f12_capture(s)
            box = check_picture_fills(s, screen_when(s, lambda p: min(scaled_mismatch(p, menu, b) for b in
                                                                      picture_boxes(*screen)) == 0),
                                      menu, "fullscreen on %dx%d" % screen)
            if screen[0] * HEIGHT > screen[1] * WIDTH:
                check(box[0] > 0 and box[1] == 0, "%s: the bars of a wide screen are not at the sides: %s"
                      % (s.name, box))
            start_plain_run(s)
            check_hover_and_click(s, box, (4, 4), middle_body)
    # A Steam Deck's 1280 x 800 screen, the game in fullscreen as Steam
    # shows it: the 16:9 frame whole, with a bar above and below.
    with Session("openbox-1280x800", screen=(1280, 800), window_manager=True) as s:
        # Not open_game: with openbox's frame the window opens a little
        # smaller than 1280 x 720 here.
        s.start_display()
        s.start_game(ARGS.game)
        f12_when(s, is_menu, "the menu")
        s.key("F11")
        wait_for_geometry(s, lambda g: g == (0, 0, 1280, 800), "fullscreen 1280x800")
        menu = f12_capture(s)
        check_picture_fills(s, screen_when(s, lambda p: scaled_mismatch(p, menu, (0, 40, 1280, 720)) == 0),
                            menu, "fullscreen on a 1280x800 screen")
        start_plain_run(s)
        check_hover_and_click(s, (0, 40, 1280, 720), (4, 4), middle_body)
        print("%s: the frame whole between bars, and the board under the pointer" % s.name)
    for size in WINDOW_SIZES:
        with Session("openbox-%dx%d" % size, screen=(1920, 1080), window_manager=True) as s:
            open_game(s)
            s.key("F4")
            plain = f12_when(s, lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off")
            s.tool(["xdotool", "windowsize", "--sync", s.window, str(size[0]), str(size[1])])
            wait_for_geometry(s, lambda g: g[2:] == size, "%dx%d" % size)
            # Without the effect's glow the frame drawn aside is the very
            # frame drawn at 1280 x 720.
            menu = f12_capture(s)
            check(menu.data == plain.data, "%s: the frame at %dx%d is not the one drawn at 1280x720"
                  % (s.name, size[0], size[1]))
            content, _ = content_showing(s, menu)
            box = check_picture_fills(s, content, menu, "resized to %dx%d" % size)
            if box[0] > 0 or box[1] > 0:
                # A click on a bar beside or above the picture is a click
                # beside the board: on the menu it starts a run, as any
                # click does.
                bar = (box[0] // 2, box[3] // 2) if box[0] > 0 else (box[2] // 2, box[1] // 2)
                s.click(*bar)
                f12_when(s, is_game, "a run started by a click on the bar at %s" % (bar,))
                s.key("Escape")
                f12_when(s, is_menu, "the menu again")
            s.key("space")
            f12_when(s, is_game, "a run")
            check_hover_and_click(s, box, cell, body)
    # A window manager's rule puts the window in fullscreen as it opens,
    # before the game could fit it: F11 leaves fullscreen for a window that
    # fits.
    fullscreen_rule = "<application title=\"%s\"><fullscreen>yes</fullscreen></application>" % TITLE
    for name, rules in (("openbox-720p", ""), ("openbox-720p-fullscreen-rule", fullscreen_rule)):
        with Session(name, screen=(WIDTH, HEIGHT), window_manager=True, window_rules=rules) as s:
            # Not open_game: the window is not 1280 x 720 here.
            s.start_display()
            s.start_game(ARGS.game)
            if rules:
                wait_for_state(s, True, lambda g: g == (0, 0, WIDTH, HEIGHT), "fullscreen by the rule")
                s.wait_for(is_menu, "the menu in fullscreen")
                s.key("F11")
                wait_for_state(s, False, lambda g: True, "windowed by F11")
            check_fitted_on_screen(s)


def sampled_mismatch(shown, want, box, points, pointer=None):
    """How many of `points` (x, y fractions of a box) show another colour
    than the frame scaled into `box` (x, y, w, h) of the screen array
    `shown`, leaving out the `pointer` box: a quick look at a few thousand
    pixels."""
    import numpy
    x0, y0, w, h = box
    xs = x0 + (points[0] * w).astype(int)
    ys = y0 + (points[1] * h).astype(int)
    u = (xs - x0 + 0.5) * WIDTH / w
    v = (ys - y0 + 0.5) * HEIGHT / h
    wrong = numpy.ones(len(xs), dtype=bool)
    for du in (0, -1e-3, 1e-3):
        for dv in (0, -1e-3, 1e-3):
            c = numpy.clip(numpy.floor(u + du).astype(int), 0, WIDTH - 1)
            r = numpy.clip(numpy.floor(v + dv).astype(int), 0, HEIGHT - 1)
            wrong &= (shown[ys, xs] != want[r, c]).any(axis=1)
    if pointer:
        wrong &= ~((xs >= pointer[0]) & (xs < pointer[2]) & (ys >= pointer[1]) & (ys < pointer[3]))
    return int(wrong.sum())


def rough_picture(screen, frame):
    """Roughly where the screen shows `frame` scaled, as (x, y, w, h), from
    the places of the menu's MAROON line and of its ORANGE lines; None
    where either is not there."""
    lines = [(frame.colour_box(c), screen.colour_box(c)) for c in (MAROON, ORANGE)]
    if any(f is None or p is None for f, p in lines):
        return None
    (fm, sm), (fo, so) = lines
    scale = (so[2] - sm[0]) / (fo[2] - fm[0])
    return (round(sm[0] - fm[0] * scale), round(sm[1] - fm[1] * scale), round(WIDTH * scale),
            round(HEIGHT * scale))


def find_picture(screen, frame, pointer=None):
    """Where the screen shows `frame` scaled into a box, as (x, y, w, h), or
    None, leaving out the `pointer` box (x0, y0, x1, y1). The places of the
    menu's MAROON line and of its ORANGE lines on the screen tell the width
    and place roughly, and the picture is 16:9; of the boxes near that, the
    one where a few thousand pixels show the frame is checked pixel by
    pixel."""
    import numpy
    rough = rough_picture(screen, frame)
    if not rough:
        return None
    x0, y0, w0, _ = rough
    shown = numpy.frombuffer(screen.data, dtype=numpy.uint8).reshape(screen.height, screen.width, 3)
    want = numpy.frombuffer(frame.data, dtype=numpy.uint8).reshape(HEIGHT, WIDTH, 3)
    points = numpy.random.default_rng(7).random((2, 1500))
    near = [(x0 + dx, y0 + dy, w, h) for w in range(w0 - 4, w0 + 5)
            for h in {w * HEIGHT // WIDTH + dh for dh in (-1, 0, 1, 2)}
            for dx in range(-2, 3) for dy in range(-2, 3)]
    near = [b for b in near if b[0] >= 0 and b[1] >= 0 and b[2] > 0 and b[0] + b[2] <= screen.width
            and b[1] + b[3] <= screen.height]
    if not near:
        return None
    best = min(near, key=lambda b: sampled_mismatch(shown, want, b, points, pointer))
    x, y, w, h = best
    moved = pointer and (pointer[0] - x, pointer[1] - y, pointer[2] - x, pointer[3] - y)
    if scaled_mismatch(screen.crop(x, y, w, h), frame, (0, 0, w, h), moved) != 0:
        return None
    return best


def parked_pointer_box(s):
    """Where weston draws the pointer parked on its panel (Session.park_pointer),
    its shadow included, which reaches below a small output's panel."""
    x, y = s.output[0] // 2, PARKED_POINTER_Y
    return x - 8, 0, x + 40, y + 40


def weston_picture(s, frame):
    """The box where weston's output shows `frame`, once it does, the
    pointer parked on the panel, above any window."""
    found = {}

    def shows(pic):
        found["box"] = find_picture(pic.crop(0, 0, *s.output), frame, parked_pointer_box(s))
        return found["box"] is not None
    screen = capture_when(s.park_pointer, shows, 15, pause=0.2)[0]
    if not found["box"]:
        keep_pictures(s, screen_without_frame=screen, frame=frame)
    check(found["box"], "%s: weston's output does not show the frame F12 saved whole; its picture is about %s "
          "(x, y, w, h) on the %dx%d output (kept in %s)"
          % (s.name, rough_picture(screen.crop(0, 0, *s.output), frame), *s.output, s.base))
    return found["box"]


def check_fits_weston_output(s):
    """On weston's small output, below its panel: the window opens at 16:9,
    as large as the room beside the panel lets it be with its title bar, and
    the whole window, title bar included, is on the output."""
    out_w, out_h = s.output
    # The window shows once the menu's MAROON line is drawn.
    capture_when(s.park_pointer, lambda p: p.colour_box(MAROON, 0, 0, out_w, out_h), 30)
    x, y, w, h = weston_picture(s, f12_capture(s))
    room = (out_w, out_h - WESTON_PANEL_HEIGHT)
    # The window may hold a pixel of black beside the 16:9 picture, right
    # or below, where its size is not exactly 16:9.
    window = "the window (its picture %dx%d at (%d, %d), its title bar %d above)" % (w, h, x, y, TITLE_BAR_HEIGHT)
    check(w <= room[0] and h + 1 + TITLE_BAR_HEIGHT <= room[1],
          "%s: %s is larger than the %dx%d beside weston's panel" % (s.name, window, *room))
    check(w >= room[0] - 2 or h + TITLE_BAR_HEIGHT >= room[1] - 2,
          "%s: %s is smaller than the %dx%d beside weston's panel allows" % (s.name, window, *room))
    check(x >= 0 and y - TITLE_BAR_HEIGHT >= 0 and x + w + 1 <= out_w and y + h + 1 <= out_h,
          "%s: %s leaves the %dx%d output" % (s.name, window, out_w, out_h))
    print("%s: %s fits beside weston's panel, all on the output" % (s.name, window))
    return w, h


def weston_picture_when(s, good, what):
    """Presses F12 until weston's output shows the frame saved in a box for
    which `good` holds (the whole output for fullscreen); the box."""
    seen = {}

    def shows(frame):
        seen["box"] = find_picture(s.park_pointer().crop(0, 0, *s.output), frame, parked_pointer_box(s))
        return seen["box"] is not None and good(seen["box"])
    f12_when(s, shows, what, timeout=30)
    return seen["box"]


def check_compositor_fullscreen(s, windowed):
    """weston's own fullscreen key (Super+Shift+F), then F11: the window
    fills the output, then F11 gives back the window at its size."""
    whole = (0, 0) + tuple(s.output)
    s.key("super", "shift", "f")
    weston_picture_when(s, lambda b: b == whole, "the frame over the whole output after weston's fullscreen key")
    s.key("F11")
    box = weston_picture_when(s, lambda b: b != whole, "the window leaving fullscreen after F11")
    check(box[2:] == windowed, "%s: after weston's fullscreen and F11 the window's picture is %dx%d, not %dx%d"
          % (s.name, *box[2:], *windowed))
    print("%s: weston's fullscreen key filled the output, and F11 gave back the %dx%d window" % ((s.name,) + windowed))


def check_maximised_comes_back_weston(s, windowed):
    """Maximised by weston's key (Super+Shift+M), then F11 twice: the
    maximised window comes back, and the game still runs."""
    whole = (0, 0) + tuple(s.output)
    s.key("super", "shift", "m")
    maximised = weston_picture_when(s, lambda b: b != whole and b[2:] != windowed, "the window maximised")
    s.key("F11")
    weston_picture_when(s, lambda b: b == whole, "the frame over the whole output after F11")
    s.key("F11")
    box = weston_picture_when(s, lambda b: b != whole, "the window leaving fullscreen after F11")
    box = weston_picture_when(s, lambda b: b == maximised, "the window maximised again, as %s (it is %s)"
                              % (maximised, box))
    print("%s: maximised (its picture %s), F11 and F11 gave the maximised window back" % (s.name, maximised))


def test_fullscreen_wayland():
    """On weston: a high-density output (scale 2) and fullscreen together,
    where F11 fills the whole output with the frame at 16:9, the pointer and
    a click land on the cell drawn under them, and F12 saves 1280 x 720; and
    a 1280 x 720 output with weston's panel, where the window opens as large
    as fits beside the panel with its title bar, F11 leaves weston's own
    fullscreen for that size, and a maximised window comes back maximised
    after F11 twice."""
    _, board = seeded_level()
    cell, sheet_x = merging_cell(board)
    body = sheet_cell(sheet_x, 0)
    output = (WAYLAND_SCREEN[0] * 2, WAYLAND_SCREEN[1] * 2)
    with Session("scale2-fullscreen", "wayland", scale=2) as s:
        open_game(s)
        menu = f12_capture(s)
        s.key("F11")
        boxes = picture_boxes(*output)
        check(all(b[1] >= 100 for b in boxes), "the output's bars are thinner than this test assumes")
        # weston draws its pointer into the picture: parked on the top bar,
        # whose corner is then left out.
        s.pointer_to(8, 8)
        pointer = (0, 0, 100, 100)
        menu = f12_capture(s)
        screen = screen_when(s, lambda p: min(scaled_mismatch(p.crop(0, 0, *output), menu, b, pointer)
                                              for b in boxes) == 0)
        box = check_picture_fills(s, screen.crop(0, 0, *output), menu, "fullscreen at scale 2", pointer)
        start_plain_run(s)
        check_hover_and_click(s, box, cell, body, point=s.pointer_to)
    with Session("weston-1280x720", "wayland", screen=(WIDTH, HEIGHT)) as s:
        s.start_display()
        s.start_game(ARGS.game, wait=False)
        windowed = check_fits_weston_output(s)
        check_compositor_fullscreen(s, windowed)
        check_maximised_comes_back_weston(s, windowed)


if __name__ == "__main__":
    sys.exit(main(globals()))
