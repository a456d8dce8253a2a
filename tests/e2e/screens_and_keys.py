#!/usr/bin/python3
"""The screens and the keys: the window and its menu, a whole run, held,
chorded and instant keys, each key on each screen, play by the keyboard's
cursor and by gamepads, the close button, and what F12 and Left Ctrl + F12
save. One group per CTest test (e2e_common.py
gives the command line)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (GAME_TEXTS, HEIGHT, MENU_TEXTS, NOWHERE, SCORE_BOX, TITLE, WIDTH, Session, check,  # noqa: E402
                     cell_centre, column_ratio, is_game, is_menu, recording_marker, texts_present)
from e2e_common import (ARGS, NO_AUDIO_DEVICE, back_to_menu, escape_held_and_chorded,  # noqa: E402
                        escape_held_on_the_menu_quits_once, expect_clean_exit, gif_finished, gif_frames, main,
                        open_game, play_a_run, png_size, reach_loss, start_run)


def test_window_and_menu():
    with Session("menu") as s:
        pic = open_game(s)
        name = s.tool(["xdotool", "getwindowname", s.window]).stdout.decode().rstrip("\n")
        check(name == TITLE, "window title is %r" % name)
        info = s.tool(["xwininfo", "-id", s.window]).stdout.decode()
        check("Width: %d" % WIDTH in info and "Height: %d" % HEIGHT in info, "window geometry:\n" + info)

        # The menu picture fills the window behind the texts.
        for box in [(0, 0, 1280, 250), (720, 250, 1280, 720), (0, 460, 720, 720)]:
            check(not pic.is_black(*box), "menu picture missing in %s" % (box,))

        # The picture goes through the grid shader; F4 switches to a plain
        # copy and back, and the texts keep their exact colours throughout.
        region = (0, 0, 1280, 250)

        def ratio(p):
            return column_ratio(p, *region)

        first = ratio(pic)
        check(first < 0.96, "no grid lines at start-up: ratio %.3f" % first)
        pic = s.press_until("F4", lambda p: ratio(p) > 0.99, "plain picture after F4")
        check(not texts_present(pic, MENU_TEXTS), "menu texts with the effect off")
        # The choice holds across screens: still plain on the board, where F4
        # turns it back on, and on again back on the menu.
        pic = start_run(s)
        board = (144, 40, 1136, 500)

        def board_ratio(p):
            return column_ratio(p, *board)

        check(board_ratio(pic) > 0.99, "grid lines on the board after F4 on the menu")
        pic = s.press_until("F4", lambda p: board_ratio(p) < 0.96, "grid lines on the board after F4 in play")
        check(not texts_present(pic, GAME_TEXTS), "game texts with the effect on")
        pic = back_to_menu(s, "the menu")
        check(ratio(pic) < 0.96, "the grid effect did not stay on after returning to the menu")
        print("grid/off brightness ratio with the effect on %.3f" % first)

        expect_clean_exit(s, "ESCAPE on the menu", s.quit_with_escape())


def test_play_without_audio_device():
    """Play with no sound server and no sound card: the terminal gets one
    line saying so, not the sound library's probe."""
    with Session("play") as s:
        open_game(s)
        play_a_run(s)
        expect_clean_exit(s, "ESCAPE on the menu after a loss", s.quit_with_escape())
        check(s.game_stderr() == NO_AUDIO_DEVICE, "stderr without an audio device:\n" + s.game_stderr())


def test_held_keys():
    with Session("held-keys") as s:
        open_game(s)
        escape_held_and_chorded(s)
    with Session("held-escape-menu") as s:
        open_game(s)
        escape_held_on_the_menu_quits_once(s)


def test_quick_taps():
    """Keys tapped and a button clicked faster than a frame still count: each
    goes down and up within microseconds, once, with no retry."""
    with Session("quick-taps") as s:
        open_game(s)
        s.move(*NOWHERE)
        s.xdo("click", "1")
        s.wait_for(is_game, "a run started by one instant click")
        s.xdo("key", "Escape")
        s.wait_for(is_menu, "the menu after one instant ESCAPE")
        s.xdo("key", "space")
        s.wait_for(is_game, "a run started by one instant SPACE")
        s.move(*cell_centre(4, 4))
        s.settle()
        before = s.shot()
        s.xdo("click", "1")
        s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "a merge by one instant click")
        s.xdo("key", "Escape")
        s.wait_for(is_menu, "the menu")
        s.xdo("key", "Escape")
        expect_clean_exit(s, "one instant ESCAPE on the menu")


def test_keys_by_screen():
    """SPACE, ESCAPE, R, G held, F4, F12 and Left Ctrl + F12 on the menu, in
    play and on the loss screen, each against the design's table
    (tests/e2e/key_table.py)."""
    import key_table
    key_table.check_keys_by_screen(ARGS.game, start_run, reach_loss, gif_finished)


def test_board_cursor():
    """The keyboard without a mouse: the arrows' cursor, Enter at it against a
    click, each key on each screen (tests/e2e/without_mouse.py)."""
    import without_mouse
    without_mouse.check_keyboard(ARGS)


def test_gamepads():
    """Gamepads, on SDL's virtual controllers: the controls table, the dead
    zone, a held direction, pads pulled out and plugged in, two pads."""
    import without_mouse
    without_mouse.check_gamepads(ARGS)


def test_close_request():
    """The window manager's close button ends the program on every screen."""
    for screen in ["menu", "game", "lost"]:
        with Session("close-" + screen) as s:
            open_game(s)
            if screen != "menu":
                start_run(s)
            if screen == "lost":
                reach_loss(s)
            s.close_request()
            expect_clean_exit(s, "close request on the %s screen" % screen)


def test_capture():
    with Session("capture") as s:
        open_game(s)
        work = s.workdir()
        first = os.path.join(work, "screenshot000.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(first), "F12 writing screenshot000.png")
        check(png_size(first) == (WIDTH, HEIGHT), "screenshot size %s" % (png_size(first),))
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(os.path.join(work, "screenshot001.png")),
                "a second F12 writing screenshot001.png")
        check(sorted(os.listdir(work)) == ["screenshot000.png", "screenshot001.png"],
              "files after two screenshots: %s" % os.listdir(work))

        # Left Ctrl + F12 starts and stops a recording and takes no screenshot.
        start_run(s)
        def gifs():
            return [os.path.join(work, n) for n in os.listdir(work) if n.endswith(".gif")]

        # The file appears only once the recording is finished; until then
        # the marker shows that it runs.
        # A second chord would stop it again: the first gets long to show.
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Left Ctrl + F12 starting a recording",
                wait=20)
        check(not gifs(), "a recording shows under its name before it is finished: %s" % os.listdir(work))
        time.sleep(1.5)
        s.move(*cell_centre(4, 4))
        time.sleep(0.5)
        # Stopping writes the last frame and the trailer.
        s.retry(lambda: s.key("Control_L", "F12"), lambda: all(gif_finished(g) for g in gifs()),
                "Left Ctrl + F12 finishing the recording", wait=20)
        names = sorted(os.listdir(work))
        gifs = [n for n in names if n.startswith("screenrec") and n.endswith(".gif")]
        pngs = [n for n in names if n.endswith(".png")]
        check(len(gifs) == 1, "expected one recording, found %s" % names)
        check(pngs == ["screenshot000.png", "screenshot001.png"], "Ctrl+F12 also saved a PNG: %s" % names)
        width, height, frames, loop = gif_frames(os.path.join(work, gifs[0]))
        check((width, height) == (WIDTH, HEIGHT), "recording is %dx%d" % (width, height))
        check(loop, "recording has no NETSCAPE2.0 loop extension")
        check(frames > 1, "recording has %d frames" % frames)
        print("recording %s: %d frames" % (gifs[0], frames))
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE after capturing", s.quit_with_escape())

    # A screenshot already in the folder is kept, not overwritten.
    with Session("capture-existing") as s:
        work = s.workdir()
        known = b"not a screenshot, keep me\n"
        with open(os.path.join(work, "screenshot000.png"), "wb") as f:
            f.write(known)
        open_game(s)
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(os.path.join(work, "screenshot001.png")),
                "F12 writing screenshot001.png next to an existing 000")
        with open(os.path.join(work, "screenshot000.png"), "rb") as f:
            check(f.read() == known, "screenshot000.png was overwritten")
        check(png_size(os.path.join(work, "screenshot001.png")) == (WIDTH, HEIGHT),
              "F12 did not write screenshot001.png next to an existing 000")
        expect_clean_exit(s, "ESCAPE after a screenshot", s.quit_with_escape())


def test_under_x():
    """Runs a test program (--game) on a private X server."""
    with Session("under-x") as s:
        s.start_display()
        result = subprocess.run([ARGS.game], env=s.game_env(), timeout=150)
        check(result.returncode == 0, "%s failed with status %d" % (ARGS.game, result.returncode))


if __name__ == "__main__":
    sys.exit(main(globals()))
