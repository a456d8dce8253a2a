"""What the browser's test groups share: the command line every group file
takes, opening the game in a page, and the steps of play on a page that
several groups take alike: a merge under the pointer or a finger, and where
the canvas and the page's buttons belong.

Each group file (page.py, window_and_touch.py, installed.py, update.py,
sound_and_capture.py) runs one group per CTest test, in headless Chromium
(or Firefox ESR, for the firefox_ groups):

    FILE.py GROUP --page DIR [--desktop-icons DIR]

The checks are the e2e tests' own (the same pictures, texts, cells and
colours, and play_a_run as a whole), through a BrowserSession instead of a
display, plus what only a page has.
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BAR  # noqa: E402
from harness import SCORE_BOX, TestFailure, cell_centre, check, is_menu, run_group  # noqa: E402
from e2e_common import INNER_CELLS, NOWHERE, cell_box  # noqa: E402


# The command line, filled in by main() before a group runs.
ARGS = argparse.Namespace()


PAGE_FILES = ["index.html", "orvanel.js", "orvanel.wasm", "service-worker.js", "manifest.webmanifest",
              "icon-192.png", "icon-512.png", "icon-maskable.png", "apple-touch-icon.png"]


def open_game(session):
    session.start_game()
    return session.wait_for(is_menu, "the menu", timeout=120)


def face_box(row, column, half=12):
    """A small box around a cell's face centre, inside its diamond."""
    x, y = cell_centre(row, column)
    return x - half, y - half // 2, x + half, y + half // 2


def merge_under_pointer(s, label):
    """Finds an inner cell that lifts under the mouse and merges when
    clicked, and checks that the click changed that cell and none two
    cells away: the pointer and the picture agree. Returns the cell."""
    merged = None
    for cell in INNER_CELLS[24:] + INNER_CELLS[:24]:  # from the middle
        s.move(*NOWHERE)
        s.settle()
        away = s.shot()
        s.move(*cell_centre(*cell))
        s.settle()
        over = s.shot()
        if over.region_diff(away, *cell_box(*cell)) <= 300:
            continue  # an empty cell: nothing to lift
        s.click()
        s.settle()
        after = s.shot()
        if after.region_diff(over, *SCORE_BOX) > 0:
            merged = cell
            break
    check(merged is not None, "%s: no inner cell both lifted under the mouse and merged" % label)
    check_merged_there(s, after, over, merged, label, away)
    print("%s: the click on cell %s merged there" % (label, merged))
    return merged


def check_merged_there(s, after, before, cell, label, idle):
    """The merge changed the clicked cell and none two cells away from it,
    which a click one cell off would have. An empty cell shows the sky,
    where the sun moves on its own: a cell that also changed with no input
    (from `idle`, an earlier picture, to `before`, or in the frames after
    `after`) is not counted."""
    row, column = cell
    check(after.region_diff(before, *face_box(row, column)) > 20,
          "%s: the click did not change cell %s" % (label, cell))
    untouched = [(r, c) for r, c in [(row - 2, column), (row + 2, column), (row, column - 2),
                                     (row, column + 2)] if 0 <= r < 9 and 0 <= c < 9]
    later = None
    for other in untouched:
        box = face_box(*other)
        if after.region_diff(before, *box) == 0:
            continue
        if later is None:
            s.settle()
            s.settle()
            later = s.shot()
        moving = idle.region_diff(before, *box) > 0 or later.region_diff(after, *box) > 0
        check(moving, "%s: a click on %s changed cell %s" % (label, cell, other))
        print("%s: cell %s changed by itself (the sun behind an empty cell)" % (label, other))


def largest_picture(width, height):
    """Where the canvas belongs in a landscape window: the largest 16:9
    box beside the two bars, centred."""
    w = min(width - 2 * BAR, height * 16 / 9)
    h = w * 9 / 16
    return (width - w) / 2, (height - h) / 2, w, h


def check_placed(canvas, want, label):
    got = (canvas["x"], canvas["y"], canvas["width"], canvas["height"])
    check(all(abs(a - b) <= 1 for a, b in zip(got, want)), "%s: the canvas covers %s, not %s" % (label, got, want))


def overlaps(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def check_buttons(s, names, label):
    """The named buttons show, finger-sized, inside the window and off the
    picture; the others do not show. Returns the page's elements."""
    found = s.elements()
    width, height = s.window_size
    for key, name in [("restart", "Restart"), ("menu", "Menu"), ("fullscreen", "Fullscreen")]:
        b = found[key]
        check(b["name"] == name, "%s: the %s button is named %r" % (label, key, b["name"]))
        if name not in names:
            check(not b["shown"], "%s: the %s button shows" % (label, name))
            continue
        check(b["shown"], "%s: no %s button" % (label, name))
        check(b["width"] >= 44 and b["height"] >= 44, "%s: the %s button is %gx%g" % (label, name, b["width"],
                                                                                      b["height"]))
        check(b["x"] >= 0 and b["y"] >= 0 and b["x"] + b["width"] <= width and b["y"] + b["height"] <= height,
              "%s: the %s button is outside the window: %s" % (label, name, b))
        check(not overlaps(b, found["canvas"]), "%s: the %s button covers the picture" % (label, name))
    return found


PHONE = (844, 390)  # CSS pixels, held sideways


def tap_until_merge(s, label):
    """Taps inner cells from the middle until one merges; checks the merge
    changed the tapped cell and none two cells away. Returns the cell."""
    for cell in INNER_CELLS[24:] + INNER_CELLS[:24]:
        idle = s.shot()
        s.settle()
        before = s.shot()
        s.click(*cell_centre(*cell))
        s.settle()
        after = s.shot()
        if after.region_diff(before, *SCORE_BOX) > 0:
            check_merged_there(s, after, before, cell, label, idle)
            print("%s: the tap on cell %s merged there" % (label, cell))
            return cell
    raise TestFailure("%s: no tap on an inner cell merged" % label)


def page_copy(s, names):
    """A folder of the page's files holding only `names`."""
    folder = os.path.join(s.base, "page")
    os.makedirs(folder)
    for name in names:
        shutil.copy(os.path.join(ARGS.page, name), folder)
    return folder


def main(groups):
    """Runs the group named on the command line, test_GROUP among `groups`
    (a group file's globals()); returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("group")
    parser.add_argument("--page", required=True, help="the folder make web fills")
    parser.add_argument("--desktop-icons", help="the desktop build's icons (packaging/icons)")
    vars(ARGS).update(vars(parser.parse_args()))
    return run_group(groups, ARGS.group)


def cursor_merge(s, label, alt_first=False):
    """On the play screen, with the pointer off the board: walks the
    keyboard's cursor over inner cells from the centre (the first arrow
    only shows it there) and presses Enter on each until one merges, which
    must be the cell the cursor showed on. With `alt_first`, Alt+Enter on
    each cell first, which must merge nothing. Returns the cell."""
    s.move(*NOWHERE)
    s.settle()
    s.key("Down")
    at = (4, 4)
    # Along row 4 to the right, then row 5 back to the left.
    path = [(4, c) for c in range(4, 8)] + [(5, c) for c in range(7, 0, -1)]
    for cell in path:
        while at != cell:
            step = "Right" if cell[1] > at[1] else "Left" if cell[1] < at[1] else "Down"
            s.key(step)
            at = (at[0] + (step == "Down"), at[1] + (step == "Right") - (step == "Left"))
        s.settle()
        before = s.shot()
        if alt_first:
            s.key("Alt_L", "Return")
            s.settle()
            check(s.shot().region_diff(before, *SCORE_BOX) == 0, "%s: Alt+Enter merged at %s" % (label, cell))
        s.key("Return")
        s.settle()
        after = s.shot()
        if after.region_diff(before, *SCORE_BOX) > 0:
            check(after.region_diff(before, *face_box(*cell)) > 20,
                  "%s: Enter merged, but not at the cursor's cell %s" % (label, cell))
            print("%s: Enter merged at the cursor, on %s" % (label, cell))
            return cell
    raise TestFailure("%s: Enter merged nowhere along the cursor's path" % label)


# The standard mapping's buttons, as the Gamepad API numbers them.
PAD_BUTTONS = {"A": 0, "B": 1, "X": 2, "Y": 3, "LB": 4, "RB": 5, "LT": 6, "RT": 7, "Back": 8, "Start": 9,
               "Up": 12, "Down": 13, "Left": 14, "Right": 15}


class PagePad:
    """The page's test gamepad (page_driver.js puts it in place of the
    browser's): buttons held across the game's frames, as a player's are."""

    def __init__(self, s):
        self.s = s

    def _call(self, expression):
        self.s.run("(window.orvanelProbe.pad.%s, true)" % expression)

    def connect(self):
        self._call("connect()")
        self.s.wait_frames(2)

    def disconnect(self):
        self._call("disconnect()")
        self.s.wait_frames(2)

    def press(self, name):
        self._call("button(%d, true)" % PAD_BUTTONS[name])
        self.s.wait_frames(3)
        self._call("button(%d, false)" % PAD_BUTTONS[name])
        self.s.wait_frames(3)

    def push(self, axis, value, frames=3):
        self._call("axis(%d, %g)" % (axis, value))
        self.s.wait_frames(frames)
        self._call("axis(%d, 0)" % axis)
        self.s.wait_frames(3)
