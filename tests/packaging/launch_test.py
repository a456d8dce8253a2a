#!/usr/bin/python3
"""Installs the build into a scratch prefix and starts the game the way the
desktop does, from the menu entry's Exec line with the games folder on PATH,
on X11 and natively on Wayland. On each, the window must appear with the
game's title and show the menu (not a black frame), and carry the class
that matches it to its menu entry, so that docks and task switchers show
its name and icon: the X11 WM_CLASS equal to the entry's StartupWMClass, the
Wayland app_id equal to the entry's id (its file name without .desktop).
On X11 the window also carries its own icon (_NET_WM_ICON) at several
sizes, each the same picture as the installed icon of that size.

Usage: launch_test.py BUILD
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import TestFailure, check  # noqa: E402

APP_ID = "io.github.orvanel.orvanel"


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def launch(s, prefix, entry):
    """Starts the Exec line on the session's fresh display and waits for the
    window to show the menu."""
    backend = s.backend
    # Field codes (%f, %u, ...) are replaced by nothing when no file is passed.
    command = [word for word in shlex.split(entry["Exec"]) if not re.fullmatch(r"%[a-zA-Z]", word)]
    s.start_display()
    extra = {"PATH": os.path.join(prefix, "games") + ":" + os.environ["PATH"]}
    if backend == "wayland":
        extra["WAYLAND_DEBUG"] = "client"  # the protocol log names the app_id
    s.start_game(None, argv=command, extra_env=extra)
    pic = s.wait_for(harness.is_menu, "the menu on " + backend)
    check(len(set(pic.data[i:i + 3] for i in range(0, len(pic.data), 3 * 97))) >= 8,
          "the window on %s shows almost no colours" % backend)


def net_wm_icons(s):
    """{size: [0xAARRGGBB, ...]} from the window's _NET_WM_ICON."""
    out = s.tool(["xprop", "-id", s.window, "-notype", "32c", "_NET_WM_ICON"]).stdout.decode()
    check("=" in out, "the window has no _NET_WM_ICON: %r" % out.strip())
    values = [int(v) for v in out.split("=", 1)[1].replace("\n", " ").split(",")]
    icons, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        check(width == height and i + 2 + width * height <= len(values), "a malformed _NET_WM_ICON")
        icons[width] = values[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return icons


def png_argb(path):
    """The pixels of a PNG as 0xAARRGGBB, top row first."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [raw[i + 3] << 24 | raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2] for i in range(0, len(raw), 4)]


def check_window_icons(s, prefix, entry):
    icons = net_wm_icons(s)
    print("X11 _NET_WM_ICON sizes %s" % sorted(icons))
    check(16 in icons and 32 in icons and 48 in icons, "the window's icon lacks a small size: %s" % sorted(icons))
    for size, pixels in sorted(icons.items()):
        installed = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                 entry["Icon"] + ".png")
        check(os.path.exists(installed), "no installed icon of %d pixels for the window's" % size)
        want = png_argb(installed)
        differ = sum(1 for a, b in zip(pixels, want) if a != b)
        check(len(want) == len(pixels) and differ == 0,
              "the window's %d-pixel icon differs from the installed one in %d pixels" % (size, differ))


def main():
    build = os.path.realpath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "usr")
        result = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if result.returncode != 0:
            print("FAIL: cmake --install failed:", result.stdout, result.stderr)
            return 1
        path = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        entry = desktop_entry(path)
        entry_id = os.path.basename(path)[:-len(".desktop")]

        for backend in ("x11", "wayland"):
            try:
                with harness.Session("launch", backend) as s:
                    launch(s, prefix, entry)
                    if backend == "x11":
                        out = s.tool(["xprop", "-id", s.window, "WM_CLASS"]).stdout.decode()
                        # WM_CLASS(STRING) = "instance", "class"
                        found = re.findall(r'"([^"]*)"', out)
                        print("X11 WM_CLASS %s, StartupWMClass %s" % (found, entry.get("StartupWMClass")))
                        check(found and found[-1] == entry.get("StartupWMClass"),
                              "WM_CLASS %s does not match StartupWMClass=%s" % (found, entry.get("StartupWMClass")))
                        check_window_icons(s, prefix, entry)
                    else:
                        ids = set(re.findall(r'set_app_id\("([^"]*)"\)', s.game_stderr()))
                        print("Wayland app_id %s, menu entry id %s" % (sorted(ids), entry_id))
                        check(ids == {entry_id}, "app_id %s is not the menu entry's id %s" % (sorted(ids), entry_id))
                    s.close_request()
                    status = s.wait_exit()
                    check(status == 0, "closing the window on %s: exit status %s" % (backend, status))
            except TestFailure as failure:
                failures.append("%s: %s" % (backend, failure))
    for f in failures:
        print("FAIL:", f)
    print("all checks passed" if not failures else "%d check(s) failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
