#!/usr/bin/python3
"""Plays a short session of the sanitizer-built game and fails on any report.

Every screen and every key the game knows is visited once: start with SPACE,
clicks on and off the board, R, G held, F4 both ways, ESCAPE back to the
menu, then ESCAPE on the menu quits. The exit status must be 0 and stderr
must hold no AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer
report. A second run ends with the window manager's close request instead.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness  # noqa: E402


def play(game):
    game.press("space")
    time.sleep(0.3)
    # On the board (around its middle at 640, 680 in window pixels), near its
    # edges, and far off it.
    for x, y in [(640, 680), (576, 648), (704, 648), (640, 616), (10, 10), (1270, 710), (300, 400)]:
        game.click(x, y)
    game.press("r")
    game.xdo("keydown", "g")
    time.sleep(0.5)
    game.xdo("keyup", "g")
    game.press("F4")
    time.sleep(0.2)
    game.press("F4")
    time.sleep(0.2)


def check(name, game, status, failures):
    reports = xharness.sanitizer_lines(game.stderr_text())
    if status != 0:
        failures.append(f"{name}: exit status {status}")
    if reports:
        failures.append(f"{name}: sanitizer report:\n" + game.stderr_text()[-6000:])


def main():
    exe, suppressions = sys.argv[1], sys.argv[2]
    env = xharness.sanitizer_env(suppressions, exe)
    failures = []
    with xharness.Xvfb() as xvfb, tempfile.TemporaryDirectory() as cwd:
        game = xharness.Game(xvfb, exe, env, cwd)
        game.wait_window()
        play(game)
        game.press("Escape")  # back to the menu
        time.sleep(0.3)
        game.press("Escape")  # quits from the menu
        check("escape from the menu", game, game.wait(), failures)

        game = xharness.Game(xvfb, exe, env, cwd)
        game.wait_window()
        play(game)
        game.close_request()
        check("close request during play", game, game.wait(), failures)
    for f in failures:
        print("FAIL", f)
    print(f"{2 - len(failures)} passed, {len(failures)} failed" if len(failures) <= 2 else "failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
