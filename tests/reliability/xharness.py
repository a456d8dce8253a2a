"""Small harness for driving a real Orvanel window under a private Xvfb.

Starts its own X server on a free display, launches a program with the
sanitizer options every reliability run uses, sends input with xdotool,
asks the window to close the way a window manager does, and reads the
sanitizer reports out of the program's stderr.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402

WIDTH, HEIGHT = xdisplay.WIDTH, xdisplay.HEIGHT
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
        self.proc, self.display = xdisplay.start_xvfb()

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
        xdisplay.send_close_request(self.xvfb.display, self.window)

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


def sanitizer_lines(text):
    return [line for line in text.splitlines() if SANITIZER_REPORT.search(line)]
