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
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness.checks import TestFailure, check
from harness.picture import Picture, capture_when
from harness.screen import HEIGHT, MAROON, MENU_MAROON_CORNER, NOWHERE, TITLE, WIDTH, cell_centre, is_menu, lifted_cell
from harness.sound_servers import SoundServers
from harness.x_display import send_close_request, start_xvfb

# A key must stay down across at least one frame for a held key to count.
# Under load a software-rendered frame can take longer than this, so actions
# whose effect can be seen are retried (see Session.retry).
HOLD = 0.15

# weston's screen: room for the window, its title bar and weston's panel.
WAYLAND_SCREEN = (1600, 1000)
# weston's panel across the top of its output, in the output's own units.
WESTON_PANEL_HEIGHT = 32
# The X screen's strip right of and below weston's window, where the
# pointer goes to leave it (Session.pointer_to).
POINTER_EXIT = 16
# Where the pointer waits on weston's panel, out of the picture, while the
# screen is captured (Session.park_pointer): this far down, across the
# middle of the output.
PARKED_POINTER_Y = 10
# libdecor's title bar above the window's content: its height, and the
# close button's centre from the content's top-right corner.
TITLE_BAR_HEIGHT = 24
CLOSE_BUTTON = (-12, -12)


class Session(SoundServers):
    """One private display and whatever runs on it."""

    def __init__(self, name, backend="x11", scale=1, xwayland=False, screen=None, window_manager=False,
                 window_rules=""):
        check(backend in ("x11", "wayland"), "unknown backend %r" % backend)
        check(backend == "wayland" or (scale == 1 and not xwayland), "only weston scales or runs XWayland")
        check(backend == "x11" or not window_manager, "weston is its own window manager")
        check(window_manager or not window_rules, "window rules are openbox's")
        self.name = name
        # X11: the screen's size (else the window's own) and whether a real
        # window manager (openbox) frames, places and sizes the window, with
        # `window_rules` (openbox's <application> entries) applied to the
        # windows it takes in. Wayland: the size of weston's output, in its
        # own units (else WAYLAND_SCREEN).
        self.screen = screen or (WIDTH, HEIGHT)
        self.output = screen or WAYLAND_SCREEN
        self.window_manager = window_manager
        self.window_rules = window_rules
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
                                                           for n in self.output]
        proc, self.display = start_xvfb(*size, start_new_session=True, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        if self.backend == "wayland":
            self._start_weston()
        if self.window_manager:
            self._start_openbox()
        return self.display

    def _start_openbox(self):
        log = open(os.path.join(self.base, "openbox.log"), "ab")
        # Its own settings only, not the machine user's: the system's, and
        # the session's rules for windows.
        config = os.path.join(self.base, "config")
        with open("/etc/xdg/openbox/rc.xml") as f:
            system_settings = f.read()
        settings = self.openbox_settings(system_settings)
        if settings != system_settings:
            os.makedirs(os.path.join(config, "openbox"), exist_ok=True)
            with open(os.path.join(config, "openbox", "rc.xml"), "w") as f:
                f.write(settings)
        env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=config)
        openbox = self.spawn(["openbox", "--sm-disable"], env=env, stdout=log, stderr=subprocess.STDOUT)
        # Managing once it has named itself on the root window.
        deadline = time.time() + 30
        while b"window id" not in self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check_rc=False).stdout:
            check(openbox.poll() is None, "openbox exited (%s); see %s" % (openbox.returncode, log.name))
            check(time.time() < deadline, "openbox did not start managing within 30 s")
            time.sleep(0.1)

    def openbox_settings(self, settings):
        """openbox's rc.xml for the session, from the system's: with the
        session's rules for windows."""
        if not self.window_rules:
            return settings
        check("</applications>" in settings, "openbox's rc.xml has no <applications> section")
        return settings.replace("</applications>", self.window_rules + "</applications>")

    def _start_weston(self):
        self.wayland_socket = "orvanel-%d" % os.getpid()
        log = open(os.path.join(self.base, "weston.log"), "ab")
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.run_dir)
        env.pop("WAYLAND_DISPLAY", None)
        # Its --width and --height are in the output's own units: the X
        # window it draws into is `scale` times larger each way.
        width, height = self.output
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
            width, height = (n * self.scale for n in self.output)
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
        x, y = self.output[0] // 2, PARKED_POINTER_Y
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
