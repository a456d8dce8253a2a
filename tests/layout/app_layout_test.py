#!/usr/bin/env python3
"""The shell's folders keep to what they may touch.

app/*.{h,cpp} and app/capture/ are shared by both platforms: they include no
window-system, browser, SDL or signal header and nothing of app/desktop/ or
app/browser/. Neither platform folder includes the other's files. And no file of app/ reaches
itself through its includes, counting a header and its source as one module.

Usage: app_layout_test.py SOURCE_ROOT
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
PLATFORM_HEADER = re.compile(r"(^|/)(SDL|X11/|wayland-|emscripten|GLFW/|xcb/|alsa/|pulse/)|"
                             r"^(signal\.h|csignal|poll\.h|sys/poll\.h|dlfcn\.h|pthread\.h|sys/syscall\.h)$")
PLATFORM_FOLDERS = ("app/desktop/", "app/linux/", "app/browser/")


def app_files(root):
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def folder_of(path):
    return next((f for f in PLATFORM_FOLDERS if path.startswith(f)), "shell")


def main():
    root = sys.argv[1]
    faults = []
    modules = {}  # "app/capture/screen_capture" -> the modules it includes
    for path in app_files(root):
        module = os.path.splitext(path)[0]
        uses = modules.setdefault(module, set())
        folder = folder_of(path)
        with open(os.path.join(root, path)) as f:
            for number, line in enumerate(f, 1):
                where = "%s:%d: %s" % (path, number, line.strip())
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                if folder == "shell" and PLATFORM_HEADER.search(header):
                    faults.append(where + "  (a platform header in the shared shell)")
                target = folder_of(header)
                # Linux's own code builds on the desktop's; until the desktop's
                # Linux parts sit behind an interface of their own, the
                # desktop folder reaches into app/linux/ as well.
                if target != "shell" and target != folder and {folder, target} != {"app/desktop/", "app/linux/"}:
                    faults.append(where + "  (%s code from %s)" % (target, "the shared shell" if folder == "shell"
                                                                    else folder))
                if header.startswith("app/") and os.path.splitext(header)[0] != module:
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
    print("PASS: %d modules of app/, no platform header in the shared shell, no include cycle" % len(modules))
    return 0


if __name__ == "__main__":
    sys.exit(main())
