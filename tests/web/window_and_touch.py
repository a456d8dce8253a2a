#!/usr/bin/python3
"""The page in browser windows of other sizes and shapes, in fullscreen,
on a keyboard layout without Latin letters, and on a phone played by
touch alone."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BAR, BrowserSession  # noqa: E402
from harness import (HEIGHT, LOST_TITLE_BOX, SCORE_BOX, WIDTH, changed_beyond_sun, check, is_game, is_menu,  # noqa: E402
                     sun_box)
from e2e_common import NOWHERE, back_to_menu, reach_loss, start_run  # noqa: E402
from web_common import (ARGS, PHONE, check_buttons, check_placed, largest_picture, main,  # noqa: E402
                        merge_under_pointer, open_game, tap_until_merge)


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


if __name__ == "__main__":
    sys.exit(main(globals()))
