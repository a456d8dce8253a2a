"""Running a game built with AddressSanitizer and UndefinedBehaviorSanitizer,
and reading what they report."""
import os
import re
import subprocess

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

