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
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402


def play(s):
    s.key("space")
    time.sleep(0.3)
    # On the board (around its middle at 640, 680 in window pixels), near its
    # edges, and far off it.
    for x, y in [(640, 680), (576, 648), (704, 648), (640, 616), (10, 10), (1270, 710), (300, 400)]:
        s.click(x, y)
    s.key("r")
    s.hold("g", 0.5)
    for _ in range(2):
        s.key("F4")
        time.sleep(0.2)


def check(name, s, status, failures):
    reports = harness.sanitizer_lines(s.game_stderr())
    if status != 0:
        failures.append(f"{name}: exit status {status}")
    if reports:
        failures.append(f"{name}: sanitizer report:\n" + s.game_stderr()[-6000:])


def main():
    exe, suppressions = sys.argv[1], sys.argv[2]
    env = harness.sanitizer_env(suppressions, exe)
    failures = []
    with harness.Session("smoke") as s:
        s.start_display()
        s.start_game(exe, extra_env=env)
        play(s)
        s.key("Escape")  # back to the menu
        time.sleep(0.3)
        s.key("Escape")  # quits from the menu
        check("escape from the menu", s, s.game.wait(60), failures)

        s.start_game(exe, extra_env=env)
        play(s)
        s.close_request()
        check("close request during play", s, s.game.wait(60), failures)
    for f in failures:
        print("FAIL", f)
    print(f"{2 - len(failures)} passed, {len(failures)} failed" if len(failures) <= 2 else "failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
