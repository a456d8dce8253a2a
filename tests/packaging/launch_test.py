#!/usr/bin/python3
"""Installs the build into a scratch prefix and starts the game the way the
desktop does, from the menu entry's Exec line with the games folder on PATH,
on X11 and natively on Wayland. On each, the window must appear with the
game's title and show the menu (not a black frame), and carry the class
that matches it to its menu entry, so that docks and task switchers show
its name and icon: the X11 WM_CLASS equal to the entry's StartupWMClass, the
Wayland app_id equal to the entry's id (its file name without .desktop).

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
