#!/usr/bin/python3
"""The browser build in headless Chromium; one group per CTest test.

Usage: web_tests.py GROUP --page DIR [--desktop-icons DIR]

The checks are the e2e tests' own (the same pictures, texts, cells and
colours, and play_a_run as a whole), through a BrowserSession instead of a
display, plus what only a page has: its size, title, keys, sound and
downloads, and installing it, playing it offline and updating it.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from browser_session import BAR, BrowserSession  # noqa: E402
from harness import (GAME_TEXTS, HEIGHT, LOST_TITLE_BOX, MENU_TEXTS, SCORE_BOX, TITLE, WIDTH,  # noqa: E402
                     TestFailure, cell_centre, changed_beyond_sun, check, column_ratio, is_game, is_menu,
                     run_group, sun_box, texts_present)
from e2e_common import (INNER_CELLS, NOWHERE, back_to_menu, cell_box, gif_frames, play_a_run,  # noqa: E402
                       png_size, reach_loss, start_run)

ARGS = None
PAGE_FILES = ["index.html", "orvanel.js", "orvanel.wasm", "service-worker.js", "manifest.webmanifest",
              "icon-192.png", "icon-512.png", "icon-maskable.png", "apple-touch-icon.png"]
PASSES_PI = 4 * 3.1415  # the grid shader's divisor


def open_game(session):
    session.start_game()
    return session.wait_for(is_menu, "the menu", timeout=120)


def row_ratio(pic, x0, y0, x1, y1):
    """Brightness of window rows y = 3 mod 4 over that of the rows just above
    them: the grid's rows, as column_ratio measures its columns."""
    grid = off = 0
    for y in range(y0 - y0 % 4 + 3, y1, 4):
        line = pic.data[y * pic.width * 3:(y + 1) * pic.width * 3]
        above = pic.data[(y - 1) * pic.width * 3:y * pic.width * 3]
        for x in range(x0, x1):
            if x % 4 == 0:
                continue  # grid columns darken both rows alike
            grid += sum(line[x * 3:x * 3 + 3])
            off += sum(above[x * 3:x * 3 + 3])
    return grid / off if off else 0.0


def grid_formula_mismatches(plain, grid):
    """Checks the grid picture against the effect's formula wherever the
    plain picture is one flat colour c for two pixels around: 13c / 12.566
    off the grid, 12c / 12.566 on its columns x = 0 mod 4 and rows y = 3
    mod 4, as the desktop's shader test demands. Returns (flat pixels
    checked, mismatches, first few)."""
    checked = bad = 0
    examples = []
    w = plain.width
    for y in range(2, plain.height - 2):
        rows = [plain.data[(y + dy) * w * 3:(y + dy + 1) * w * 3] for dy in (-2, -1, 0, 1, 2)]
        for x in range(2, w - 2):
            c = rows[2][x * 3:x * 3 + 3]
            if any(r[(x + dx) * 3:(x + dx) * 3 + 3] != c for r in rows for dx in (-2, -1, 0, 1, 2)):
                continue
            checked += 1
            on_grid = x % 4 == 0 or y % 4 == 3
            want = [min(255, round((12 if on_grid else 13) * v / PASSES_PI)) for v in c]
            got = grid.pixel(x, y)
            if any(abs(g - v) > 1 for g, v in zip(got, want)):
                bad += 1
                if len(examples) < 5:
                    examples.append(((x, y), tuple(c), got, tuple(want)))
    return checked, bad, examples


def face_box(row, column, half=12):
    """A small box around a cell's face centre, inside its diamond."""
    x, y = cell_centre(row, column)
    return x - half, y - half // 2, x + half, y + half // 2


# -- groups -------------------------------------------------------------------
def test_page():
    """What the page is: its files and their size, its title, what it asks
    of the network, its keys, and its answer to a browser without WebGL 2."""
    names = sorted(os.listdir(ARGS.page))
    check(names == sorted(PAGE_FILES), "the page's folder holds %s, not just %s" % (names, PAGE_FILES))
    sizes = {}
    for name in PAGE_FILES:
        with open(os.path.join(ARGS.page, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    total = sum(s for s, _ in sizes.values())
    total_gz = sum(g for _, g in sizes.values())
    for name, (size, gz) in sizes.items():
        print("%-20s %8d bytes, %8d gzipped" % (name, size, gz))
    print("%-20s %8d bytes, %8d gzipped" % ("together", total, total_gz))
    check(total <= 1_500_000, "the page's files take %d bytes, more than 1.5 MB" % total)
    check(total_gz <= 1_000_000, "the page's files take %d bytes gzipped, more than 1 MB" % total_gz)

    with BrowserSession("page", ARGS.page) as s:
        print("browser:", s.start_browser())
        open_game(s)
        probe = s.probe()
        print("first frame %.0f ms after the page was asked for" % probe["firstFrameAt"])
        page = s.page()
        check(page["title"] == TITLE, "document.title is %r" % page["title"])
        check(page["message"] == "", "the page still says %r with the game running" % page["message"])

        # The game's keys are kept from the browser; other keys are not.
        pressed = ["Space", "KeyR", "KeyG", "F4", "F12", "KeyA"]
        for key in pressed:
            s.game.call("keyDown", key=key)
            s.game.call("keyUp", key=key)
        s.game.call("keyDown", key="ControlLeft")
        s.game.call("keyDown", key="F12")
        s.game.call("keyUp", key="F12")
        s.game.call("keyUp", key="ControlLeft")
        s.settle()
        downs = [(k["code"], k["prevented"]) for k in s.probe()["keys"] if k["type"] == "keydown"]
        expected = [(k, k != "KeyA") for k in pressed] + [("ControlLeft", False), ("F12", True)]
        check(downs == expected, "keys kept from the browser (code, kept): %s, want %s" % (downs, expected))
        check(s.page()["scrollY"] == 0, "the page scrolled")
        s.check_clean_log()

        # Without WebGL 2: a plain message instead of a black canvas, and
        # the game is not even loaded.
        requested = len(s.log()["requests"])
        s.open_page(no_webgl2=True)
        page = s.page()
        print("without WebGL 2 the page says: %s" % page["message"])
        check("WebGL 2" in page["message"], "no message without WebGL 2: %r" % page["message"])
        check(page["canvas"]["display"] == "none", "the canvas is still shown without WebGL 2")
        loaded = [u for u in s.log()["requests"][requested:] if u.endswith(("orvanel.js", "orvanel.wasm"))]
        check(not loaded, "the game was loaded without WebGL 2: %s" % loaded)

        # JavaScript off: the page's words instead, readable in the middle.
        s.open_page(no_script=True)
        found = s.elements()
        text = found["p"]
        width, height = s.window_size
        print("with JavaScript off the page says %r in %s, at %s" % (text["text"], text["color"],
                                                                    (text["x"], text["y"], text["width"],
                                                                     text["height"])))
        check(text["shown"] and "JavaScript" in text["text"], "no message with JavaScript off: %s" % text)
        check(text["color"] not in ("rgb(0, 0, 0)", "rgba(0, 0, 0, 0)") and text["color"] != text["background"],
              "the message is %s on %s" % (text["color"], text["background"]))
        check(s.run("(() => { const r = document.createRange(); r.selectNodeContents(document.querySelector("
                    "'noscript p')); const b = r.getBoundingClientRect(); return b.left >= 0 && b.right <= "
                    "innerWidth && b.top >= 0 && b.bottom <= innerHeight && Math.abs((b.left + b.right) / 2 - "
                    "innerWidth / 2) < 2 && Math.abs((b.top + b.bottom) / 2 - innerHeight / 2) < 2; })()"),
              "the message is not whole and centred in the window")
        check(not found["message"]["shown"], "with JavaScript off the page says %r" % found["message"]["text"])
        for name in ["restart", "menu", "fullscreen"]:
            check(not found[name]["shown"], "with JavaScript off the %s button shows" % name)


def test_menu_and_grid():
    """The menu as on the desktop, and the grid effect's numbers."""
    with BrowserSession("menu", ARGS.page) as s:
        pic = open_game(s)
        for box in [(0, 0, 1280, 250), (720, 250, 1280, 720), (0, 460, 720, 720)]:
            check(not pic.is_black(*box), "menu picture missing in %s" % (box,))
        check(not texts_present(pic, MENU_TEXTS), "menu texts")

        region = (0, 0, 1280, 250)
        cols, rows = column_ratio(pic, *region), row_ratio(pic, *region)
        print("grid/off brightness with the effect on: columns %.3f, rows %.3f" % (cols, rows))
        check(cols < 0.96 and rows < 0.96, "no grid lines at start-up: columns %.3f, rows %.3f" % (cols, rows))
        plain = s.press_until("F4", lambda p: column_ratio(p, *region) > 0.99, "plain picture after F4")
        check(row_ratio(plain, *region) > 0.99, "grid rows left after F4: %.3f" % row_ratio(plain, *region))
        check(not texts_present(plain, MENU_TEXTS), "menu texts with the effect off")

        checked, bad, examples = grid_formula_mismatches(plain, pic)
        print("grid formula: %d flat pixels checked, %d off by more than 1" % (checked, bad))
        check(checked > 100000, "only %d flat pixels on the menu to check" % checked)
        check(bad == 0, "the grid effect's numbers differ: (pixel, colour, got, want) %s" % examples)

        # The choice holds across screens, as on the desktop.
        pic = start_run(s)
        board = (144, 40, 1136, 500)
        check(column_ratio(pic, *board) > 0.99, "grid lines on the board after F4 on the menu")
        pic = s.press_until("F4", lambda p: column_ratio(p, *board) < 0.96, "grid lines after F4 in play")
        check(row_ratio(pic, *board) < 0.96, "no grid rows on the board after F4 in play")
        check(not texts_present(pic, GAME_TEXTS), "game texts with the effect on")
        pic = back_to_menu(s, "the menu")
        check(column_ratio(pic, *region) < 0.96, "the grid effect did not stay on after returning to the menu")
        s.check_clean_log()


def test_play():
    """A whole run, as on the desktop; then ESCAPE on the menu, which in a
    page does nothing."""
    with BrowserSession("play", ARGS.page) as s:
        open_game(s)
        play_a_run(s)
        # A page cannot close its tab: the game goes on, on the menu.
        s.key("Escape")
        frames = s.frames()
        s.settle()
        check(s.frames() > frames, "the game stopped after ESCAPE on the menu")
        check(is_menu(s.shot()), "ESCAPE on the menu left the menu")
        # A click that comes and goes between two frames still starts a run.
        s.game.call("mouseDown")
        s.game.call("mouseUp")
        s.settle()
        check(is_game(s.shot()), "a click quicker than a frame did not start a run")
        s.check_clean_log()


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


def layout_key(s, kind, key, code):
    """A key of a layout without Latin letters going down or up: `key` is
    the letter it types, `code` its place. No legacy key code comes with
    it, so the page has only `key` and `code` to go by."""
    params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": 0, "nativeVirtualKeyCode": 0}
    if kind == "keyDown":
        params["text"] = key
    s.game.call("cdp", method="Input.dispatchKeyEvent", params=params)


def layout_tap(s, key, code):
    layout_key(s, "keyDown", key, code)
    s._hold()
    layout_key(s, "keyUp", key, code)
    s.wait_frames(2)


def test_layouts():
    """On a Russian layout, which gives no key a Latin letter, the key in
    G's US place (typing п) held races the sun, and the one in R's (typing
    к) restarts the run, as on the desktop."""
    with BrowserSession("layouts", ARGS.page) as s:
        open_game(s)
        fresh = start_run(s)
        tap_until_merge(s, "layouts")
        s.wait_for(lambda p: sun_box(p) is not None, "the sun in the sky", timeout=120)
        # The clock starts before the capture, so the sun's reach is never short.
        started = time.time()
        before = s.shot()
        box = sun_box(before)
        layout_key(s, "keyDown", "п", "KeyG")
        try:
            s.wait_for(lambda p: changed_beyond_sun(before, p, box, time.time() - started) > 5000,
                       "the sun to race with п (KeyG) held", timeout=30)
        finally:
            layout_key(s, "keyUp", "п", "KeyG")
        s.retry(lambda: layout_tap(s, "к", "KeyR"), s.showing(lambda p: not p.region_diff(fresh, *SCORE_BOX)),
                "к (KeyR) restarting the run at score 0")
        landed = [(k["type"], k["code"]) for k in s.probe()["keys"]]
        check(("keydown", "KeyR") in landed and ("keydown", "KeyG") in landed, "the keys the page saw: %s" % landed)
        print("layouts: п held raced the sun, к restarted the run")
        s.check_clean_log()


def test_scaled():
    """Browser windows larger and smaller than the game: the canvas fills
    them beside the bars with its aspect kept and its pixels sharp, and
    hover and clicks land on the cell under the mouse."""
    with BrowserSession("scaled", ARGS.page) as s:
        native = open_game(s)
        native_colours = set(native.data[i:i + 3] for i in range(0, len(native.data), 3))
        check_placed(s.canvas_rect(), (BAR, 0, WIDTH, HEIGHT), "%dx%d" % s.window_size)
        # A mouse has keys beside it: only Fullscreen shows.
        check_buttons(s, ["Fullscreen"], "a desktop window")
        start_run(s)
        for width, height in [(1920, 1080), (960, 540), (1000, 700)]:
            back_to_menu(s, "the menu")
            s.resize(width, height)
            canvas = s.canvas_rect()
            check_placed(canvas, largest_picture(width, height), "%dx%d" % (width, height))
            check(canvas["rendering"] == "pixelated", "the canvas is drawn %s" % canvas["rendering"])
            if width == 1000:
                continue  # the fullscreen group clicks here
            shown = s.shot(scale_to_game=False)
            check((shown.width, shown.height) == (round(canvas["width"]), round(canvas["height"])),
                  "page shot is %dx%d" % (shown.width, shown.height))
            foreign = set(shown.data[i:i + 3] for i in range(0, len(shown.data), 3)) - native_colours
            print("%dx%d: %d colours on the page that the game did not draw" % (width, height, len(foreign)))
            check(len(foreign) < 10, "the scaled canvas is smoothed: %d new colours" % len(foreign))

            start_run(s)
            merge_under_pointer(s, "%dx%d" % (width, height))
        s.check_clean_log()


def test_fullscreen():
    """The Fullscreen button in a 1000 x 700 window: the stage, not the
    canvas, goes fullscreen; the picture stays 16:9 and a click still lands
    on the cell under it; the button leaves fullscreen again."""
    with BrowserSession("fullscreen", ARGS.page) as s:
        s.open_page(1000, 700)
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu", timeout=120)
        check_buttons(s, ["Fullscreen"], "1000x700")
        s.press_button("Fullscreen")
        found = s.elements()
        check(found["fullscreenElement"] == "stage", "fullscreen holds %r, not the stage"
              % found["fullscreenElement"])
        check(found["fullscreen"]["pressed"] == "true", "the Fullscreen button does not show it is on")
        s.canvas = None
        width, height = found["viewport"]["width"], found["viewport"]["height"]
        print("fullscreen: the stage fills %dx%d, the canvas covers %s" % (width, height, s.canvas_rect()))
        check_placed(s.canvas_rect(), largest_picture(width, height), "fullscreen at %dx%d" % (width, height))
        check_buttons(s, ["Fullscreen"], "fullscreen")
        start_run(s, "click")
        merge_under_pointer(s, "fullscreen")
        s.press_button("Fullscreen")
        check(s.elements()["fullscreenElement"] is None, "the Fullscreen button did not leave fullscreen")
        s.check_clean_log()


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


def test_touch():
    """A phone, touch only, held sideways and then upright: a tap starts a
    run and merges the cell under it, Restart and Menu do what R and ESCAPE
    do, a loss and a tap lead back to the menu; upright, a hint to turn the
    phone and the buttons still work. No touch scrolls, zooms or selects;
    no menu opens over the canvas."""
    with BrowserSession("touch", ARGS.page, touch=True) as s:
        s.open_page(*PHONE)
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu", timeout=120)
        found = check_buttons(s, ["Restart", "Menu", "Fullscreen"], "phone sideways")
        check_placed(found["canvas"], largest_picture(*PHONE), "phone sideways")
        check(not found["turn"]["shown"], "the hint to turn the phone shows with the phone sideways")

        first = start_run(s, "click")
        merged = tap_until_merge(s, "phone sideways")
        scored = s.shot()
        # Restart: a new board at level 1, score 0, on the same screen.
        restarted = s.press_until("r", lambda p: is_game(p) and p.region_diff(scored, *SCORE_BOX) > 0,
                                  "Restart to reset the score")
        check(restarted.region_diff(first, *SCORE_BOX) == 0, "after Restart the score is not a new run's")
        check(restarted.region_diff(scored, 144, 40, 1136, 500) > 2000, "Restart rolled no new board")
        print("Restart after the merge on %s: a new run" % (merged,))
        back_to_menu(s, "the menu after Menu in play")

        # Touches on the bars and the canvas are the page's; so is the menu
        # of a long press or a right click.
        s.run("window.orvanelProbe.cancels.length = 0")
        s.tap_page(8, 20)  # the bar, above the buttons
        s.tap_page(PHONE[0] / 2, PHONE[1] / 2)  # the canvas
        s.game.call("rightClick", x=PHONE[0] / 2, y=PHONE[1] / 2)
        cancels = s.probe_cancels()
        loose = [c for c in cancels if not c["prevented"]]
        print("touches and menus the page cancelled: %d, let through: %s" % (len(cancels), loose))
        check(any(c["type"] == "contextmenu" for c in cancels), "no context menu event seen")
        check(any(c["type"] == "touchstart" and c["target"] == "stage" for c in cancels), "no touch seen on the bar")
        check(not loose, "touches or menus the page let through: %s" % loose)
        check(s.elements()["viewport"]["scale"] == 1, "the page zoomed")
        s.wait_for(is_game, "the run the tap on the canvas started")

        lost = reach_loss(s)
        check(lost.count_colour((230, 41, 55), *LOST_TITLE_BOX) > 500, "loss message too small")
        s.retry(lambda: s.click(*NOWHERE), s.showing(is_menu), "a tap on the loss screen to the menu")

        # Upright: the picture across the top, the buttons below it, and
        # the hint.
        s.resize(PHONE[1], PHONE[0])
        found = check_buttons(s, ["Restart", "Menu", "Fullscreen"], "phone upright")
        canvas = found["canvas"]
        check_placed(canvas, (canvas["x"], canvas["y"], PHONE[1], PHONE[1] * 9 / 16), "phone upright")
        for name in ["restart", "menu", "fullscreen"]:
            check(found[name]["y"] >= canvas["y"] + canvas["height"], "upright, %s is not below the picture" % name)
        hint = found["turn"]
        print("upright: canvas %s, hint %r at y %d" % ((canvas["width"], canvas["height"]), hint["text"], hint["y"]))
        check(hint["shown"] and "Turn your phone" in hint["text"], "no hint to turn the phone: %s" % hint)
        check(hint["y"] >= found["menu"]["y"] + found["menu"]["height"] and hint["y"] + hint["height"] <= PHONE[0],
              "the hint is not below the buttons, in view: %s" % hint)
        start_run(s, "click")
        tap_until_merge(s, "phone upright")
        scored = s.shot()
        s.press_until("r", lambda p: is_game(p) and p.region_diff(scored, *SCORE_BOX) > 0, "Restart, upright")
        back_to_menu(s, "the menu after Menu, upright")
        s.check_clean_log()


def test_lost_context():
    """The browser takes WebGL away (WEBGL_lose_context, as a phone does to
    a page in the background): the page says so in plain words and offers
    Reload, which brings the menu back."""
    with BrowserSession("lost_context", ARGS.page) as s:
        open_game(s)
        start_run(s)
        s.run("document.getElementById('canvas').getContext('webgl2')"
              ".getExtension('WEBGL_lose_context').loseContext(), true")
        found = s.wait_until(lambda: s.elements() if s.elements()["action"]["shown"] else None, "Reload")
        print("lost context: the page says %r, button %r" % (found["message"]["text"], found["action"]["text"]))
        check(found["message"]["shown"] and "took the graphics away" in found["message"]["text"],
              "no word of the lost picture: %s" % found["message"])
        check(found["action"]["shown"] and found["action"]["text"] == "Reload", "no Reload button: %s"
              % found["action"])
        check(found["action"]["width"] >= 44 and found["action"]["height"] >= 44, "Reload is too small to tap")
        check(s.run("window.orvanelProbe.lostPrevented") is True, "the lost event was not cancelled")
        s.press_button_text("Reload")
        s.canvas = None

        def reloaded():
            try:
                message = s.elements().get("message")
            except TestFailure:
                return False  # between the two documents
            return message is not None and "took the graphics away" not in message["text"]
        s.wait_until(reloaded, "the page to reload")
        s.wait_for(is_menu, "the menu after Reload", timeout=120)
        check(s.elements()["message"]["text"] == "", "the page still has words over the menu after Reload")
        s.check_clean_log()


def page_copy(s, names):
    """A folder of the page's files holding only `names`."""
    folder = os.path.join(s.base, "page")
    os.makedirs(folder)
    for name in names:
        shutil.copy(os.path.join(ARGS.page, name), folder)
    return folder


def test_loading():
    """At 2 Mbit/s the bar follows the module's bytes, then the compile,
    and the game starts; without orvanel.wasm the page says it could not
    download the game and Retry loads it once it is there."""
    with BrowserSession("loading", ARGS.page) as s:
        size = os.path.getsize(os.path.join(ARGS.page, "orvanel.wasm"))
        s.open_page(throttle=250_000)
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu", timeout=120)
        shown = s.run("window.orvanelProbe.progress")
        values = [v for hidden, v in shown if not hidden and v is not None]
        print("%d-byte module at 2 Mbit/s: the bar showed %d values from %.2f to %.2f, then %s"
              % (size, len(values), values[0], values[-1], "hidden" if shown[-1][0] else "shown"))
        check(values == sorted(values), "the bar went backwards: %s" % values)
        check(len([v for v in values if 0 < v < 0.9]) >= 20, "the bar barely moved while downloading: %s" % values)
        # The last tenth is the compile, and the game starts in the same task.
        check(values[-1] == 0.9, "the bar did not reach the compile: %s" % values[-5:])
        check(shown[-1] == [True, 1], "the bar did not end full and hidden: %s" % shown[-1])
        s.check_clean_log()

        # Without the module: words and Retry, and no runtime's message.
        s.serve(page_copy(s, ["index.html", "orvanel.js"]))
        s.open_page()
        found = s.wait_until(lambda: s.elements() if s.elements()["action"]["shown"] else None, "Retry")
        text = found["message"]["text"]
        print("without orvanel.wasm the page says: %s" % text)
        check("could not be downloaded" in text and "404" in text, "no plain words for the failed download")
        check(not any(w in text for w in ("RuntimeError", "Aborted", "ASSERTIONS")),
              "the runtime's message shows: %s" % text)
        check(found["action"]["text"] == "Retry", "no Retry button: %s" % found["action"])
        check(not found["progress"]["shown"], "the bar still shows after the failure")
        shutil.copy(os.path.join(ARGS.page, "orvanel.wasm"), s.page_dir)
        s.press_button_text("Retry")
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu after Retry", timeout=120)


# -- the installed page, offline and updated -----------------------------------
# Most hosts serve a game from a folder of their own: the page's manifest and
# worker must work there, not only at the host's root.
GAME_FOLDER = "/games/orvanel/"
WORKER = "service-worker.js"

# The page's service worker, as the page sees it.
WORKER_STATE = """navigator.serviceWorker.getRegistration().then((r) => r ? {
  active: r.active && r.active.state, waiting: r.waiting && r.waiting.state,
  installing: r.installing && r.installing.state, controlled: !!navigator.serviceWorker.controller } : null)"""

# Everything in the page's Cache Storage: {cache name: {URL: SHA-256}}.
STORAGE = """(async () => {
  const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, "0")).join("");
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    kept[name] = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      kept[name][request.url] = hex(await crypto.subtle.digest("SHA-256", bytes));
    }
  }
  return kept;
})()"""


def site_with_page(s, page=None):
    """A host's folder holding a copy of the page (or of `page`) in
    GAME_FOLDER; returns the host's folder and the page's."""
    site = os.path.join(s.base, "site")
    folder = os.path.join(site, *GAME_FOLDER.strip("/").split("/"))
    shutil.copytree(page or ARGS.page, folder)
    return site, folder


def open_menu(s, path=GAME_FOLDER, url=None):
    s.open_page(path=path, url=url)
    s.wait_frames(1, timeout=120)
    return s.wait_for(is_menu, "the menu", timeout=120)


def wait_for_worker(s, what="the service worker to keep the game"):
    """Waits until the page's worker is the active one: it activates only
    once it has kept every file."""
    return s.wait_until(lambda: (s.run(WORKER_STATE) or {}).get("active") == "activated", what)


def build_of(folder):
    with open(os.path.join(folder, WORKER)) as f:
        return re.search(r'^const BUILD = "([0-9a-f]+)";', f.read(), re.M).group(1)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_kept(s, folder, label):
    """Cache Storage holds one copy of the game: every file of `folder` but
    the worker, byte for byte, in one cache named for its build."""
    kept = s.run(STORAGE)
    check(len(kept) == 1, "%s: Cache Storage holds %d caches: %s" % (label, len(kept), sorted(kept)))
    name, files = next(iter(kept.items()))
    base = s.url + GAME_FOLDER
    want = {base + n: sha256_of(os.path.join(folder, n)) for n in os.listdir(folder) if n != WORKER}
    wrong = sorted(u.replace(base, "") for u in set(want) | set(files) if want.get(u) != files.get(u))
    print("%s: Cache Storage holds %r with %d files" % (label, name, len(files)))
    check(not wrong, "%s: the kept copy differs from %s in %s" % (label, folder, wrong))
    check(name.endswith(" " + build_of(folder)), "%s: the cache %r is not named for build %s"
          % (label, name, build_of(folder)))


def game_requests(s):
    """The server's log, in order, with GAME_FOLDER taken off the paths."""
    return [(m, p[len(GAME_FOLDER):] if p.startswith(GAME_FOLDER) else p, code) for m, p, code in s.server.requests]


def test_offline():
    """The first visit fetches the page, its script and its module once
    each, and the worker only after them, which then keeps every file; with
    the server gone altogether, a reload shows the menu and a click starts a
    run."""
    with BrowserSession("offline", ARGS.page) as s:
        site, folder = site_with_page(s)
        s.serve(site)
        open_menu(s)
        wait_for_worker(s)
        log = game_requests(s)
        print("the first visit asked the server for: %s" % ", ".join("%s %s %d" % r for r in log))
        paths = [p for m, p, _ in log if m == "GET"]
        for name in ["", "orvanel.js", "orvanel.wasm"]:
            check(paths.count(name) == 1, "the first visit fetched %r %d times" % (name or "the page",
                                                                                paths.count(name)))
        check(paths.count("index.html") == 0, "the page was fetched again, as index.html")
        check(paths.index(WORKER) > paths.index("orvanel.wasm"),
              "the worker was fetched before the game's module: the first visit waited for it")
        check_kept(s, folder, "after the first visit")

        s.stop_server()
        s.reload()
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu with the server gone", timeout=120)
        check(s.page()["message"] == "", "offline, the page says %r" % s.page()["message"])
        start_run(s, "click")
        print("with the server gone, the reloaded page plays")


def rgba(path, scale=1):
    """A PNG's pixels as RGBA bytes, each repeated `scale` times across and down."""
    resize = ["-filter", "point", "-resize", "%d%%" % (100 * scale)] if scale != 1 else []
    return subprocess.run(["convert", path] + resize + ["-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def art_scale(pixels, size, art):
    """The whole scale at which the 64-pixel `art` (RGBA) sits in the middle
    of an opaque black icon of `size` (RGBA pixels): where the art is
    opaque its colours, where it is clear black. None if at no scale."""
    for scale in range(size // 64, 0, -1):
        at = (size - 64 * scale) // 2
        fits = True
        for y in range(0, 64 * scale, scale):
            for x in range(0, 64 * scale, scale):
                a = ((y // scale) * 64 + x // scale) * 4
                alpha = art[a + 3]
                if alpha not in (0, 255):
                    continue  # a glow's edge, blended over black
                i = ((at + y) * size + at + x) * 4
                want = art[a:a + 3] if alpha else b"\0\0\0"
                if pixels[i:i + 3] != want:
                    fits = False
                    break
            if not fits:
                break
        if fits:
            return scale
    return None


def check_icons(page):
    """The page's icons are the desktop icon's art: the plain ones that art
    scaled whole, the maskable and the iOS one opaque, the art at a whole
    scale in the middle, and the maskable one's art inside the circle of
    80 % of its width that a launcher's mask always leaves."""
    desktop = os.path.join(ARGS.desktop_icons, "64x64", "apps", "io.github.orvanel.orvanel.png")
    check(os.path.isfile(desktop), "no desktop icon at %s: run make build" % desktop)
    art = rgba(desktop)
    for name, size in [("icon-192.png", 192), ("icon-512.png", 512)]:
        path = os.path.join(page, name)
        check(png_size(path) == (size, size), "%s is %s, not %dx%d" % (name, png_size(path), size, size))
        check(rgba(path) == rgba(desktop, size // 64), "%s is not the desktop icon's art, %d times over"
              % (name, size // 64))
    for name, size, least in [("icon-maskable.png", 512, 4), ("apple-touch-icon.png", 180, 2)]:
        path = os.path.join(page, name)
        check(png_size(path) == (size, size), "%s is %s, not %dx%d" % (name, png_size(path), size, size))
        pixels = rgba(path)
        check(pixels[3::4] == b"\xff" * (size * size), "%s is not opaque" % name)
        scale = art_scale(pixels, size, art)
        print("%s: the desktop art %s times over, in the middle, on black" % (name, scale))
        check(scale is not None and scale >= least, "%s: the art is not the desktop icon's at %d times or more"
              % (name, least))
    pixels = rgba(os.path.join(page, "icon-maskable.png"))
    centre, safe = 256, 0.4 * 512
    outside = [(x, y) for y in range(512) for x in range(512)
               if (x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2 > safe ** 2
               and pixels[(y * 512 + x) * 4:(y * 512 + x) * 4 + 3] != b"\0\0\0"]
    check(not outside, "the maskable icon draws %d pixels outside its safe circle, first %s"
          % (len(outside), outside[:3]))


# The tags iOS Safari reads for a page added to the home screen.
IOS_TAGS = """(() => {
  const q = (selector, attribute) => { const e = document.querySelector(selector); return e && e[attribute]; };
  return { icon: q('link[rel="apple-touch-icon"]', "href"),
           capable: q('meta[name="apple-mobile-web-app-capable"]', "content"),
           statusBar: q('meta[name="apple-mobile-web-app-status-bar-style"]', "content"),
           title: q('meta[name="apple-mobile-web-app-title"]', "content") };
})()"""


def test_install():
    """Chromium's own check finds nothing against installing the page; the
    manifest says what the installed app needs, resolved in the page's own
    folder; the icons are the game's art; iOS finds its tags."""
    with BrowserSession("install", ARGS.page) as s:
        site, _ = site_with_page(s)
        s.serve(site)
        open_menu(s)
        print("installability before the worker: %s"
              % s.game.call("cdp", method="Page.getInstallabilityErrors")["installabilityErrors"])
        wait_for_worker(s)
        errors = s.game.call("cdp", method="Page.getInstallabilityErrors")["installabilityErrors"]
        check(errors == [], "Chromium will not install the page: %s" % errors)

        answer = s.game.call("cdp", method="Page.getAppManifest")
        base = s.url + GAME_FOLDER
        check(answer["url"] == base + "manifest.webmanifest" and answer["errors"] == [],
              "the manifest at %r: %s" % (answer["url"], answer["errors"]))
        manifest, raw = answer["manifest"], json.loads(answer["data"])
        print("the manifest as Chromium reads it: %s" % json.dumps(manifest, sort_keys=True))
        # The app is this folder's: its start, its scope and its identity.
        want = {"name": "Orvanel", "startUrl": base, "scope": base, "id": base, "display": "kFullscreen",
                "orientation": "LANDSCAPE", "backgroundColor": "rgba(0,0,0,1)", "themeColor": "rgba(0,0,0,1)"}
        wrong = {k: manifest.get(k) for k, v in want.items() if manifest.get(k) != v}
        check(not wrong, "manifest fields %s, want %s" % (wrong, {k: want[k] for k in wrong}))
        check(0 < len(raw.get("short_name", "")) <= 12 and raw.get("description"),
              "no short name of 12 letters at most, or no description: %s" % raw)
        icons = {(i["src"], i["sizes"], i.get("type"), i.get("purpose", "any")) for i in raw["icons"]}
        for icon in [("icon-192.png", "192x192", "image/png", "any"), ("icon-512.png", "512x512", "image/png", "any"),
                     ("icon-maskable.png", "512x512", "image/png", "maskable")]:
            check(icon in icons, "the manifest lists no icon %s: %s" % (icon, sorted(icons)))
        check(sorted(i["url"] for i in manifest["icons"]) == sorted(base + i[0] for i in icons),
              "the icons resolve to %s" % [i["url"] for i in manifest["icons"]])

        tags = s.run(IOS_TAGS)
        print("for iOS: %s" % tags)
        check(tags["icon"] == base + "apple-touch-icon.png", "the apple-touch-icon is %r" % tags["icon"])
        check(tags["capable"] == "yes" and tags["statusBar"] in ("black", "black-translucent"),
              "iOS would not open the page as an app on black: %s" % tags)
        s.check_clean_log()
    check_icons(ARGS.page)


def with_custom_section(wasm, name, payload):
    """The module with a custom section appended, which a browser keeps but
    the game never reads."""
    def leb(n):
        out = bytearray()
        while True:
            byte, n = n & 0x7F, n >> 7
            out.append(byte | (0x80 if n else 0))
            if not n:
                return bytes(out)
    body = leb(len(name)) + name + payload
    return wasm + b"\x00" + leb(len(body)) + body


# A second build, as a release would bring: the Fullscreen button in
# another colour, and a module that says which build it is.
BUILD_B_BUTTON = ("background: #1c2233;", "background: #7a2a2a;", "rgb(122, 42, 42)")


def make_build_b(s, page):
    folder = os.path.join(s.base, "build-b")
    shutil.copytree(page, folder)
    path = os.path.join(folder, "index.html")
    with open(path) as f:
        html = f.read()
    check(BUILD_B_BUTTON[0] in html, "no %r in index.html to change" % BUILD_B_BUTTON[0])
    with open(path, "w") as f:
        f.write(html.replace(BUILD_B_BUTTON[0], BUILD_B_BUTTON[1]))
    path = os.path.join(folder, "orvanel.wasm")
    with open(path, "rb") as f:
        wasm = f.read()
    with open(path, "wb") as f:
        f.write(with_custom_section(wasm, b"orvanel-test-build", b"B"))
    subprocess.run([sys.executable, os.path.join(ROOT, "web", "stamp_build.py"), folder], check=True)
    return folder


def publish(source, folder):
    """Copies a build over the one the host serves, file by file, each
    whole under its name."""
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), os.path.join(folder, name + ".new"))
        os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))


def shown_build(s, label):
    """Which build the page shows ("A" or "B"), checking that its page and
    its module are the same one's."""
    button = s.elements()["fullscreen"]["background"]
    modules = s.run("window.orvanelProbe.modules")
    page = "B" if button == BUILD_B_BUTTON[2] else "A"
    check(len(modules) == 1, "%s: the page compiled %d modules" % (label, len(modules)))
    module = modules[0] or "A"
    print("%s: the page is build %s (Fullscreen in %s), the module build %s" % (label, page, button, module))
    check(page == module, "%s: the page of build %s runs the module of build %s" % (label, page, module))
    return page


def test_update():
    """A new build published on a host that lets browsers keep files for ten
    minutes: the visit after it may still show the old one, the second shows
    the new one, whole, and plays; the storage then holds the new build
    alone, and only the files that changed crossed the network again."""
    with BrowserSession("update", ARGS.page) as s:
        site, folder = site_with_page(s)
        s.serve(site, max_age=600)
        open_menu(s)
        wait_for_worker(s)
        check(shown_build(s, "first visit") == "A", "the first visit shows build B before it is published")

        publish(make_build_b(s, ARGS.page), folder)
        before = len(s.server.requests)
        open_menu(s)  # the player comes back: a new tab
        shown = [shown_build(s, "first visit after the new build")]
        # Meanwhile the browser finds the new worker and installs it.
        s.wait_until(lambda: shown[-1] == "B" or (s.run(WORKER_STATE) or {}).get("waiting") == "installed",
                     "the new build to be installed beside the old one")

        s.reload()  # the second visit: the same tab, where the old page is still open

        def module_loaded():
            try:
                return s.run("window.orvanelProbe.modules.length") == 1
            except TestFailure:
                return False  # between two documents: the old page hands over and reloads
        s.wait_until(module_loaded, "the reloaded page's module", 120)
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu of the second visit", timeout=120)
        shown.append(shown_build(s, "second visit after the new build"))
        check(shown[-1] == "B", "the second visit after the new build still shows the old one")
        start_run(s, "click")

        progress = s.run("window.orvanelProbe.progress")
        values = [v for hidden, v in progress if not hidden and v is not None]
        print("the kept module's bar: %s" % progress)
        check(values == sorted(values) and values[-1] == 0.9 and progress[-1] == [True, 1],
              "the bar did not run from the kept module to the compile and away: %s" % progress)

        wait_for_worker(s, "the new build's worker to be the one in use")
        check_kept(s, folder, "after the update")
        again = [p for m, p, _ in game_requests(s)[before:] if m == "GET"]
        print("the update asked the server for: %s" % ", ".join(again))
        check(again.count("orvanel.wasm") == 1 and again.count("index.html") == 1,
              "the update fetched the new module %d times and the new page %d times"
              % (again.count("orvanel.wasm"), again.count("index.html")))
        check("orvanel.js" not in again, "the update fetched the unchanged orvanel.js again")


def test_no_worker():
    """Where no service worker can run, the game plays as before and the
    page says nothing: its worker's script missing (a refused registration),
    and a LAN address over plain http (no secure context)."""
    with BrowserSession("no_worker", ARGS.page) as s:
        site, folder = site_with_page(s)
        if os.path.exists(os.path.join(folder, WORKER)):
            os.remove(os.path.join(folder, WORKER))
        s.serve(site)
        open_menu(s)
        start_run(s, "click")
        s.wait_until(lambda: (GAME_FOLDER + WORKER) in [p for _, p, _ in s.server.requests], "the worker's script")
        check(s.page()["message"] == "", "without its worker the page says %r" % s.page()["message"])
        check(s.run(WORKER_STATE) is None, "a worker registered without its script")
        # What the first visit handed over for the worker goes with it.
        s.wait_until(lambda: s.run("caches.keys()") == [], "Cache Storage to be emptied")

        lan = "http://lan.orvanel.test:%d%s" % (s.server.server_address[1], GAME_FOLDER)
        if os.path.exists(os.path.join(ARGS.page, WORKER)):
            shutil.copy(os.path.join(ARGS.page, WORKER), folder)
        asked, said = len(s.server.requests), len(s.log()["console"])
        open_menu(s, url=lan)
        check(s.run("window.isSecureContext") is False, "%s counts as a secure context" % lan)
        start_run(s, "click")
        check(s.page()["message"] == "", "over plain http the page says %r" % s.page()["message"])
        paths = [p for _, p, _ in s.server.requests[asked:]]
        check(GAME_FOLDER + WORKER not in paths, "over plain http the page asked for its worker")
        print("over plain http at %s the page plays and asks for: %s" % (lan, paths))
        errors = [m["text"] for m in s.log()["console"][said:] if m["type"] in ("error", "pageerror", "assert")]
        check(not errors, "over plain http, errors in the console: %s" % errors)


def test_firefox_play():
    """The play group in Firefox ESR: menu, start, hover, merge, back,
    loss and back, as on the desktop."""
    with BrowserSession("firefox_play", ARGS.page, firefox=True) as s:
        print("browser:", s.start_browser())
        open_game(s)
        play_a_run(s)
        s.check_clean_log()


def test_firefox_offline():
    """The offline group's heart in Firefox ESR: once the first visit is
    kept, the page reloads and plays with the server gone."""
    with BrowserSession("firefox_offline", ARGS.page, firefox=True) as s:
        site, folder = site_with_page(s)
        s.serve(site)
        print("browser:", s.start_browser())
        open_menu(s)
        wait_for_worker(s)
        check_kept(s, folder, "after the first visit")
        s.stop_server()
        s.reload()
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu with the server gone", timeout=120)
        start_run(s, "click")
        print("with the server gone, the reloaded page plays")


def test_firefox_no_storage():
    """Firefox refusing the page its storage (no service worker, no Cache
    Storage), as a private window may: the game plays as before and the
    page says nothing."""
    with BrowserSession("firefox_no_storage", ARGS.page, firefox=True, no_storage=True) as s:
        print("browser:", s.start_browser())
        open_menu(s, path="/")
        start_run(s, "click")
        refused = s.run("caches.keys().then(() => 'kept', (e) => e.name)")
        check(refused == "SecurityError", "the browser gives the page its storage: %s" % refused)
        check(s.page()["message"] == "", "without storage the page says %r" % s.page()["message"])
        check(s.requested("/service-worker.js") == 0, "the worker's script was fetched, with no storage")
        s.check_clean_log()


def loudest(levels, t0, t1):
    """The highest level sampled in [t0, t1] (page milliseconds)."""
    values = [rms for t, rms, _ in levels if t0 <= t <= t1]
    check(values, "no sound level sampled between %.0f and %.0f ms" % (t0, t1))
    return max(values)


def typical(levels, t0, t1):
    """The median level sampled in [t0, t1]: the music's own loudness, which
    varies by a factor of two or more from one moment to the next."""
    values = sorted(rms for t, rms, _ in levels if t0 <= t <= t1)
    check(values, "no sound level sampled between %.0f and %.0f ms" % (t0, t1))
    return values[len(values) // 2]


def wait_probe(s, done, what, timeout=60):
    """Polls the page's probe until `done(probe)` holds; returns the probe.
    A loaded machine runs the page's frames, its audio and its timers late:
    each is waited for, never assumed after a number of frames."""
    deadline = time.time() + timeout
    while True:
        probe = s.probe()
        if done(probe):
            return probe
        check(time.time() < deadline, "%s: not within %d s (audio %s, %d levels)"
              % (what, timeout, probe["audio"], len(probe["levels"])))
        s.wait_frames(1)


def test_audio():
    """Sound starts at the first click or key press, a merge adds a sound,
    a click on nothing adds none."""
    with BrowserSession("audio", ARGS.page) as s:
        for gesture in ["click", "key"]:
            if gesture == "click":
                open_game(s)
            else:
                s.open_page()
                s.wait_frames(1, timeout=120)
                s.wait_for(is_menu, "the menu")
            s.wait_frames(5)
            check(s.probe()["audio"] == ["suspended"], "sound before any gesture: %s" % s.probe()["audio"])
            if gesture == "click":
                start_run(s, "click")
            else:
                start_run(s, "space")
            # The context resumes when the browser gets round to it, and the
            # music is heard once the starting game has fed its stream.
            probe = wait_probe(s, lambda p: p["audio"] == ["running"], "the audio running after a %s" % gesture)
            resumed = probe["levels"][-1][0] if probe["levels"] else 0
            probe = wait_probe(s, lambda p: any(t > resumed and rms > 0.0005 for t, rms, _ in p["levels"]),
                               "music after a %s" % gesture)
            print("after a %s: audio %s, music level %.4f" % (gesture, probe["audio"][0], probe["levels"][-1][1]))

        # In the run the key press started: nothing, then a merge.
        def page_now():
            return s.probe()["levels"][-1][0]

        s.move(*NOWHERE)
        s.settle()
        before = s.shot()
        t_nothing = page_now()
        s.click()
        s.wait_frames(8)
        check(s.shot().region_diff(before, *SCORE_BOX) == 0, "a click on nothing scored")
        t_merge = page_now()
        s.move(*cell_centre(4, 4))
        s.settle()
        before = s.shot()
        s.retry(s.click, s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0), "a merge on cell (4, 4)")
        levels = s.probe()["levels"]
        music = loudest(levels, t_nothing - 1500, t_nothing)
        music_typical = typical(levels, t_nothing - 1500, t_nothing)
        nothing = loudest(levels, t_nothing, t_merge)
        # The merge's sound reaches the page's analyser when its audio gets
        # round to it: waited for, against the music's typical level, since
        # its loudest moments come close to a quiet merge sound's.
        probe = wait_probe(s, lambda p: loudest(p["levels"], t_merge, p["levels"][-1][0]) > music_typical * 3.5,
                           "a merge's sound above the music", timeout=20)
        merge = loudest(probe["levels"], t_merge, probe["levels"][-1][0])
        print("level: music typically %.4f, at its loudest %.4f; after a click on nothing %.4f, after a merge %.4f"
              % (music_typical, music, nothing, merge))
        check(nothing < music * 3, "a click on nothing made a sound")
        s.check_clean_log()


def test_capture():
    """F12 and Left Ctrl + F12 offer the picture and the recording as
    downloads, named as on the desktop."""
    with BrowserSession("capture", ARGS.page) as s:
        open_game(s)

        def downloaded(name):
            return os.path.exists(os.path.join(s.downloads, name))

        s.retry(lambda: s.key("F12"), lambda: downloaded("screenshot000.png"), "F12 offering screenshot000.png")
        check(png_size(os.path.join(s.downloads, "screenshot000.png")) == (WIDTH, HEIGHT), "screenshot size")
        s.retry(lambda: s.key("F12"), lambda: downloaded("screenshot001.png"), "a second F12")
        start_run(s)
        s.key("Control_L", "F12")
        s.move(*cell_centre(4, 4))
        s.wait_frames(15)
        s.retry(lambda: s.key("Control_L", "F12"), lambda: downloaded("screenrec002.gif"),
                "Left Ctrl + F12 offering screenrec002.gif", wait=10)
        names = sorted(os.listdir(s.downloads))
        check(names == ["screenrec002.gif", "screenshot000.png", "screenshot001.png"], "downloads: %s" % names)
        width, height, frames, loop = gif_frames(os.path.join(s.downloads, "screenrec002.gif"))
        print("recording: %dx%d, %d frames" % (width, height, frames))
        check((width, height) == (WIDTH, HEIGHT) and loop and frames > 1,
              "recording %dx%d, %d frames, loop %s" % (width, height, frames, loop))
        s.check_clean_log()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("group")
    parser.add_argument("--page", required=True, help="the folder make web fills")
    parser.add_argument("--desktop-icons", help="the desktop build's icons (packaging/icons)")
    ARGS = parser.parse_args()
    return run_group(globals(), ARGS.group)


if __name__ == "__main__":
    sys.exit(main())
