"""Small harness for driving a real Orvanel window under a private Xvfb.

Starts its own X server on a free display, launches a program with the
sanitizer options every reliability run uses, sends input with xdotool,
asks the window to close the way a window manager does, and reads the
sanitizer reports out of the program's stderr.
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import tempfile
import time

WIDTH, HEIGHT = 1280, 720
TITLE = "Orvanel - Quarmel21 - Dravimo"

# Any of these in stderr means a sanitizer spoke up, whatever the exit status.
SANITIZER_REPORT = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|AddressSanitizer:DEADLYSIGNAL"
    r"|runtime error:|SUMMARY: UndefinedBehaviorSanitizer|SUMMARY: AddressSanitizer")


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
    env = dict(os.environ)
    env["LD_PRELOAD"] = _preload(exe)
    env["ASAN_OPTIONS"] = ("detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
                           ":strict_string_checks=1:check_initialization_order=1")
    env["LSAN_OPTIONS"] = f"suppressions={suppressions}:print_suppressions=0"
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"
    return env


class Xvfb:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Game:
    """One run of a program with its stderr kept in a file."""

    def __init__(self, xvfb, exe, env, cwd):
        self.xvfb = xvfb
        self.err_file = tempfile.TemporaryFile(mode="w+b")
        env = dict(env)
        env["DISPLAY"] = xvfb.display
        self.proc = subprocess.Popen([exe], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.err_file, stdin=subprocess.DEVNULL)
        self.window = None

    def wait_window(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"program exited with {self.proc.returncode} before its window showed")
            out = self.xdo_output("search", "--onlyvisible", "--name", f"^{re.escape(TITLE)}$")
            ids = out.split()
            if ids:
                self.window = int(ids[0])
                # Keys go to the window under the pointer: there is no window manager.
                self.xdo("mousemove", str(WIDTH // 2), str(HEIGHT // 2))
                time.sleep(0.5)
                return self.window
            time.sleep(0.2)
        raise RuntimeError("no window within the time allowed")

    # Held for a few frames: a press and release inside one frame can be
    # merged away by the event queue before the game polls it.
    HOLD = "0.06"

    def press(self, key):
        self.xdo("keydown", key, "sleep", self.HOLD, "keyup", key)

    def click(self, x, y):
        self.xdo("mousemove", str(x), str(y), "mousedown", "1", "sleep", self.HOLD, "mouseup", "1")

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.xvfb.display},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=60)

    def xdo_output(self, *args):
        r = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.xvfb.display},
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False, timeout=60)
        return r.stdout.decode()

    def close_request(self):
        send_close_request(self.xvfb.display, self.window)

    def wait(self, timeout=60):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise

    def stderr_text(self):
        self.err_file.seek(0)
        return self.err_file.read().decode(errors="replace")

    def rss_kib(self):
        try:
            with open(f"/proc/{self.proc.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_close_request(display, window):
    """WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close button sends."""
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
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def sanitizer_lines(text):
    return [line for line in text.splitlines() if SANITIZER_REPORT.search(line)]
