#!/usr/bin/env python3
"""Checks that a Windows executable stands on its own: every DLL it imports
is one that Windows ships (windows_dlls.txt beside this file), so a player
needs nothing else: no libstdc++-6.dll, libgcc_s_seh-1.dll,
libwinpthread-1.dll or SDL2.dll beside it. With --gui it must also be a
64-bit GUI program (no console window opens with it) whose header carries
no build time, as the release build links it.

Usage: check_imports.py [--gui] PROGRAM.exe
"""
import argparse
import os
import re
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"


def allowed_dlls():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_dlls.txt")
    with open(path) as f:
        return {line.strip().lower() for line in f if line.strip() and not line.startswith("#")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gui", action="store_true", help="also a 64-bit GUI program with no time in its header")
    parser.add_argument("program")
    args = parser.parse_args()
    dump = subprocess.run([OBJDUMP, "-p", args.program], capture_output=True, text=True)
    if dump.returncode != 0:
        sys.exit("check_imports: %s cannot read %s: %s" % (OBJDUMP, args.program, dump.stderr.strip()))
    text = dump.stdout
    imported = re.findall(r"^\s*DLL Name: (\S+)$", text, re.M)
    if not imported:
        sys.exit("check_imports: %s imports no DLL at all, which no Windows program does: is it one?"
                 % args.program)
    allowed = allowed_dlls()
    foreign = sorted(name for name in set(imported)
                     if name.lower() not in allowed and not name.lower().startswith("api-ms-win-"))
    problems = []
    if foreign:
        problems.append("imports DLLs that Windows does not ship: %s" % ", ".join(foreign))
    if args.gui:
        if not re.search(r"^Magic\s+020b\s", text, re.M):
            problems.append("is not a 64-bit (PE32+) program")
        if not re.search(r"^Subsystem\s+00000002\s", text, re.M):
            problems.append("is not a GUI program: Windows would open a console window with it")
        stamp = re.search(r"^Time/Date\s+(.*)$", text, re.M)
        if not stamp or "1970" not in stamp.group(1):
            problems.append("carries a build time in its header (%s): link it with -Wl,--no-insert-timestamp"
                            % (stamp.group(1) if stamp else "none found"))
    if problems:
        for problem in problems:
            print("check_imports: %s %s" % (args.program, problem), file=sys.stderr)
        return 1
    print("%s imports only Windows' own DLLs: %s" % (args.program, ", ".join(sorted(set(imported), key=str.lower))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
