"""Drives the real orvanel executable under a private X server.

Everything a test starts (Xvfb, the game, PulseAudio, recorders) is tracked
by a Session and killed by its id when the session closes, whatever happened.
Input goes through XTEST (xdotool), so the game sees real key and button
events; captures come from ImageMagick's `import` as 8-bit PPM.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402

TITLE = "Orvanel - Quarmel21 - Dravimo"
WIDTH, HEIGHT = xdisplay.WIDTH, xdisplay.HEIGHT

# Text colours as the overlay draws them, after the post-process pass.
GOLD = (255, 203, 0)
ORANGE = (255, 161, 0)
MAROON = (190, 33, 55)
RED = (230, 41, 55)

# A key must stay down across at least one frame to count as pressed. Under
# load a software-rendered frame can still take longer than this, so actions
# whose effect can be seen are retried (see Session.retry).
HOLD = 0.15


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


class Picture:
    """An RGB capture of the window, rows from the top."""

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


def cell_centre(row, column):
    """Window position of a board cell's face centre on the play camera."""
    wx = 16 * (column - row)
    wy = 8 * (column + row) + 8
    return 640 + 4 * wx, 360 + 4 * (wy - 80)


# Boxes that hold each screen's texts: (x0, y0, x1, y1).
MENU_TEXTS = [
    ("Made by Dravimo", MAROON, (64, 260, 700, 286)),
    ("Press [SPACE]", ORANGE, (64, 324, 760, 350)),
    ("Press [ESCAPE]", ORANGE, (64, 356, 400, 382)),
    ("Press [R]", GOLD, (64, 388, 360, 414)),
    ("Press [F4]", GOLD, (64, 420, 680, 446)),
]
GAME_TEXTS = [
    ("Objective:", GOLD, (64, 504, 220, 530)),
    ("> Ice", GOLD, (64, 546, 260, 572)),
    ("> Rocks", GOLD, (64, 588, 280, 614)),
    ("> Planets", GOLD, (64, 630, 300, 656)),
    ("Level", GOLD, (1080, 504, 1280, 530)),
    ("Score", GOLD, (1080, 546, 1280, 572)),
]
LOST_TITLE_BOX = (64, 256, 1280, 330)
LOST_TEXTS = [
    ("out of balance", RED, LOST_TITLE_BOX),
    ("Final level", GOLD, (640, 504, 900, 530)),
    ("Final score", GOLD, (640, 546, 900, 572)),
    ("Press [ESCAPE] to return", GOLD, (640, 588, 1200, 614)),
]


def texts_present(pic, texts, minimum=40):
    """Names of the texts whose box lacks enough pixels of their colour."""
    return [name for name, colour, box in texts if pic.count_colour(colour, *box) < minimum]


def is_menu(pic):
    return not texts_present(pic, MENU_TEXTS)


def is_game(pic):
    return not texts_present(pic, GAME_TEXTS)


def is_lost(pic):
    return not texts_present(pic, LOST_TEXTS)


class Session:
    """One private X server and whatever runs on it."""

    def __init__(self, name):
        self.name = name
        self.base = tempfile.mkdtemp(prefix="orvanel-e2e-%s-" % name)
        self.procs = []
        self.display = None
        self.pulse_env = None
        self.game = None
        self.window = None
        self.keep = False

    # -- lifetime -----------------------------------------------------------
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

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    proc.wait(3)
        self.procs = []
        if self.pulse_env:
            subprocess.run(["pulseaudio", "--kill"], env=self.pulse_env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            self.pulse_env = None
        if not self.keep:
            shutil.rmtree(self.base, ignore_errors=True)

    # -- X server -----------------------------------------------------------
    def start_x(self):
        log = open(os.path.join(self.base, "xvfb.log"), "ab")
        proc, self.display = xdisplay.start_xvfb(start_new_session=True, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return self.display

    def close_request(self):
        """The window manager's close button."""
        xdisplay.send_close_request(self.display, self.window)

    def x_env(self, extra=None):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        # No sound server unless the test starts one: the game must cope.
        run = os.path.join(self.base, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = run
        env.pop("PULSE_SERVER", None)
        if self.pulse_env:
            env.update({k: self.pulse_env[k] for k in ("XDG_RUNTIME_DIR", "HOME")})
        else:
            # A server that is not there, so no client library spawns one.
            env["PULSE_SERVER"] = "unix:" + os.path.join(self.base, "no-sound-server")
        if extra:
            env.update(extra)
        return env

    def run_x(self, argv, timeout=20, check_rc=True, **kwargs):
        result = subprocess.run(argv, env=self.x_env(), capture_output=True, timeout=timeout, **kwargs)
        if check_rc and result.returncode != 0:
            raise TestFailure("%s failed (%d): %s" % (argv, result.returncode, result.stderr.decode()))
        return result

    # -- audio --------------------------------------------------------------
    def start_pulse(self):
        run = os.path.join(self.base, "pulse-run")
        home = os.path.join(self.base, "pulse-home")
        os.makedirs(run, mode=0o700)
        os.makedirs(home)
        config = os.path.join(self.base, "pulse.pa")
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=e2e_sink\n"
                    "set-default-sink e2e_sink\n"
                    "load-module module-native-protocol-unix\n")
        env = dict(os.environ, XDG_RUNTIME_DIR=run, HOME=home)
        env.pop("PULSE_SERVER", None)
        self.pulse_env = env
        result = subprocess.run(["pulseaudio", "-n", "-F", config, "--exit-idle-time=-1",
                                 "--daemonize=yes", "--log-target=file:" + os.path.join(self.base, "pulse.log")],
                                env=env, capture_output=True, timeout=20)
        check(result.returncode == 0, "pulseaudio did not start: %s" % result.stderr.decode())
        deadline = time.time() + 10
        while time.time() < deadline:
            if subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=10).returncode == 0:
                return
            time.sleep(0.1)
        raise TestFailure("pulseaudio did not answer")

    # -- the game -----------------------------------------------------------
    def workdir(self):
        path = os.path.join(self.base, "work")
        os.makedirs(path, exist_ok=True)
        return path

    def start_game(self, exe, prefix=(), extra_env=None):
        for attempt in range(3):
            self.stderr_path = os.path.join(self.base, "game-stderr-%d.txt" % len(self.procs))
            self.game = self.spawn(list(prefix) + [exe], cwd=self.workdir(), env=self.x_env(extra_env),
                                   stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "wb"))
            try:
                self.window = self.find_window()
                return self.game
            except TestFailure:
                # Only a server that went away is ours to fix (the machine is
                # shared, and a busy one has been seen to lose an X socket);
                # a game that cannot use a working server is the failure.
                if self.game.poll() is None or attempt == 2 or self.x_alive():
                    raise
                print("X server %s stopped answering; starting another" % self.display)
                self.start_x()
        raise TestFailure("unreachable")

    def x_alive(self):
        return self.run_x(["xdpyinfo"], check_rc=False).returncode == 0

    def find_window(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.game.poll() is None, "the game exited (%s) before its window appeared: %s"
                  % (self.game.returncode, self.game_stderr()))
            result = self.run_x(["xdotool", "search", "--name", "^%s$" % TITLE], check_rc=False)
            ids = result.stdout.split()
            if ids:
                window = ids[0].decode()
                # Mapped and drawn at least once before we talk to it.
                if b"IsViewable" in self.run_x(["xwininfo", "-id", window], check_rc=False).stdout:
                    self.run_x(["xdotool", "windowfocus", "--sync", window])
                    return window
            time.sleep(0.1)
        raise TestFailure("no window titled %r appeared" % TITLE)

    def game_stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def wait_exit(self, timeout=15):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the game did not exit within %d s" % timeout)

    def still_running(self, seconds=0.5):
        time.sleep(seconds)
        return self.game.poll() is None

    # -- input --------------------------------------------------------------
    def key(self, *names, hold=HOLD):
        """Presses the keys in order, holds them, releases in reverse order."""
        for name in names:
            self.run_x(["xdotool", "keydown", name])
        time.sleep(hold)
        for name in reversed(names):
            self.run_x(["xdotool", "keyup", name])
        time.sleep(0.05)

    def move(self, x, y):
        self.run_x(["xdotool", "mousemove", "--window", self.window, str(x), str(y)])

    def click(self, x=None, y=None):
        if x is not None:
            self.move(x, y)
            time.sleep(0.05)
        self.run_x(["xdotool", "mousedown", "1"])
        time.sleep(HOLD)
        self.run_x(["xdotool", "mouseup", "1"])
        time.sleep(0.05)

    # -- pictures -----------------------------------------------------------
    def shot(self):
        result = self.run_x(["import", "-window", self.window, "-depth", "8", "ppm:-"])
        pic = Picture.from_ppm(result.stdout)
        check((pic.width, pic.height) == (WIDTH, HEIGHT), "capture is %dx%d" % (pic.width, pic.height))
        return pic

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
        Only for actions that are harmless to repeat once they took effect
        is the wait short; each attempt waits `wait` seconds for the effect."""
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
        def exited():
            return self.game.poll() is not None
        for _ in range(3):
            self.key("Escape")
            deadline = time.time() + 4
            while time.time() < deadline and not exited():
                time.sleep(0.1)
            if exited():
                return self.game.returncode
        raise TestFailure("ESCAPE on the menu did not end the game")

    def settle(self, seconds=0.25):
        """Lets a few frames pass so the picture shows the latest state."""
        time.sleep(seconds)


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
