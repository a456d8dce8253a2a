#!/usr/bin/python3
"""The page itself and a game played in it: its files, title, keys and
answers to a browser without WebGL 2 or JavaScript, the menu and the grid
effect's numbers, a whole run (in Chromium and in Firefox ESR), the loading
bar and a failed download, and the graphics taken away."""
import gzip
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BrowserSession  # noqa: E402
from harness import (GAME_TEXTS, MENU_TEXTS, NOWHERE, SCORE_BOX, TITLE, TestFailure, check, column_ratio,  # noqa: E402
                     is_game, is_menu, lifted_cell, texts_present)
from e2e_common import back_to_menu, play_a_run, shot_when, start_run  # noqa: E402
from web_common import ARGS, PAGE_FILES, PagePad, cursor_merge, main, open_game, page_copy  # noqa: E402


PASSES_PI = 4 * 3.1415  # the grid shader's divisor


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


def test_firefox_play():
    """The play group in Firefox ESR: menu, start, hover, merge, back,
    loss and back, as on the desktop; then a run started by Enter and a
    merge by Enter at the keyboard's cursor."""
    with BrowserSession("firefox_play", ARGS.page, firefox=True) as s:
        print("browser:", s.start_browser())
        open_game(s)
        play_a_run(s)
        s.press_until("Return", is_game, "Enter starting a run")
        cursor_merge(s, "Firefox")
        s.check_clean_log()


def test_without_mouse():
    """The keyboard's cursor and a gamepad with the standard mapping, in
    Chromium: the arrows show and move the cursor and stop at the edges,
    Enter merges at it and Alt+Enter does not, and none of the game's keys
    scrolls the page; the pad's table, its stick's dead zone, and a pad the
    browser knew before the game loaded."""
    with BrowserSession("without_mouse", ARGS.page) as s:
        open_game(s)
        s.move(*NOWHERE)
        for key in ["Up", "Down", "Left", "Right", "KP_Up"]:
            s.key(key)
        s.settle()
        check(is_menu(s.shot()), "an arrow on the menu left it")
        s.press_until("Return", is_game, "Enter starting a run")
        cell = cursor_merge(s, "Chromium", alt_first=True)
        # Edges: the cursor sits on the merged cell; well past the board's
        # top edge it stops there, and walks back down the column.
        away = rest(s)
        for _ in range(10):
            s.key("Up")
        s.key("KP_Down")
        lit = shot_when(s, lambda p: lifted_cell(away, p)[0] is not None, timeout=10)
        got = lifted_cell(away, lit)[0] if lit else None
        # Row 1 of that column, unless it is empty: then nothing lifts there.
        check(got in ((1, cell[1]), None), "Up past the top edge, then one down, lifted %s" % (got,))
        page = s.page()
        check(page["scrollX"] == 0 and page["scrollY"] == 0, "the page scrolled: %s" % page)
        kept = {k["code"] for k in s.probe()["keys"] if k["type"] == "keydown" and k["prevented"]}
        want = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Numpad8", "Numpad2", "Enter"}
        check(want <= kept, "keys the page left to the browser: %s" % sorted(want - kept))
        back_to_menu(s, "the menu")

        # The pad, announced as the browser does when it is first used.
        pad = PagePad(s)
        pad.connect()
        menu = s.shot()
        pad.press("B")
        s.settle()
        check(is_menu(s.shot()) and s.shot().region_diff(menu, 0, 0, 1280, 720) == 0, "B on the menu did something")
        pad.press("A")
        s.wait_for(is_game, "A starting a run")
        away = rest(s)
        # The cursor shows where the keys left it (the pointer is off the
        # board), the stick at 0.3 moves it nowhere, at 0.8 it does. An empty
        # cell lifts nothing.
        pad.press("Down")
        pad.push(0, 0.3)
        s.settle()
        shown = lifted_cell(away, s.shot())[0]
        check(shown in ((1, cell[1]), None), "the D-pad's first press and the stick at 0.3 lifted %s" % (shown,))
        pad.push(0, 0.8)
        pad.push(1, 0.8)
        s.settle()
        moved = lifted_cell(away, s.shot())[0]
        check(moved in ((2, cell[1] + 1), None), "the stick at 0.8 right, then down, lifted %s" % (moved,))
        # A merges at the cursor somewhere along its row.
        for _ in range(5):
            before = s.shot()
            pad.press("A")
            s.settle()
            if s.shot().region_diff(before, *SCORE_BOX) > 0:
                break
            pad.press("Left")
        else:
            raise TestFailure("A merged nowhere along row 2")
        print("Chromium: the pad's A merged at the cursor")
        pad.press("B")
        s.wait_for(is_menu, "B in play")
        # Loaded again with the pad already known to the tab: it plays at once.
        s.reload()
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu after reloading", timeout=120)
        pad.press("Start")
        s.wait_for(is_game, "Start, on a pad known before the page loaded, starting a run")
        pad.disconnect()
        s.check_clean_log()


def rest(s):
    """The pointer moved and left off the board: a picture with nothing lifted."""
    s.move(NOWHERE[0] + 3, NOWHERE[1] + 3)
    s.settle()
    s.move(*NOWHERE)
    s.settle()
    return s.shot()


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


if __name__ == "__main__":
    sys.exit(main(globals()))
