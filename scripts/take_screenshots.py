#!/usr/bin/python3
"""Retakes the screenshots in packaging/screenshots/ (the menu, and a level in
play, which the README also shows) with the game's own F12, from the game
built with a fixed seed under a private Xvfb, so they can be made again the
same way whenever the art changes:

    python3 scripts/take_screenshots.py [BUILD]      (or: make screenshots)

The seeded first board is known, so the same clicks always leave an ice, a
rock and a planet on it; the sun runs at its own pace until it comes down
beside the board's top right, and the pointer hovers the dust above the
planet.
"""
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness import NOWHERE, SCORE_BOX, Session, cell_centre, check, is_game, is_menu  # noqa: E402

OUT = os.path.join(ROOT, "packaging", "screenshots")
# Merges on the seeded first board that leave a planet, a rock and an ice.
BODY_CLICKS = [(3, 4), (0, 4), (0, 0)]
HOVERED = (2, 3)
# Sky beside the board's top right, which the sun fills some fifteen seconds
# into a run as it comes down behind the board.
SUN_REGION = (900, 60, 1060, 190)


def sunlit(pic):
    """Most of SUN_REGION warm with the sun."""
    x0, y0, x1, y1 = SUN_REGION
    warm = total = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            r, g, b = pic.pixel(x, y)
            warm += r > 200 and g > 100 and b < 120
            total += 1
    return warm > 0.6 * total


def save_screenshot(s, name):
    """F12, then the file the game wrote moved to OUT/name."""
    work = s.workdir()
    before = set(os.listdir(work))
    s.retry(lambda: s.key("F12"), lambda: set(os.listdir(work)) - before, "F12 saving a screenshot")
    made = (set(os.listdir(work)) - before).pop()
    shutil.move(os.path.join(work, made), os.path.join(OUT, name))
    print("take_screenshots: wrote %s" % os.path.join(OUT, name))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    game = os.path.join(build, "orvanel_fixed_seed")
    check(os.access(game, os.X_OK), "no %s: build first (make build)" % game)
    os.makedirs(OUT, exist_ok=True)
    with Session("screenshots") as s:
        s.start_display()
        s.start_game(game)
        s.wait_for(is_menu, "the menu")
        s.move(*NOWHERE)
        s.settle(1.0)
        save_screenshot(s, "menu.png")

        s.press_until("space", is_game, "a run to start")
        for cell in BODY_CLICKS:
            s.move(*cell_centre(*cell))
            s.settle()
            before = s.shot()
            s.retry(s.click, s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0), "the merge on %s" % (cell,))
        s.move(*cell_centre(*HOVERED))
        s.wait_for(sunlit, "the sun beside the board", timeout=90)
        save_screenshot(s, "play.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
