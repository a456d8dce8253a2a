#!/usr/bin/env python3
"""Runs a Windows program to its end under Wine, in a Windows build
folder's own prefix (made first if it is not there yet, as the Wine
tests make it: tests/harness/wine.py), with a private HOME and no display,
and passes on its output and exit status. The Windows build's configure
step runs its check of raylib's fixes with this (CMAKE_CROSSCOMPILING_EMULATOR),
so that check and the Wine tests share one prefix.

Usage: run_in_prefix.py WINE_DIR PROGRAM.exe [ARGS...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness.wine import ensure_prefix, wine_base_env  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run_in_prefix.py WINE_DIR PROGRAM.exe [ARGS...]")
    wine_dir, argv = os.path.abspath(sys.argv[1]), sys.argv[2:]
    prefix = ensure_prefix(wine_dir)
    home = os.path.join(wine_dir, "run-home")
    os.makedirs(home, exist_ok=True)
    env = wine_base_env(prefix, home)
    ran = subprocess.run(["wine", *argv], env=env)
    # The prefix's server lingers a few seconds after its last program; a
    # session started meanwhile would find the prefix taken.
    subprocess.run(["wineserver", "--wait"], env=env, capture_output=True, timeout=60)
    return ran.returncode


if __name__ == "__main__":
    sys.exit(main())
