"""The game's page in headless Chromium (or Firefox ESR), driven like the
desktop game.

BrowserSession is the harness's Session with a browser in place of the
display: the same key names, clicks and moves in window pixels, and the
same Picture of the 1280 x 720 canvas, so the e2e tests' helpers and whole
behaviours (play_a_run) run unchanged. Underneath, page_driver.js (puppeteer-core) talks to
Debian's Chromium and a local server serves the page from 127.0.0.1.

Chromium renders WebGL 2 in software here, at about ten frames a second, so
every input is held across frames counted on the page, not for a fixed time.

A session with touch=True is a phone: taps in place of clicks, and the
page's Restart and Menu buttons in place of R and ESCAPE. One with
firefox=True runs Firefox ESR, in a window on a private Xvfb; with
no_storage=True as well, a Firefox that refuses pages their storage.
"""
import base64
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from harness import HEIGHT, WIDTH, Picture, Session, TestFailure, check, start_xvfb  # noqa: E402
import serve_web  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
FIREFOX = "/usr/bin/firefox-esr"

# The page keeps a bar this wide (CSS pixels) on each side of the picture
# for its buttons, so a window this size shows the canvas at 1280 x 720.
BAR = 56
PAGE_SIZE = (WIDTH + 2 * BAR, HEIGHT)

# On a phone, the keys the desktop tests press are the page's buttons; a
# tap beside the board does what Space does on every screen.
BUTTONS = {"r": "Restart", "Escape": "Menu"}

# The desktop tests' key names (xdotool's) as the browser's key codes.
KEYS = {"space": "Space", "Escape": "Escape", "F4": "F4", "F12": "F12", "Control_L": "ControlLeft",
        "r": "KeyR", "g": "KeyG", "Up": "ArrowUp", "Down": "ArrowDown", "Left": "ArrowLeft", "Right": "ArrowRight",
        "Return": "Enter", "KP_Enter": "NumpadEnter", "Alt_L": "AltLeft", "KP_Up": "Numpad8", "KP_Down": "Numpad2",
        "KP_Left": "Numpad4", "KP_Right": "Numpad6"}

# An input stays down across this many of the game's frames: the first
# frame after it takes it in, and one more for good measure.
HOLD_FRAMES = 2
MIN_HOLD = 0.3  # seconds, as a player would
# An attempt of retry() waits at least this many frames for its effect.
RETRY_FRAMES = 6


class _Driver:
    """The page_driver.js process; poll() tells whether it still runs, as a
    game process would."""

    def __init__(self, proc):
        self.proc = proc

    def poll(self):
        return self.proc.poll()

    @property
    def returncode(self):
        return self.proc.returncode

    def call(self, cmd, **args):
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise TestFailure("the page driver stopped (%s): see %s" % (self.proc.poll(), "driver.log"))
        answer = json.loads(line)
        if "error" in answer:
            raise TestFailure(answer["error"])
        return answer["value"]


class BrowserSession(Session):
    def __init__(self, name, page_dir, touch=False, firefox=False, no_storage=False):
        super().__init__(name)
        self.backend = "browser"
        self.touch = touch
        self.firefox = firefox
        self.no_storage = no_storage
        check(os.path.isfile(os.path.join(page_dir, "index.html")), "no page in %s: run make web" % page_dir)
        check(os.path.isdir(os.path.join(HERE, "node_modules", "puppeteer-core")),
              "puppeteer-core is not installed in tests/web: run make web")
        self.page_dir = page_dir
        self.server = None
        self.canvas = None
        self.downloads = os.path.join(self.base, "downloads")
        os.makedirs(self.downloads)

    def close(self):
        if self.game and self.game.poll() is None:
            try:
                self.game.call("stop")
            except (TestFailure, OSError, ValueError):
                pass
        self.stop_server()
        super().close()

    # -- the page -------------------------------------------------------------
    def start_browser(self):
        if not self.server:
            self.serve(self.page_dir)
        log = open(os.path.join(self.base, "driver.log"), "wb")
        env = dict(os.environ, PUPPETEER_SKIP_DOWNLOAD="1")
        browser = CHROMIUM
        if self.firefox:
            check(os.access(FIREFOX, os.X_OK), "no %s: run make web" % FIREFOX)
            browser = FIREFOX
            xlog = open(os.path.join(self.base, "xvfb.log"), "ab")
            xvfb, env["DISPLAY"] = start_xvfb(1600, 1000, start_new_session=True, stdout=xlog,
                                              stderr=subprocess.STDOUT)
            self.procs.append(xvfb)
            # Its own home: the profile puppeteer makes, and nothing of root's.
            env["HOME"] = os.path.join(self.base, "home")
            os.makedirs(env["HOME"])
        proc = self.spawn(["node", os.path.join(HERE, "page_driver.js"), browser, self.downloads],
                          cwd=HERE, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                          text=True, env=env)
        self.game = _Driver(proc)
        return self.game.call("start", noStorage=self.no_storage)

    def serve(self, folder, max_age=None, handler=serve_web.Handler):
        """Serves `folder` in place of the page's, from a new server (a new
        port, so a new origin); `max_age` and `handler` as serve_web.start
        takes them."""
        self.stop_server()
        self.page_dir = folder
        self.server = serve_web.start(folder, max_age=max_age, handler=handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]

    def stop_server(self):
        """Stops the page's server altogether: nothing listens on its port."""
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def requested(self, path):
        """How many times the server was asked for `path` (GET)."""
        return sum(1 for method, p, _ in self.server.requests if method == "GET" and p == path)

    def open_page(self, width=PAGE_SIZE[0], height=PAGE_SIZE[1], no_webgl2=False, no_script=False,
                  throttle=None, path="/", url=None, tab="main", hold_module=False):
        """Loads the page (`path` on the server, or any `url`) in a browser
        window of width x height; `throttle` limits the download to that
        many bytes a second. It opens in the tab named `tab` (a new one,
        the others staying open), which every call then acts on until
        use_tab() names another. With `hold_module` the page's module
        waits until the test runs window.orvanelProbe.releaseModule()."""
        if not self.game:
            self.start_browser()
        self.game.call("open", url=url or self.url + path, width=width, height=height, noWebgl2=no_webgl2,
                       touch=self.touch, noScript=no_script, throttle=throttle, tab=tab, holdModule=hold_module)
        self.window_size = (width, height)
        self.canvas = None

    def use_tab(self, tab):
        """Brings the tab opened as `tab` to the front; calls act on it."""
        self.game.call("tab", name=tab)
        self.canvas = None

    def reload(self):
        """The browser's reload button."""
        self.game.call("reload")
        self.canvas = None

    def start_game(self, exe=None, prefix=(), extra_env=None):
        """The desktop harness's entry: the page at the game's own size."""
        self.open_page()
        self.wait_frames(1, timeout=120)
        return self.game

    def resize(self, width, height):
        self.game.call("viewport", width=width, height=height)
        self.window_size = (width, height)
        self.canvas = None
        self.wait_frames(HOLD_FRAMES)

    def page(self):
        return self.game.call("page")

    def elements(self):
        """The page's buttons, hint, message and canvas: where, and shown."""
        return self.game.call("elements")

    def probe_cancels(self):
        """Touches and context menus seen since the last reset: whether the
        page cancelled each."""
        return self.run("window.orvanelProbe.cancels")

    def run(self, expression):
        """Evaluates a JavaScript expression in the page (test-only)."""
        return self.game.call("run", expression=expression)

    def probe(self):
        return self.game.call("probe")

    def hide_tab(self):
        """Another tab to the front, as a player switching tabs does; returns
        the game page's visibility then."""
        return self.game.call("hide")

    def show_tab(self):
        """The game's tab to the front again; returns its visibility."""
        return self.game.call("show")

    def log(self):
        return self.game.call("log")

    def frames(self):
        return self.game.call("frames")

    def wait_frames(self, count, timeout=60):
        """Waits until `count` more of the game's frames have run."""
        target = self.frames() + count
        deadline = time.time() + timeout
        while self.frames() < target:
            check(time.time() < deadline, "the game ran no frame for %d s" % timeout)
            time.sleep(0.02)

    def retry(self, act, done, what, attempts=3, wait=4.0):
        """As the desktop harness's, but an attempt also lasts some of the
        game's frames: on a loaded machine the page's frames can come a second
        or more apart, and an input shows only in a frame after it."""
        for _ in range(attempts):
            act()
            started, target = time.time(), self.frames() + RETRY_FRAMES
            while True:
                result = done()
                if result:
                    return result
                check(self.game.poll() is None, "the page's driver ended while waiting for %s" % what)
                if time.time() - started > wait and self.frames() >= target:
                    break
                check(time.time() - started < 120, "the game ran too few frames while waiting for %s" % what)
                time.sleep(0.1)
        self.keep = True
        raise TestFailure("%s did not happen after %d attempts" % (what, attempts))

    def canvas_rect(self):
        if self.canvas is None:
            self.canvas = self.page()["canvas"]
        return self.canvas

    def to_page(self, x, y):
        """A window pixel of the game as a point on the page."""
        c = self.canvas_rect()
        return c["x"] + x * c["width"] / WIDTH, c["y"] + y * c["height"] / HEIGHT

    # -- input, as in the desktop harness ---------------------------------------
    def _hold(self, seconds=MIN_HOLD):
        start = time.time()
        self.wait_frames(HOLD_FRAMES)
        time.sleep(max(0.0, seconds - (time.time() - start)))

    def _key(self, *names, hold=MIN_HOLD):
        for name in names:
            self.game.call("keyDown", key=KEYS.get(name, name))
        self._hold(hold)
        for name in reversed(names):
            self.game.call("keyUp", key=KEYS.get(name, name))
        self.wait_frames(HOLD_FRAMES)

    def move(self, x, y):
        px, py = self.to_page(x, y)
        self.game.call("mouseMove", x=px, y=py)

    def key(self, *names, hold=MIN_HOLD):
        """Presses the keys in order, holds them across two frames and at
        least `hold` seconds, releases them in reverse order. The browser
        sends no auto-repeats for a held key. On a phone: the button that
        stands for the key, or a tap beside the board for Space."""
        if self.touch:
            check(len(names) == 1, "a phone has no keys to hold together: %s" % (names,))
            if names[0] == "space":
                self.click(5, 5)
            else:
                self.press_button(BUTTONS[names[0]])
            return
        self._key(*names, hold=hold)

    def press_button(self, name):
        """Taps (or clicks) the page's button of that accessible name, once."""
        found = [e for e in self.elements().values() if isinstance(e, dict) and e.get("name") == name]
        check(len(found) == 1 and found[0]["shown"], "no %s button shown: %s" % (name, found))
        b = found[0]
        self.tap_page(b["x"] + b["width"] / 2, b["y"] + b["height"] / 2)

    def press_button_text(self, text):
        """Clicks (or taps) the page's notice button showing `text`."""
        b = self.elements()["action"]
        check(b["shown"] and b["text"] == text, "no %s button shown: %s" % (text, b))
        self.tap_page(b["x"] + b["width"] / 2, b["y"] + b["height"] / 2, frames=False)

    def wait_until(self, value, what, timeout=60):
        """Polls `value()` until it gives a true value, which it returns."""
        deadline = time.time() + timeout
        while True:
            result = value()
            if result:
                return result
            check(time.time() < deadline, "timed out waiting for %s" % what)
            time.sleep(0.1)

    def tap_page(self, px, py, frames=True):
        """A touch (or a click) at a point on the page, held across frames."""
        if self.touch:
            self.game.call("touchDown", x=px, y=py)
            self._hold()
            self.game.call("touchUp")
        else:
            self.game.call("mouseMove", x=px, y=py)
            self.game.call("mouseDown")
            if frames:
                self._hold()
            self.game.call("mouseUp")
        if frames:
            self.wait_frames(HOLD_FRAMES)

    def click(self, x=None, y=None):
        if self.touch:
            check(x is not None, "a finger taps somewhere")
            self.tap_page(*self.to_page(x, y))
            return
        if x is not None:
            self.move(x, y)
            self.wait_frames(1)
        self.game.call("mouseDown")
        self._hold()
        self.game.call("mouseUp")
        self.wait_frames(HOLD_FRAMES)

    def settle(self, seconds=None):
        """Lets the latest state reach the picture. The page counts a frame
        as it starts, so three more: the one that takes the input in and
        updates, the one that draws the result, and the start of the next,
        by which that picture is on the page."""
        self.wait_frames(3)

    def still_running(self, seconds=None):
        self.settle()
        return self.game.poll() is None

    # -- pictures -------------------------------------------------------------
    def shot_png(self, scale_to_game=True):
        """The canvas as PNG bytes: resampled to 1280 x 720 window pixels, or
        as the browser shows it."""
        c = self.canvas_rect()
        scale = WIDTH / c["width"] if scale_to_game else 1
        return base64.b64decode(self.game.call("shot", x=c["x"], y=c["y"], width=c["width"],
                                               height=c["height"], scale=scale))

    def shot(self, scale_to_game=True):
        # A canvas of a fractional size rounds to a pixel more at the edge.
        crop = ["-crop", "%dx%d+0+0" % (WIDTH, HEIGHT), "+repage"] if scale_to_game else []
        if scale_to_game and self.firefox and self.canvas_rect()["width"] != WIDTH:
            crop = ["-resize", "%dx%d!" % (WIDTH, HEIGHT)]
        ppm = subprocess.run(["convert", "png:-"] + crop + ["-depth", "8", "ppm:-"],
                             input=self.shot_png(scale_to_game), capture_output=True, check=True).stdout
        pic = Picture.from_ppm(ppm)
        if scale_to_game:
            check((pic.width, pic.height) == (WIDTH, HEIGHT), "capture is %dx%d" % (pic.width, pic.height))
        return pic

    # -- what the page did ------------------------------------------------------
    def check_clean_log(self):
        """Nothing requested from another host; no error in the console."""
        log = self.log()
        foreign = [u for u in log["requests"] if not u.startswith(self.url + "/")
                   and not u.startswith(("data:", "blob:"))]
        check(not foreign, "requests that left 127.0.0.1: %s" % foreign)
        errors = [m["text"] for m in log["console"] if m["type"] in ("error", "pageerror", "assert")]
        check(not errors, "errors in the console: %s" % errors)
        return log
