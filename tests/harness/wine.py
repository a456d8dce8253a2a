"""The Windows build under Wine, driven through the same calls as a Session.

A WineSession is a Session on a private Xvfb with openbox, as a desktop
has, and runs the game's .exe with Debian's Wine (wine64). Wine draws the
window through the X server, OpenGL through the X server's GLX (under Xvfb
Mesa's llvmpipe, OpenGL 4.5 core), and plays sound through its PulseAudio
driver (winepulse) to the session's PulseAudio, if one is started. So
key, click, move, shot, wait_for, quit_with_escape, close_request and
game_stderr work unchanged, and a test of a behaviour is written once for
Linux and Windows.

What a session sets up around Wine:
- One prefix (Wine's C: drive and registry) per build folder, made once:
  Wine's first start in a new prefix takes about 15 s and 700 MB. It is
  made without Mono and Gecko (WINEDLLOVERRIDES="mscoree,mshtml="), which
  the game never needs and Wine would otherwise offer to download, and its
  user folders (Pictures, Documents, ...) are plain folders of its own,
  not links into the HOME it was made under.
- A private HOME for each session: Wine writes menu entries and file
  associations under it otherwise (winemenubuilder is kept from running as
  well), and libpulse finds the session's sound server's cookie there.
- Its own wineserver, persistent for the session (wineserver -p), and
  Wine's desktop held by tests/wine/wine_desktop.c from the start: Wine
  starts its desktop process (explorer.exe /desktop) with the first
  program of a prefix and ends it after the last one's windows are gone,
  so without the holder every game would meet a desktop starting or
  ending with it, and SDL fails on one that is not up ("No displays
  available", "Invalid window"). Held, no game depends on that timing.
- WINEDEBUG=-all: Wine's own fixme lines would bury the game's stderr.

Wine's tests run one at a time (a CTest resource lock): they share the
prefix, one prefix has one wineserver, and a session ends by ending it
(wineserver -k), which would take another session's game with it.
"""
import fcntl
import os
import re
import select
import shutil
import subprocess
import time

from harness.checks import TestFailure, check
from harness.session import Session

# Room for the 1280 x 720 window and openbox's frame around it: on a
# screen only the window's size, the game fits itself to the work area.
WINE_SCREEN = (1600, 1000)
# Wine's overrides for every Wine process of the tests: no Mono, no Gecko
# (Wine would offer to download them), and no menu entries on the machine.
WINE_DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
# The folders of Wine's user profile that a new prefix links to HOME.
USER_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates")
PREFIX_READY = ".orvanel-prefix-ready"


def wine_base_env(prefix, home):
    env = dict(os.environ, WINEPREFIX=prefix, HOME=home, WINEDEBUG="-all", WINEDLLOVERRIDES=WINE_DLL_OVERRIDES)
    # Wine passes the environment on to its programs: nothing of the
    # machine's desktop, nor of another session's.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    return env


def ensure_prefix(wine_dir):
    """The build folder's Wine prefix, made if it is not there yet; a
    half-made one (the maker stopped) is made again. Returns its path."""
    os.makedirs(wine_dir, exist_ok=True)
    prefix = os.path.join(wine_dir, "prefix")
    with open(os.path.join(wine_dir, "prefix.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(prefix, PREFIX_READY)):
            return prefix
        shutil.rmtree(prefix, ignore_errors=True)
        home = os.path.join(wine_dir, "prefix-home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        env = wine_base_env(prefix, home)
        # wineboot returns once the prefix is made; its wineserver lingers
        # a few seconds more, and must be gone before the prefix is used
        # with another one.
        started = time.time()
        made = subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=300)
        check(made.returncode == 0 and os.path.isdir(os.path.join(prefix, "drive_c", "windows")),
              "harness fault: wineboot could not make a prefix in %s (%s): %s"
              % (prefix, made.returncode, made.stderr.decode(errors="replace")[-2000:]))
        # Sound through PulseAudio only, as the tests give it: without a
        # server Wine would go on to ALSA, which finds no card here and
        # fills the game's stderr with its complaints.
        chosen = subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Audio", "/t",
                                 "REG_SZ", "/d", "pulse", "/f"], env=env, capture_output=True, timeout=120)
        check(chosen.returncode == 0, "harness fault: could not choose Wine's sound driver: %s"
              % chosen.stderr.decode(errors="replace")[-2000:])
        subprocess.run(["wineserver", "--wait"], env=env, capture_output=True, timeout=120)
        users = os.path.join(prefix, "drive_c", "users")
        for user in os.listdir(users):
            for folder in USER_FOLDERS:
                path = os.path.join(users, user, folder)
                if os.path.islink(path):
                    os.unlink(path)
                    os.makedirs(path)
        shutil.rmtree(home, ignore_errors=True)
        with open(os.path.join(prefix, PREFIX_READY), "w") as f:
            f.write("made in %.1f s\n" % (time.time() - started))
        return prefix


def windows_user_folder(prefix, *parts):
    """A folder of the prefix's user profile, by its Windows name
    (windows_user_folder(prefix, "Pictures", "Orvanel"))."""
    users = os.path.join(prefix, "drive_c", "users")
    names = [user for user in os.listdir(users) if user != "Public"]
    check(len(names) == 1, "harness fault: the prefix has users %s, not one" % names)
    return os.path.join(users, names[0], *parts)


class WineSession(Session):
    """A Session whose game is a Windows program run by Wine. `wine_dir`
    holds the prefix (one per build folder); `desktop_tool` is
    orvanel_wine_desktop.exe from the same build. hold_desktop=False
    leaves Wine's desktop to start with the game, as a player's first
    program does on a fresh Wine: only for showing why it is held."""

    def __init__(self, name, wine_dir, desktop_tool, hold_desktop=True, screen=WINE_SCREEN):
        super().__init__(name, screen=screen, window_manager=True)
        self.prefix = ensure_prefix(wine_dir)
        self.desktop_tool = desktop_tool
        self.hold_desktop = hold_desktop
        self.home = os.path.join(self.base, "home")
        os.makedirs(self.home)
        self.wineserver = None
        self.desktop = None

    def wine_env(self):
        """For every Wine process of the session: the prefix, the private
        HOME (the sound server's, once one runs), the display and the
        runtime folder a desktop session gives its programs."""
        env = wine_base_env(self.prefix, self.pulse_home or self.home)
        env["XDG_RUNTIME_DIR"] = self.run_dir
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def start_display(self):
        display = super().start_display()
        log = open(os.path.join(self.base, "wine.log"), "ab")
        # In the foreground, so it is the session's to end; persistent, so
        # it outlives each game of the session.
        self.wineserver = self.spawn(["wineserver", "--foreground", "--persistent"], env=self.wine_env(),
                                     stdout=log, stderr=subprocess.STDOUT)
        self._wait_for_wineserver(log)
        if self.hold_desktop:
            self._hold_desktop(log)
        return display

    def _wait_for_wineserver(self, log, timeout=30):
        """Until the server listens: a Wine program started before then
        would start a server of its own, and ours, finding the prefix
        taken, would leave. It works in a folder of its own, where its
        socket appears once it is the prefix's server."""
        socket = "/proc/%d/cwd/socket" % self.wineserver.pid
        deadline = time.time() + timeout
        while not os.path.exists(socket):
            check(self.wineserver.poll() is None, "harness fault: wineserver exited (%s); see %s"
                  % (self.wineserver.returncode, log.name))
            check(time.time() < deadline, "harness fault: wineserver did not listen within %d s" % timeout)
            time.sleep(0.05)

    def _hold_desktop(self, log, timeout=60):
        self.desktop = self.spawn(["wine", self.desktop_tool], env=self.wine_env(), stdout=subprocess.PIPE,
                                  stderr=log)
        # Its line comes once its window, and so Wine's desktop, is made.
        # A wine that dies first closes the pipe, which ends the read.
        ready, _, _ = select.select([self.desktop.stdout], [], [], timeout)
        check(ready, "harness fault: Wine's desktop did not come up within %d s; see %s" % (timeout, log.name))
        line = self.desktop.stdout.readline()
        check(line.strip() == b"desktop ready", "harness fault: Wine's desktop did not come up (%s, %r); see %s"
              % (self.desktop.poll(), line, log.name))

    def openbox_settings(self, settings):
        """As on Windows, Alt+F4 is the window's own key (its default window
        procedure closes it), not openbox's."""
        settings = super().openbox_settings(settings)
        unbound, found = re.subn(r'<keybind key="A-F4">.*?</keybind>', "", settings, flags=re.S)
        check(found == 1, "openbox's rc.xml has no Alt+F4 to leave to the window")
        return unbound

    def game_stderr(self):
        """What the game wrote, its lines ended as on Linux: Windows' C
        library ends each with \\r\\n."""
        return super().game_stderr().replace("\r\n", "\n")

    def game_env(self, extra=None):
        env = super().game_env(extra)
        env.update(self.wine_env())
        if not self.pulse_home:
            # A server that is not there: winepulse then finds no device,
            # and nothing spawns one.
            env["PULSE_SERVER"] = "unix:" + os.path.join(self.base, "no-sound-server")
        if extra:
            env.update(extra)
        return env

    def start_game(self, exe, prefix=(), extra_env=None, argv=None, wait=True):
        """Starts the .exe under Wine, in the session's working folder
        (the game's current folder, where its captures go)."""
        if argv is None:
            argv = ["wine", *prefix, exe]
        return super().start_game(exe, extra_env=extra_env, argv=argv, wait=wait)

    def wine(self, *args, timeout=120, cwd=None):
        """Runs a Wine program of the session's prefix to its end (an
        installer, cmd /c ...); returns the CompletedProcess."""
        try:
            return subprocess.run(["wine", *args], env=self.wine_env(), capture_output=True, timeout=timeout,
                                  cwd=cwd or self.workdir())
        except subprocess.TimeoutExpired:
            raise TestFailure("wine %s did not finish within %d s" % (" ".join(args), timeout))

    def windows_path(self, path):
        """The Windows name (Z:\\...) Wine gives a file of this machine."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def close(self):
        # Every Windows process of the prefix, the holder and any game left
        # behind, then the server itself.
        if self.wineserver is not None:
            subprocess.run(["wineserver", "--kill"], env=self.wine_env(), capture_output=True, timeout=30)
            try:
                self.wineserver.wait(10)
            except subprocess.TimeoutExpired:
                pass
        super().close()
