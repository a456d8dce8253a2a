#!/usr/bin/env python3
"""The shell's folders keep to what they may touch.

- app/*.{h,cpp} and app/capture/: the shell every platform shares. No
  platform header at all (SDL, a window system, POSIX, Windows, the
  browser), nothing of the platform folders below.
- app/desktop/: the SDL code both desktops share. SDL, and nothing of
  Linux, POSIX, Windows or the browser, nor of app/linux/ or app/windows/.
- app/linux/: Linux's own (X11, Wayland, PulseAudio, signals, POSIX); it
  builds on app/desktop/. Nothing of Windows or the browser.
- app/windows/: Windows' own; it builds on app/desktop/. Nothing of Linux,
  POSIX (but its C library's fcntl.h) or the browser.
- app/browser/: the page's own (emscripten, and the POSIX of its in-memory
  files). Nothing of SDL, Linux, Windows, nor of the desktop folders.
And no file of app/ reaches itself through its includes, counting a header
and its source as one module.

Usage: app_layout_test.py SOURCE_ROOT
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

# Headers by the platform they belong to.
HEADER_KINDS = {
    "SDL": re.compile(r"(^|/)SDL"),
    "Linux": re.compile(r"^(X11/|wayland-|xcb/|alsa/|pulse/|libdecor)|"
                        r"^(signal\.h|csignal|poll\.h|dlfcn\.h|pthread\.h)$"),
    "POSIX": re.compile(r"^(sys/|unistd\.h$|fcntl\.h$|dirent\.h$)"),
    "Windows": re.compile(r"^(windows|win[a-z0-9]*|io|direct|process|shellapi|shlobj|objbase|combaseapi|"
                          r"mmdeviceapi|audioclient|functiondiscoverykeys\w*)\.h$", re.I),
    "browser": re.compile(r"^(emscripten|GLFW/)"),
}

# Each folder: the header kinds it may include, the folders of app/ it may
# reach besides its own and the shared shell, and single headers it may
# include besides (Windows' C library has its _O_BINARY in fcntl.h).
FOLDERS = {
    "shell": (set(), set(), set()),
    "app/desktop/": ({"SDL"}, set(), set()),
    "app/linux/": ({"SDL", "Linux", "POSIX"}, {"app/desktop/"}, set()),
    "app/windows/": ({"SDL", "Windows"}, {"app/desktop/"}, {"fcntl.h"}),
    "app/browser/": ({"browser", "POSIX"}, set(), set()),
}
PLATFORM_FOLDERS = [folder for folder in FOLDERS if folder != "shell"]


def app_files(root):
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def folder_of(path):
    return next((f for f in PLATFORM_FOLDERS if path.startswith(f)), "shell")


def describe(folder):
    return "the shared shell" if folder == "shell" else folder


def main():
    root = sys.argv[1]
    faults = []
    modules = {}  # "app/capture/screen_capture" -> the modules it includes
    for path in app_files(root):
        module = os.path.splitext(path)[0]
        uses = modules.setdefault(module, set())
        folder = folder_of(path)
        kinds_allowed, folders_allowed, headers_allowed = FOLDERS[folder]
        with open(os.path.join(root, path)) as f:
            for number, line in enumerate(f, 1):
                where = "%s:%d: %s" % (path, number, line.strip())
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                for kind, pattern in HEADER_KINDS.items():
                    if pattern.search(header) and kind not in kinds_allowed and header not in headers_allowed:
                        faults.append(where + "  (a %s header in %s)" % (kind, describe(folder)))
                if header.startswith("app/"):
                    target = folder_of(header)
                    if target not in ("shell", folder) and target not in folders_allowed:
                        faults.append(where + "  (%s code from %s)" % (target, describe(folder)))
                    if os.path.splitext(header)[0] != module:
                        uses.add(os.path.splitext(header)[0])

    # Depth-first search for a module that includes its way back to itself.
    state, stack = {}, []

    def visit(module):
        state[module] = "open"
        stack.append(module)
        for used in sorted(modules.get(module, ())):
            if state.get(used) == "open":
                cycle = stack[stack.index(used):] + [used]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif used not in state:
                visit(used)
        stack.pop()
        state[module] = "done"

    for module in sorted(modules):
        if module not in state:
            visit(module)

    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("PASS: %d modules of app/ in %d folders, each including only what its folder may, no include cycle"
          % (len(modules), len({folder_of(m) for m in modules})))
    return 0


if __name__ == "__main__":
    sys.exit(main())
