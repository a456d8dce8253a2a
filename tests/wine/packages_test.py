#!/usr/bin/env python3
"""The Windows release is the same bytes for the same game: the installer
and the zip built twice more from the executable, each time in another
folder at another time, equal each other and the ones `make
windows-package` wrote. The zip holds the game and its licence under
their names, stamped with the release's date, and the README names both
as this release's.

Usage: packages_test.py SOURCE_ROOT ORVANEL.EXE ORVANEL.ICO VERSION DATE SETUP.EXE ZIP
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    root, exe, ico, version, date, setup, archive = sys.argv[1:8]
    for path in (exe, ico, setup, archive):
        if not os.path.exists(path):
            print("FAIL: no %s: run make windows-package" % path)
            return 1
    names = ["orvanel-%s-setup.exe" % version, "orvanel-%s-windows.zip" % version]
    builds = []
    for attempt, zone in enumerate(["UTC", "Pacific/Kiritimati"]):
        out = tempfile.mkdtemp(prefix="orvanel-windows-package-%d-" % attempt)
        env = dict(os.environ, TZ=zone)
        made = subprocess.run(["bash", os.path.join(root, "packaging", "windows", "make_package.sh"), exe, ico, out,
                               version, date], env=env, capture_output=True, timeout=120)
        if made.returncode != 0:
            print("FAIL: make_package.sh failed: %s" % made.stderr.decode(errors="replace"))
            return 1
        builds.append([digest(os.path.join(out, name)) for name in names])
    builds.append([digest(setup), digest(archive)])
    faults = []
    for i, name in enumerate(names):
        seen = {build[i] for build in builds}
        print("%s: %s" % (name, ", ".join(build[i][:16] for build in builds)))
        if len(seen) != 1:
            faults.append("%s differs between builds of the same executable" % name)
    with open(setup, "rb") as f:
        if f.read(2) != b"MZ":
            faults.append("the installer is no Windows program")
    with zipfile.ZipFile(archive) as z:
        entries = [(info.filename, info.date_time[:3]) for info in z.infolist()]
        stamp = tuple(int(part) for part in date.split("-"))
        if entries != [("orvanel.exe", stamp), ("LICENSE.txt", stamp)]:
            faults.append("the zip holds %s, not the game and its licence stamped %s" % (entries, date))
        with open(exe, "rb") as f:
            if z.read("orvanel.exe") != f.read():
                faults.append("the zip's orvanel.exe is not the one built")
    with open(os.path.join(root, "README.md")) as f:
        readme = f.read()
    for name in names:
        if name not in readme:
            faults.append("README.md's Play on Windows does not name %s" % name)
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("PASS: the installer and the zip are the same bytes three times over")
    return 0


if __name__ == "__main__":
    sys.exit(main())
