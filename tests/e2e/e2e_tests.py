#!/usr/bin/python3
"""End-to-end tests of the orvanel executable; one group per CTest test.

Usage: e2e_tests.py GROUP --game EXE --source DIR --build DIR
"""
import argparse
import os
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (GAME_LAYOUT, GAME_TEXTS, HEIGHT, LOST_LAYOUT, LOST_TITLE_BOX, MAROON, MENU_LAYOUT,  # noqa: E402
                     MENU_TEXTS, NOWHERE, RED, SCORE_BOX, TITLE, WIDTH, Picture, Session, TestFailure, cell_centre,
                     check,
                     column_ratio, is_game, is_lost, is_menu, recording_marker, rough_box, run_group,
                     texts_present)

ARGS = None
INNER_CELLS = [(r, c) for r in range(1, 8) for c in range(1, 8)]


def open_game(session, exe=None, **kwargs):
    session.start_display()
    session.start_game(exe or ARGS.game, **kwargs)
    return session.wait_for(is_menu, "the menu")


def start_run(session, how="space"):
    if how == "space":
        pic = session.press_until("space", is_game, "a run to start")
    else:
        pic = session.retry(lambda: session.click(*NOWHERE), session.showing(is_game), "a run to start")
    # Before anything relies on the pointer, where the compositor relays it.
    if hasattr(session, "confirm_pointer") and not session.pointer_confirmed:
        session.confirm_pointer()
        pic = session.shot()
    return pic


def back_to_menu(session, what):
    return session.press_until("Escape", is_menu, what)


def cell_box(row, column, lift=8):
    """Window box of a cell's 32x32 sprite, with room for the hover lift."""
    x, y = cell_centre(row, column)
    return x - 64, y - 32 - lift, x + 64, y + 96


def lift_evidence(away, over, box, lift=8, tint=200 / 255, tolerance=8):
    """Among the pixels that the hover changed, how many look like the resting
    picture tinted and moved up by `lift` pixels, and how many like it tinted
    in place. Only pixels where the two explanations disagree count."""
    x0, y0, x1, y1 = box
    lifted = flat = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            now = over.pixel(x, y)
            if now == away.pixel(x, y):
                continue
            moved = [c * tint for c in away.pixel(x, y + lift)]
            still = [c * tint for c in away.pixel(x, y)]
            fits_moved = all(abs(a - b) <= tolerance for a, b in zip(now, moved))
            fits_still = all(abs(a - b) <= tolerance for a, b in zip(now, still))
            if fits_moved and not fits_still:
                lifted += 1
            elif fits_still and not fits_moved:
                flat += 1
    return lifted, flat




def reach_loss(session, limit=150):
    """Clicks inner cells until a merge overshoots the objective."""
    for i in range(limit):
        pic = session.shot()
        if is_lost(pic):
            return pic
        if is_menu(pic):
            start_run(session)
            continue
        session.click(*cell_centre(*INNER_CELLS[(i * 5) % len(INNER_CELLS)]))
        session.settle(0.1)
    raise TestFailure("no loss after %d clicks on inner cells" % limit)


def expect_clean_exit(session, how, rc=None):
    if rc is None:
        rc = session.wait_exit()
    check(rc == 0, "%s: exit status %s, stderr: %s" % (how, rc, session.game_stderr()))


# -- groups -----------------------------------------------------------------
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


def play_a_run(s):
    """The whole loop of play: start, hover, merge, back to the menu, start by
    a click, lose, and back to the menu again, which stays open."""
    menu = s.wait_for(is_menu, "the menu")
    pic = start_run(s, "space")
    check(not texts_present(pic, GAME_TEXTS), "game texts")
    check(not is_menu(pic), "menu texts still shown during play")
    board = (144, 40, 1136, 680)
    check(pic.region_diff(menu, *board) > 100000, "board region did not change from the menu picture")

    # Hover: the cell under the mouse rises and turns grey; far cells stay.
    s.move(*NOWHERE)
    s.settle()
    away = s.shot()
    hovered = None
    for cell in [(4, 4), (3, 4), (4, 3), (5, 5), (3, 3)]:
        s.move(*cell_centre(*cell))
        s.settle()
        over = s.shot()
        box = cell_box(*cell)
        if over.region_diff(away, *box) > 300:
            hovered = cell
            break
    check(hovered is not None, "hovering inner cells changed nothing")
    far = cell_box(7, 1)
    check(over.region_diff(away, *far) == 0, "hovering %s changed a far cell" % (hovered,))
    check(over.region_sum(*cell_box(*hovered)) < away.region_sum(*cell_box(*hovered)),
          "the hovered cell did not get darker")
    lifted, flat = lift_evidence(away, over, cell_box(*hovered))
    print("hovered cell %s: %d changed pixels fit a lift of 8, %d fit no lift" % (hovered, lifted, flat))
    check(lifted > 20 and lifted > 2 * flat, "the hovered cell is not drawn 8 pixels higher")

    # A click on nothing changes nothing; a click on an inner cell merges.
    score_box = SCORE_BOX
    s.click(*NOWHERE)
    s.settle()
    after_nothing = s.shot()
    check(after_nothing.region_diff(away, *score_box) == 0, "a click on nothing changed the score")
    check(is_game(after_nothing), "a click on nothing left the game")
    s.move(*cell_centre(*hovered))
    s.settle()
    before = s.shot()
    merged = s.retry(s.click, s.showing(lambda p: p.region_diff(before, *score_box) > 0),
                     "a merge changing the score")
    check(merged.region_diff(before, *board) > 2000, "a merge barely changed the board")

    # ESCAPE in play goes back to the menu and keeps the window open.
    back_to_menu(s, "the menu after ESCAPE in play")
    check(s.still_running(), "ESCAPE in play ended the program")

    # A left click on the menu starts a run too; then play to a loss.
    start_run(s, "click")
    lost = reach_loss(s)
    check(lost.is_black(0, 0, 1280, 250) and lost.is_black(0, 330, 640, 720),
          "the loss screen's world is not black")
    check(lost.count_colour((230, 41, 55), *LOST_TITLE_BOX) > 500, "loss message too small")

    back_to_menu(s, "the menu after ESCAPE on the loss screen")
    check(s.still_running(), "ESCAPE on the loss screen ended the program")


NO_AUDIO_DEVICE = "orvanel: no audio device found; playing without sound\n"


def test_play_without_audio_device():
    """Play with no sound server and no sound card: the terminal gets one
    line saying so, not the sound library's probe."""
    with Session("play") as s:
        open_game(s)
        play_a_run(s)
        expect_clean_exit(s, "ESCAPE on the menu after a loss", s.quit_with_escape())
        check(s.game_stderr() == NO_AUDIO_DEVICE, "stderr without an audio device:\n" + s.game_stderr())


def hold_escape_to_menu(s, where):
    """ESCAPE held long enough to auto-repeat leads to the menu, and the
    repeats that arrive once the menu shows do not quit."""
    s.hold("Escape", 1.5)
    s.wait_for(is_menu, "the menu after ESCAPE held " + where)
    check(s.still_running(), "ESCAPE held %s ended the program" % where)


def escape_held_and_chorded(s):
    """Held and chorded keys never quit; only a fresh ESCAPE on the menu does."""
    start_run(s)
    hold_escape_to_menu(s, "in play")

    # Keys pressed, tapped and held while an ESCAPE that led to the menu is
    # still down. R does nothing on the menu, F4 twice leaves the effect as it
    # was, and G is only held.
    start_run(s)
    s.xdo("keydown", "Escape", "sleep", "0.8", "key", "r", "keydown", "g", "sleep", "0.3", "keydown", "r",
          "sleep", "0.4", "keyup", "r", "key", "F4", "sleep", "0.3", "key", "F4", "sleep", "0.3", "keyup", "g",
          "sleep", "0.3", "keyup", "Escape")
    s.wait_for(is_menu, "the menu after keys chorded with a held ESCAPE")
    check(s.still_running(), "keys pressed while ESCAPE was held ended the program")

    start_run(s)
    reach_loss(s)
    hold_escape_to_menu(s, "on the loss screen")
    expect_clean_exit(s, "a fresh ESCAPE on the menu", s.quit_with_escape())


def escape_held_on_the_menu_quits_once(s):
    s.xdo("keydown", "Escape", "sleep", "1.5", "keyup", "Escape")
    expect_clean_exit(s, "ESCAPE held on the menu")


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


def test_wayland():
    """Natively on a Wayland compositor: the window draws its own title bar,
    the game plays through, held keys behave as on X11, and the title bar's
    close button ends the game."""
    with Session("play", "wayland") as s:
        open_game(s)
        bar = s.title_bar()
        # libdecor's bar: dark, with the window's title in light letters.
        light = sum(1 for y in range(bar.height) for x in range(bar.width) if min(bar.pixel(x, y)) > 200)
        dark = sum(1 for y in range(bar.height) for x in range(bar.width) if max(bar.pixel(x, y)) < 40)
        print("title bar: %d light and %d dark pixels of %d" % (light, dark, bar.width * bar.height))
        check(light > 300 and dark > bar.width * bar.height // 2, "no title bar above the window")
        play_a_run(s)
        escape_held_and_chorded(s)
    with Session("held-escape-menu", "wayland") as s:
        open_game(s)
        escape_held_on_the_menu_quits_once(s)
    with Session("close-button", "wayland") as s:
        open_game(s)
        start_run(s)
        s.close_request()
        expect_clean_exit(s, "the title bar's close button during play")


def test_keyboard_layout():
    """On a Dvorak layout the keys labelled R and G act, as the menu names
    them; the keys where R and G sit on a US keyboard (P and I on Dvorak)
    do nothing. xdotool types a letter on whichever key the layout gives it."""
    with Session("dvorak") as s:
        s.start_display()
        s.tool(["setxkbmap", "-layout", "us", "-variant", "dvorak"])
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        s.move(*NOWHERE)
        fresh = start_run(s)
        # A merge, so that a restart shows in the score.
        for cell in INNER_CELLS:
            s.click(*cell_centre(*cell))
            s.move(*NOWHERE)
            s.settle()
            if s.shot().region_diff(fresh, *SCORE_BOX):
                break
        else:
            raise TestFailure("no click merged")
        # At the start of a run the sun shows at the window's top-right
        # corner, where its animation changes it from frame to frame (and its
        # glow the window's bottom rows below it); without G it drifts only a
        # few pixels a second, so all else stays still.
        before = s.shot()

        def changed_outside_sun(pic):
            return pic.region_diff(before, 0, 0, 960, HEIGHT) + pic.region_diff(before, 960, 120, WIDTH, HEIGHT - 4)

        s.key("p")
        s.hold("i", 1.0)
        s.settle()
        after = s.shot()
        changed = changed_outside_sun(after)
        if changed:
            before.save(os.path.join(s.base, "before-p-and-i.ppm"))
            after.save(os.path.join(s.base, "after-p-and-i.ppm"))
        check(changed == 0, "the keys at the US R and G places changed %d pixels" % changed)

        # Held G runs the sun thirty times faster: within a second it leaves
        # the corner and passes behind the board.
        s.xdo("keydown", "g")
        try:
            s.wait_for(lambda p: changed_outside_sun(p) > 5000, "the sun to race with G held", timeout=3)
        finally:
            s.xdo("keyup", "g")
        s.press_until("r", lambda p: not p.region_diff(fresh, *SCORE_BOX), "R restarting the run at score 0")
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE on a Dvorak layout", s.quit_with_escape())


# -- the picture pinned --------------------------------------------------------
def expected_text_boxes(s, rows):
    """Where the library's default font colours pixels for each (text, x, y,
    size, colour) row: worked out by the helper, in a window of its own."""
    lines = "".join("%d %d %d %s\n" % (x, y, size, text) for text, x, y, size, _ in rows)
    out = s.tool([ARGS.expected, "text"], input=lines.encode(), timeout=60).stdout.decode()
    found = [tuple(map(int, line.split())) for line in out.splitlines() if line.strip()]
    check(len(found) == len(rows), "the helper measured %d of %d texts" % (len(found), len(rows)))
    return found


def check_text_layout(pic, screen, rows, expected, tolerance=2, open_right=False):
    """Each text's coloured pixels must have the box the font gives it at its
    place and size, within `tolerance` pixels on every side. With
    `open_right` the rows hold a text's fixed start only and its number
    follows: then the right side need only lie beyond the start's."""
    wrong = []
    for (text, _, _, _, colour), want in zip(rows, expected):
        x0, y0, x1, y1 = want
        # Lines of one colour stand 8 pixels apart: look no further up or down.
        got = pic.colour_box(colour, x0 - 16, y0 - 6, x1 + 16 + (160 if open_right else 0), y1 + 6)
        if got is None:
            wrong.append("%r: not found near %s" % (text, want))
            continue
        sides = [0, 1, 3] if open_right else [0, 1, 2, 3]
        if any(abs(got[i] - want[i]) > tolerance for i in sides) or (open_right and got[2] <= x1):
            wrong.append("%r: drawn at %s, the font puts it at %s" % (text, got, want))
    print("%s: %d texts where the font puts them" % (screen, len(rows) - len(wrong)))
    check(not wrong, "%s texts out of place:\n  %s" % (screen, "\n  ".join(wrong)))


def filled(row, *numbers):
    text, x, y, size, colour = row
    for n in numbers:
        text = text.replace("%i", str(n), 1)
    return (text, x, y, size, colour)


def seeded_level():
    """The targets and board of the first level the seeded game rolls."""
    out = subprocess.run([ARGS.expected, "level", str(ARGS.seed)], capture_output=True, check=True,
                         timeout=30).stdout.decode().split()
    return tuple(map(int, out[:3])), out[3:12]


def dust_sprite():
    """Alpha of the DUST cell's 32 x 32 sprite, from the sheet the game embeds."""
    raw = subprocess.run(["convert", os.path.join(ARGS.source, "assets", "sprites.png"), "-crop", "32x32+64+0",
                          "+repage", "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [[raw[(y * 32 + x) * 4 + 3] for x in range(32)] for y in range(32)]


def sprite_corner(row, column):
    """Window position of a cell's sprite's top-left on the play camera: the
    board's formula, (16 c - 16 r - 16, 8 c + 8 r), through the camera that
    puts world (0, 80) at the window's centre, four pixels to a unit."""
    wx, wy = 16 * column - 16 * row - 16, 8 * column + 8 * row
    return 640 + 4 * wx, 360 + 4 * (wy - 80)


def opaque_pixels(alpha, row, column):
    """The window pixels a cell's fully opaque sprite pixels cover."""
    x0, y0 = sprite_corner(row, column)
    return [(x0 + 4 * sx + dx, y0 + 4 * sy + dy)
            for sy in range(32) for sx in range(32) if alpha[sy][sx] == 255
            for dy in range(4) for dx in range(4)]


def check_board_placement(pic, alpha):
    """The top corner of cell (0, 0) and the bottom corner of cell (8, 8),
    with the effect off, where the formulas put them."""
    inked = [(x, y) for y in range(32) for x in range(32) if alpha[y][x]]
    top, bottom = min(y for _, y in inked), max(y for _, y in inked)
    for name, (row, column), sprite_row, search in [("top corner of (0, 0)", (0, 0), top, "first"),
                                                     ("bottom corner of (8, 8)", (8, 8), bottom, "last")]:
        xs = [x for x, y in inked if y == sprite_row]
        cx, cy = sprite_corner(row, column)
        want_y = cy + 4 * sprite_row + (3 if search == "last" else 0)
        want = (cx + 4 * min(xs), cx + 4 * max(xs) + 4)
        # The board's first or last row of drawn pixels, across its middle.
        rows = range(0, 360) if search == "first" else range(719, 359, -1)
        got_y = next((y for y in rows if not pic.is_black(500, y, 780, y + 1)), None)
        check(got_y is not None, "no board drawn around the %s" % name)
        lit = [x for x in range(500, 780) if sum(pic.pixel(x, got_y))]
        got = (min(lit), max(lit) + 1)
        print("%s: row %d, columns %s; the formulas say row %d, columns %s" % (name, got_y, got, want_y, want))
        check(got_y == want_y and got == want, "the %s is at row %d, columns %s, not row %d, columns %s"
              % (name, got_y, got, want_y, want))


def check_sun_behind_board(s, reference, board, alpha):
    """Holds G for one crossing of the sun behind the board, capturing as fast
    as captures go; then, wherever the sun shows through a dust cell, the
    cell's opaque pixels must be the cell's own, not the sun's."""
    s.xdo("keydown", "g")
    pics = []
    try:
        # With G the sun crosses the view in about a second and a half.
        started = time.time()
        while time.time() - started < 2.5:
            pics.append(s.shot())
    finally:
        s.xdo("keyup", "g")
    cells = [(r, c) for r in range(9) for c in range(9) if board[r][c] == "d"]
    behind = set()
    for pic in pics:
        for r, c in cells:
            x0, y0 = sprite_corner(r, c)
            if pic.region_diff(reference, x0 + 16, y0 + 8, x0 + 112, y0 + 56) == 0:
                continue  # nothing behind this cell in this capture
            behind.add((r, c))
            moved = [(x, y) for x, y in opaque_pixels(alpha, r, c) if pic.pixel(x, y) != reference.pixel(x, y)]
            if moved:
                pic.save(os.path.join(s.base, "sun-over-cell.ppm"))
                s.keep = True
                raise TestFailure("the sun covers cell (%d, %d): %d of its opaque pixels changed, e.g. at %s"
                                  % (r, c, len(moved), moved[0]))
    print("%d captures: the sun showed through %d dust cells and covered none" % (len(pics), len(behind)))
    check(len(behind) >= 10, "the sun showed through only %d cells: it did not cross the board" % len(behind))


def test_picture_geometry():
    """The overlay's texts, the board and the sun where the design puts them,
    measured in the real window of the game built with a fixed seed."""
    targets, board = seeded_level()
    alpha = dust_sprite()
    check(board[0][0] == "d" and board[8][8] == "d", "seed %d leaves a corner cell empty" % ARGS.seed)
    with Session("geometry") as s:
        s.start_display()
        menu_want = expected_text_boxes(s, MENU_LAYOUT)
        game_rows = [GAME_LAYOUT[0], filled(GAME_LAYOUT[1], 0, targets[0]), filled(GAME_LAYOUT[2], 0, targets[1]),
                     filled(GAME_LAYOUT[3], 0, targets[2]), filled(GAME_LAYOUT[4], 1), filled(GAME_LAYOUT[5], 0)]
        game_want = expected_text_boxes(s, game_rows)
        # The loss screen's numbers depend on the play: its two texts with a
        # number are pinned by their fixed start.
        lost_rows = [LOST_LAYOUT[0], LOST_LAYOUT[3]]
        lost_starts = [(row[0].replace(" %i", ""),) + row[1:] for row in LOST_LAYOUT[1:3]]
        lost_want = expected_text_boxes(s, lost_rows)
        starts_want = expected_text_boxes(s, lost_starts)

        s.start_game(ARGS.game)
        menu = s.wait_for(is_menu, "the menu")
        check_text_layout(menu, "menu", MENU_LAYOUT, menu_want)

        s.move(*NOWHERE)
        pic = start_run(s)
        check_text_layout(pic, "play", game_rows, game_want)
        reference = s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off")
        check_text_layout(reference, "play without the effect", game_rows, game_want)
        check_board_placement(reference, alpha)
        check_sun_behind_board(s, reference, board, alpha)

        lost = reach_loss(s)
        check_text_layout(lost, "loss", lost_rows, lost_want)
        check_text_layout(lost, "loss, numbers", lost_starts, starts_want, open_right=True)


def test_reference_picture():
    """The world pass against a picture computed from the sprites and the
    formulas alone (tests/e2e/reference_picture.py)."""
    import reference_picture
    reference_picture.check_reference_picture(ARGS)


def test_sound_identity():
    """Which sound played after each click, found in a recording
    (tests/e2e/sound_identity.py)."""
    import sound_identity
    sound_identity.check_sound_identity(ARGS)


def test_keys_by_screen():
    """SPACE, ESCAPE, R, G held, F4, F12 and Left Ctrl + F12 on the menu, in
    play and on the loss screen, each against the design's table
    (tests/e2e/key_table.py)."""
    import key_table
    key_table.check_keys_by_screen(ARGS.game, start_run, reach_loss, gif_finished)


# -- high-density desktops -------------------------------------------------------
def sheet_cell(x, y):
    """RGBA rows of the 32 x 32 sheet cell at (x, y), from the sheet the game embeds."""
    raw = subprocess.run(["convert", os.path.join(ARGS.source, "assets", "sprites.png"), "-crop",
                          "32x32+%d+%d" % (x, y), "+repage", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True).stdout
    return [[tuple(raw[(row * 32 + col) * 4:(row * 32 + col) * 4 + 4]) for col in range(32)] for row in range(32)]


def merging_cell(board):
    """A dust cell of the seeded board with two to four non-empty neighbours,
    off the middle of the window, and the sheet cell of the body a click on
    it makes (ice, rock or planet: 96, 128 or 160 along the sheet's top)."""
    for r, c in [(3, 4)] + INNER_CELLS:
        filled = sum(board[r + dr][c + dc] != "." for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        if board[r][c] == "d" and filled >= 2:
            return (r, c), 32 + 32 * filled
    raise TestFailure("the seeded board has no dust cell that merges")


def distinct_colours(pic, x0, y0, x1, y1):
    return len({pic.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)})


def uneven_blocks(pic, n):
    """How many of the picture's n x n blocks are not of one colour."""
    if pic.sample(n).enlarge(n).data == pic.data:
        return 0  # the quick answer, for a sharp picture
    uneven = 0
    stride = pic.width * 3
    for y in range(0, pic.height, n):
        rows = [pic.data[(y + k) * stride:(y + k + 1) * stride] for k in range(n)]
        for x in range(0, pic.width, n):
            block = {row[(x + j) * 3:(x + j) * 3 + 3] for row in rows for j in range(n)}
            uneven += len(block) > 1
    return uneven


def text_pixels(pic, colour, x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if pic.pixel(x, y) == colour}


def keep_pictures(s, **pictures):
    for name, pic in pictures.items():
        pic.save(os.path.join(s.base, name + ".ppm"))
    s.keep = True


def check_sharp_menu(s, reference, reference_plain):
    """The menu on a scaled output: every window pixel a clean scale x scale
    block of the screen, the texts' pixels where they are unscaled, and with
    the effect off the whole picture the unscaled one enlarged. (With the
    effect on, its glow samples fall exactly on texel edges, which the
    rasterizer may round either way on a drawable of another height.)"""
    n = s.scale
    full = s.shot_full_when(lambda p: uneven_blocks(p, n) == 0)
    uneven = uneven_blocks(full, n)
    orange = rough_box(MENU_LAYOUT[1])
    print("%s: %d of %d blocks of %dx%d screen pixels uneven; the ORANGE line shows %d colours, %d unscaled"
          % (s.name, uneven, WIDTH * HEIGHT, n, n, distinct_colours(full, *[c * n for c in orange]),
             distinct_colours(reference, *orange)))
    if uneven:
        keep_pictures(s, menu_scaled=full)
    check(uneven == 0, "%s: %d window pixels are not clean %dx%d blocks (kept in %s)" % (s.name, uneven, n, n, s.base))
    pic = full.sample(n)
    for row in MENU_LAYOUT:
        text, colour = row[0], row[4]
        got, want = text_pixels(pic, colour, *rough_box(row)), text_pixels(reference, colour, *rough_box(row))
        check(got == want, "%s: %r has %d pixels off their unscaled places" % (s.name, text, len(got ^ want)))
    # A toggle: pressed again only once a large output has surely caught up.
    s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off", wait=15)
    want = reference_plain.enlarge(n)
    full = s.shot_full_when(lambda p: p.data == want.data)
    if full.data != want.data:
        differ = sum(1 for i in range(0, len(full.data), 3) if full.data[i:i + 3] != want.data[i:i + 3])
        keep_pictures(s, menu_scaled_plain=full, menu_unscaled_plain=reference_plain)
        raise TestFailure("%s: with the effect off, %d of %d screen pixels differ from the unscaled menu enlarged "
                          "%d times (kept in %s)" % (s.name, differ, full.width * full.height, n, s.base))
    print("%s: with the effect off, all %dx%d screen pixels are the unscaled menu's, each as a %dx%d block"
          % (s.name, full.width, full.height, n, n))


def check_scaled_screenshot(s, reference_plain):
    """F12 on a scaled output saves the window's own 1280 x 720 picture, the
    same as unscaled, not the drawable's larger or blockier one."""
    path = os.path.join(s.workdir(), "screenshot000.png")

    def decoded():
        if not os.path.exists(path):
            return None
        result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        return Picture.from_ppm(result.stdout) if result.returncode == 0 else None

    pic = s.retry(lambda: s.key("F12"), decoded, "F12 writing screenshot000.png")
    check((pic.width, pic.height) == (WIDTH, HEIGHT), "%s: the screenshot is %dx%d" % (s.name, pic.width, pic.height))
    check(pic.data == reference_plain.data, "%s: the screenshot is not the unscaled menu" % s.name)
    print("%s: F12 saved the unscaled 1280x720 menu" % s.name)


def check_click_merges_cell(s, cell, body):
    """A click on the cell merges that very cell: it shows the new body's
    sprite, each sprite pixel a 4 x 4 block where the board's formula puts it.
    The effect is off, so the sprite's colours are the sheet's own."""
    s.move(*NOWHERE)
    start_run(s)
    check(column_ratio(s.shot(), 144, 40, 1136, 600) > 0.99, "the effect came back on at the start of a run")
    before = s.shot()
    s.retry(lambda: s.click(*cell_centre(*cell)), s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0),
            "the merge on cell %s" % (cell,))
    x0, y0 = sprite_corner(*cell)

    def wrong_pixels(pic):
        # The sprite's top half: later rows of the board overlap only its bottom.
        return [(x0 + 4 * sx + dx, y0 + 4 * sy + dy) for sy in range(16) for sx in range(32)
                if body[sy][sx][3] == 255 for dy in range(4) for dx in range(4)
                if pic.pixel(x0 + 4 * sx + dx, y0 + 4 * sy + dy) != body[sy][sx][:3]]

    # Off the cell, so it is drawn unlifted and untinted.
    s.move(*NOWHERE)
    try:
        s.wait_for(lambda p: not wrong_pixels(p), "the new body on cell %s" % (cell,))
    except TestFailure:
        pic = s.shot()
        wrong = wrong_pixels(pic)
        raise TestFailure("%s: after a click on cell %s, %d of its pixels are not the new body's, e.g. at %s"
                          % (s.name, cell, len(wrong), wrong[:1]))
    print("%s: the click on cell %s made its body there" % (s.name, cell))


def test_high_density():
    """On a Wayland desktop at scale 2, natively and with XWayland offered too,
    the game draws at the output's resolution: the menu is the unscaled one
    with every pixel a clean 2 x 2 block, and a click merges the cell under
    the pointer. Where no output is scaled, XWayland is still chosen."""
    _, board = seeded_level()
    cell, sheet_x = merging_cell(board)
    body = sheet_cell(sheet_x, 0)
    with Session("xwayland-unscaled", "wayland", xwayland=True) as s:
        reference = open_game(s)
        reference_plain = s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99,
                                        "the effect off")
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True, timeout=20,
                               env=dict(s.tool_env(), DISPLAY=s.xwayland_display)).stdout.split()
        check(found, "with every output unscaled the game did not open on XWayland")
        print("unscaled outputs: the game opened on XWayland, window %s" % found[0].decode())
    for xwayland in (False, True):
        with Session("scale2-xwayland" if xwayland else "scale2-native", "wayland", scale=2, xwayland=xwayland) as s:
            open_game(s)
            check_sharp_menu(s, reference, reference_plain)
            check_scaled_screenshot(s, reference_plain)
            check_click_merges_cell(s, cell, body)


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


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def gif_finished(path):
    """True once the file parses to its trailer (a frame is never cut short
    exactly at a block boundary followed by a trailer byte)."""
    try:
        gif_frames(path)
        return True
    except (TestFailure, IndexError, struct.error):
        return False


def gif_frames(path):
    """(width, height, frame count, has NETSCAPE2.0 loop) of a GIF file."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:6] == b"GIF89a", "%s does not start with GIF89a" % path)
    width, height, flags = struct.unpack("<HHB", data[6:11])
    pos = 13
    if flags & 0x80:
        pos += 3 << ((flags & 7) + 1)
    frames = 0
    loop = False

    def skip_blocks(p):
        while p < len(data) and data[p] != 0:
            p += data[p] + 1
        return p + 1

    while True:
        check(pos < len(data), "%s ends without a trailer" % path)
        kind = data[pos]
        if kind == 0x3B:
            break
        if kind == 0x21:
            if data[pos + 1] == 0xFF and data[pos + 3:pos + 14] == b"NETSCAPE2.0":
                loop = True
            pos = skip_blocks(pos + 2)
        elif kind == 0x2C:
            frames += 1
            local = data[pos + 9]
            pos += 10
            if local & 0x80:
                pos += 3 << ((local & 7) + 1)
            pos = skip_blocks(pos + 1)
        else:
            raise TestFailure("%s: unknown block 0x%02x at %d" % (path, kind, pos))
    return width, height, frames, loop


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
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Left Ctrl + F12 starting a recording")
        check(not gifs(), "a recording shows under its name before it is finished: %s" % os.listdir(work))
        time.sleep(1.5)
        s.move(*cell_centre(4, 4))
        time.sleep(0.5)
        # Stopping writes the last frame and the trailer.
        s.retry(lambda: s.key("Control_L", "F12"), lambda: all(gif_finished(g) for g in gifs()),
                "Left Ctrl + F12 finishing the recording", wait=10)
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


def marker_stays_off(s, seconds=1.5):
    """True if no capture over more than one blink of the marker shows it."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if recording_marker(s.shot()):
            return False
    return True


def check_gifs_whole(work):
    """Every GIF in the folder parses to its trailer, ends with it, and
    passes ImageMagick's identify."""
    for name in sorted(os.listdir(work)):
        if not name.endswith(".gif"):
            continue
        path = os.path.join(work, name)
        check(gif_finished(path), "%s is cut short" % name)
        with open(path, "rb") as f:
            check(f.read()[-1:] == b"\x3b", "%s does not end with the GIF trailer" % name)
        result = subprocess.run(["identify", path], capture_output=True, timeout=60)
        check(result.returncode == 0, "identify rejects %s: %s" % (name, result.stderr.decode()[-500:]))


# A chord as quick as a key press can be: Ctrl and F12 down and up again
# within one frame, so the game sees Ctrl only as having gone down. (xdotool
# waits 12 ms between the keys of one command unless told otherwise.)
INSTANT_RECORD_CHORD = ("keydown", "--delay", "0", "Control_L", "F12", "keyup", "--delay", "0", "F12", "Control_L")
# The game as a terminal starts it: a hangup ends it unless it says
# otherwise, whatever the test runner itself was started with (nohup).
DEFAULT_HANGUP = [sys.executable, "-c", "import os, signal, sys; signal.signal(signal.SIGHUP, signal.SIG_DFL); "
                  "os.execv(sys.argv[1], sys.argv[1:])"]


def failure_lines(s):
    return [line for line in s.game_stderr().splitlines() if line.startswith("orvanel: cannot save")]


def wait_for_line(s, what, timeout=20):
    deadline = time.time() + timeout
    while not failure_lines(s):
        check(time.time() < deadline, "no line saying %s; stderr: %s" % (what, s.game_stderr()))
        check(s.game.poll() is None, "the game exited (%s): %s" % (s.game.returncode, s.game_stderr()))
        time.sleep(0.1)
    return failure_lines(s)


def fill_disk(path, leave=0):
    """Fills the filesystem under `path` with one file, leaving about
    `leave` bytes free."""
    free = os.statvfs(os.path.dirname(path)).f_bavail * os.statvfs(os.path.dirname(path)).f_frsize
    with open(path, "wb", buffering=0) as f:
        left = max(0, free - leave)
        try:
            while left > 0:
                left -= f.write(b"\0" * min(left, 1 << 16))
        except OSError:
            pass


def full_disk(s):
    """A screenshot, then a recording, into a working folder on a tiny tmpfs
    that fills up: each fails with one line naming where and why, leaves no
    file and uses up no number; the marker goes the moment the recording
    fails."""
    work = s.workdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", work], check=True)
    try:
        where = re.escape(os.path.realpath(work))
        filler = os.path.join(work, "filler")
        open_game(s)
        start_run(s)
        fill_disk(filler)
        s.key("F12")
        lines = wait_for_line(s, "the screenshot failed")
        check(re.fullmatch(r"orvanel: cannot save screenshot000\.png in %s: No space left on device" % where,
                           lines[0]), "the screenshot's line is %r" % lines[0])
        check(os.listdir(work) == ["filler"], "a failed screenshot left %s" % os.listdir(work))

        # Room for a few frames: the recording runs, then the disk fills.
        os.remove(filler)
        fill_disk(filler, leave=1500 * 1024)
        s.retry(lambda: s.key("Control_L", "F12"), lambda: recording_marker(s.shot()) or len(failure_lines(s)) > 1,
                "a recording to start")
        deadline = time.time() + 20
        while len(failure_lines(s)) < 2:
            check(time.time() < deadline, "no line on the failed recording; stderr: %s" % s.game_stderr())
            time.sleep(0.1)
        line = failure_lines(s)[1]
        check(re.fullmatch(r"orvanel: cannot save the recording screenrec000\.gif in %s: No space left on device"
                           % where, line), "the recording's line is %r" % line)
        check(marker_stays_off(s), "the recording marker still shows after the recording failed")
        check(os.listdir(work) == ["filler"], "a failed recording left %s" % os.listdir(work))

        # Space again: the next screenshot takes the number no failure used.
        os.remove(filler)
        first = os.path.join(work, "screenshot000.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(first), "F12 writing screenshot000.png")
        check(png_size(first) == (WIDTH, HEIGHT), "screenshot size %s" % (png_size(first),))
        check(os.listdir(work) == ["screenshot000.png"], "files after the disk emptied: %s" % os.listdir(work))
        check(len(failure_lines(s)) == 2, "more failure lines than failures: %s" % failure_lines(s))
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE after a full disk", s.quit_with_escape())
    finally:
        if s.game and s.game.poll() is None:
            s.game.kill()
            s.game.wait()
        subprocess.run(["umount", "-l", work], check=False)


def hangup_while_recording(s):
    """Closing the launching terminal (SIGHUP) ends the game as SIGTERM
    does: the recording is finished and the status is 0. The recording is
    started by a chord released within one frame."""
    work = s.workdir()
    open_game(s, prefix=DEFAULT_HANGUP)
    s.xdo(*INSTANT_RECORD_CHORD)
    s.wait_for(recording_marker, "the marker of a recording started by an instant Ctrl + F12")
    check(os.listdir(work) == [], "an instant Ctrl + F12 saved %s" % os.listdir(work))
    s.wait_for(lambda p: not recording_marker(p), "the marker's blink")
    s.wait_for(recording_marker, "the marker's blink")
    os.kill(s.game.pid, signal.SIGHUP)
    expect_clean_exit(s, "SIGHUP while recording")
    check(os.listdir(work) == ["screenrec000.gif"], "after SIGHUP the folder holds %s" % os.listdir(work))
    width, height, frames, _ = gif_frames(os.path.join(work, "screenrec000.gif"))
    check((width, height) == (WIDTH, HEIGHT) and frames > 1, "the recording is %dx%d with %d frames"
          % (width, height, frames))


def killed_while_recording(s):
    """SIGKILL in the middle of a recording leaves no file under a final
    name: the recording was never linked into place."""
    work = s.workdir()
    open_game(s)
    s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Left Ctrl + F12 starting a recording")
    s.wait_for(lambda p: not recording_marker(p), "the marker's blink")
    s.wait_for(recording_marker, "the marker's blink")
    os.kill(s.game.pid, signal.SIGKILL)
    s.wait_exit()
    names = os.listdir(work)
    check(not [n for n in names if n.startswith("screen")], "SIGKILL left %s under final names" % names)


CAPTURE_FAULTS = [
    ("full disk", full_disk),
    ("SIGHUP while recording", hangup_while_recording),
    ("SIGKILL while recording", killed_while_recording),
]


def test_capture_faults():
    check(os.geteuid() == 0, "these cases mount a tmpfs and run as root, as CI does")
    failed = []
    for name, case in CAPTURE_FAULTS:
        with Session("faults-" + name.split()[0].lower()) as s:
            try:
                case(s)
                check_gifs_whole(s.workdir())
                print("ok: %s" % name)
            except TestFailure as failure:
                s.keep = True
                print("FAILED: %s: %s" % (name, failure))
                failed.append(name)
    check(not failed, "failed cases: %s" % ", ".join(failed))


def read_wav(path):
    """Mono sample magnitudes (mean over channels) and the sample rate."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    check(width == 2, "recording is not 16-bit")
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    mono = [sum(samples[i:i + channels]) / channels for i in range(0, len(samples), channels)]
    return mono, rate


def rms(mono, rate, t0, t1):
    part = mono[max(0, int(t0 * rate)):max(0, int(t1 * rate))]
    check(part, "no audio between %.2f s and %.2f s" % (t0, t1))
    return (sum(v * v for v in part) / len(part)) ** 0.5


def music_gain(mono, rate, end):
    """The level at which the recording holds the game's music, as a fraction
    of the track's own level, from its first moment until `end` seconds into
    the recording. On a busy machine the stream may starve for a moment and
    fall behind, so the track's peaks are looked for a little later than
    they are due: each peak that stands alone in the track (the loudest
    sample for 0.4 s after it) is found as the loudest sample of the
    recording in the 0.35 s from when it is due, and the level is the median
    of their ratios."""
    with tempfile.TemporaryDirectory() as tmp:
        track_wav = os.path.join(tmp, "music.wav")
        subprocess.run(["oggdec", "-Q", "-o", track_wav, os.path.join(ARGS.source, "assets", "music.ogg")],
                       check=True, timeout=60)
        track, track_rate = read_wav(track_wav)
    check(track_rate == rate, "the track is at %d Hz, the recording at %d Hz" % (track_rate, rate))
    # The recording starts in silence and the track opens at full loudness.
    onset = next((i for i, v in enumerate(mono) if abs(v) > 300), None)
    check(onset is not None, "no music in the recording")
    late, alone = int(0.35 * rate), int(0.4 * rate)
    last = min(int(end * rate) - onset - late, len(track) - alone)
    ratios, i = [], int(0.05 * rate)
    while i < last:
        block = [abs(v) for v in track[i:i + alone]]
        peak = max(block)
        at = i + block.index(peak)
        if at == i and peak > 2000:
            heard = max(abs(v) for v in mono[onset + at:onset + at + late])
            ratios.append(heard / peak)
            i += alone
        else:
            i = at if at > i else i + 1
    check(len(ratios) >= 3, "too few peaks of the music alone to measure (%d)" % len(ratios))
    return statistics.median(ratios), onset / rate, len(ratios)


def test_audio():
    """What the game plays, recorded from a private PulseAudio null sink."""
    with Session("audio") as s:
        s.start_pulse()
        s.start_display()
        recording = os.path.join(s.base, "played.wav")
        rec = s.spawn(["parec", "-d", "e2e_sink.monitor", "--file-format=wav", "--format=s16le",
                       "--rate=44100", "--channels=1", "--latency-msec=50", recording], env=s.game_env(),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Some silence on record before the game starts, so the music's
        # first moment shows in the file.
        deadline = time.time() + 20
        while not os.path.exists(recording) or os.path.getsize(recording) < 44 + 2 * 44100 // 4:
            check(time.time() < deadline and rec.poll() is None, "the recorder does not record")
            time.sleep(0.05)
        t_start = time.time()
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        time.sleep(1.0)
        start_run(s)
        time.sleep(0.5)
        s.move(*NOWHERE)
        s.settle()
        before_nothing = s.shot()
        t_nothing = time.time()
        s.click()
        time.sleep(0.4)
        check(s.shot().region_diff(before_nothing, *SCORE_BOX) == 0, "a click on nothing scored")
        time.sleep(0.8)
        s.move(*cell_centre(4, 4))
        s.settle()
        before = s.shot()
        clicked = []

        def merge_click():
            clicked.append(time.time())
            s.click()

        s.retry(merge_click, s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0),
                "the merge on cell (4, 4)")
        t_merge = clicked[-1]
        time.sleep(1.5)
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE with a sound server", s.quit_with_escape())
        check(s.game_stderr() == "", "stderr with a sound server:\n" + s.game_stderr())
        time.sleep(0.8)  # silence after the exit, longer than the recorder's latency
        t_end = time.time()
        rec.terminate()
        rec.wait(5)

        mono, rate = read_wav(recording)
        # The recorder may start late but keeps up to the end: line the file
        # up with the wall clock at its end.
        offset = t_end - len(mono) / rate

        def level(t0, t1):
            return rms(mono, rate, t0 - offset, t1 - offset)

        def loudest(t0, t1, width=0.5):
            """RMS of the loudest half second in [t0, t1]: a sound of the
            game's is found even if the file lines up a little off."""
            steps = int((t1 - t0 - width) / 0.05) + 1
            return max(level(t, t + width) for t in [t0 + 0.05 * i for i in range(steps)])

        # The music is quiet (volume 0.2) and its loudness varies by about a
        # factor of two from one half second to the next; a sound effect at
        # full volume is several times louder than the music's average.
        music = level(max(t_start + 0.5, offset + 0.1), t_nothing - 0.1)
        nothing = loudest(t_nothing - 0.1, t_nothing + 1.1)
        merge = loudest(t_merge - 0.1, t_merge + 1.1)
        after = level(t_end - 0.3, t_end - 0.05)
        print("recorded %.1f s; RMS of the music %.1f, loudest half second after a click on nothing %.1f, "
              "after a merge %.1f, after exit %.1f" % (len(mono) / rate, music, nothing, merge, after))
        gain, onset, peaks = music_gain(mono, rate, t_nothing - 0.1 - offset)
        # The game sets the music's volume to 0.2; the library's pan law puts
        # a centred mono stream at 0.5 (3 - 0.25) / 2 = 0.6875 on each side.
        want = 0.2 * 0.6875
        print("the music, from %.2f s into the recording, plays at %.4f of the track's level (%.4f expected; "
              "the median of %d peaks)" % (onset, gain, want, peaks))
        check(music > 20, "no music on the menu and at the start of a run")
        # Known to fail with both cores kept busy by other work (0.1195
        # measured once): the game's stream then starves into gaps longer
        # than the 0.35 s the peaks are looked for in, and the level reads
        # low. A deeper buffer for the game's stream (PULSE_LATENCY_MSEC)
        # did not mend it: it read 6% low on a merely busy machine.
        check(abs(gain - want) <= 0.05 * want, "the music plays at %.4f of its level, not at %.4f (volume 0.2)"
              % (gain, want))
        check(nothing < music * 3, "a click on nothing made a sound")
        check(merge > music * 3.5, "a merge added no sound")
        check(after < 2, "sound went on after the game exited")


# -- the desktop failing under the game -----------------------------------------
SOUND_LOST = "orvanel: the sound device went away; playing on without sound until one is back"
DISPLAY_LOST = "orvanel: the display went away: "
NO_SOUND_SERVER = "orvanel: no audio device found; playing without sound"
# Silence on the null sink is exactly zero; the game's music at volume 0.2 is
# well above this.
HEARD = 5.0


def own_lines(s):
    return [line for line in s.game_stderr().splitlines() if line.startswith("orvanel:")]


def wait_for_line_starting(s, start, what, timeout=15):
    deadline = time.time() + timeout
    while not [line for line in own_lines(s) if line.startswith(start)]:
        check(s.game.poll() is None, "the game exited (%s) waiting for %s: %s"
              % (s.game.returncode, what, s.game_stderr()))
        check(time.time() < deadline, "no %s within %d s; stderr: %r" % (what, timeout, s.game_stderr()))
        time.sleep(0.1)


def monitor_level(s, seconds=0.5):
    """RMS of what the null sink plays over `seconds`, read from its monitor;
    None while no server or no sink answers."""
    rec = subprocess.Popen(["parec", "-d", "e2e_sink.monitor", "--raw", "--format=s16le", "--rate=44100",
                            "--channels=1", "--latency-msec=50"], env=s.game_env(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    want = int(44100 * seconds) * 2
    data = b""
    deadline = time.time() + seconds + 5
    try:
        while len(data) < want and time.time() < deadline:
            ready, _, _ = select.select([rec.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(rec.stdout.fileno(), want - len(data))
                if not chunk:
                    break
                data += chunk
    finally:
        rec.kill()
        rec.wait()
    if len(data) < want:
        return None
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    return (sum(v * v for v in samples) / len(samples)) ** 0.5


def wait_for_sound(s, what, timeout=15):
    deadline = time.time() + timeout
    while True:
        level = monitor_level(s)
        if level is not None and level > HEARD:
            return level
        check(s.game.poll() is None, "the game exited (%s) waiting for %s" % (s.game.returncode, what))
        check(time.time() < deadline, "no %s on the sink within %d s (last level %s)" % (what, timeout, level))


def pulse_pid(s):
    with open(os.path.join(s.run_dir, "pulse", "pid")) as f:
        return int(f.read().split()[0])


def pactl(s, *args):
    return subprocess.run(["pactl", *args], env=s.pulse_env(), capture_output=True, timeout=10)


def break_sound(s, fault):
    if fault == "server killed":
        pid = pulse_pid(s)
        os.kill(pid, signal.SIGKILL)
        deadline = time.time() + 10
        while os.path.exists("/proc/%d" % pid) and time.time() < deadline:
            time.sleep(0.05)
    else:
        check(pactl(s, "unload-module", "module-null-sink").returncode == 0, "the sink would not unload")


def mend_sound(s, fault):
    if fault == "server killed":
        s.start_pulse()
    else:
        check(pactl(s, "load-module", "module-null-sink", "sink_name=e2e_sink").returncode == 0,
              "the sink would not load")
        pactl(s, "set-default-sink", "e2e_sink")


def end_game(s, how):
    """Ends the game as `how` says; returns (exit status, seconds it took)."""
    started = time.time()
    if how == "escape":
        rc = s.quit_with_escape()
    else:
        if how == "close button":
            s.close_request()
        else:
            os.kill(s.game.pid, signal.SIGTERM if how.startswith("SIGTERM") else signal.SIGINT)
        rc = s.wait_exit(10)
    return rc, time.time() - started


# (what fails, what follows): the game must keep playing, say so in one line,
# end on every way of quitting with status 0 while the sound is gone, and
# play again once the server or the sink is back.
SOUND_FAULTS = [
    ("server killed", "escape"),
    ("server killed", "close button"),
    ("server killed", "SIGTERM"),
    ("server killed", "SIGINT"),
    ("server killed", "SIGTERM at once"),
    ("sink unloaded", "escape"),
    ("sink unloaded", "close button"),
    ("server killed", "sound back, then escape"),
    ("sink unloaded", "sound back, then close button"),
]


def test_sound_faults():
    for fault, then in SOUND_FAULTS:
        case = "%s, %s" % (fault, then)
        with Session("sound-fault") as s:
            s.start_pulse()
            open_game(s)
            wait_for_sound(s, "music before the fault")
            break_sound(s, fault)
            if then == "SIGTERM at once":
                # Before the game can have noticed: shutdown meets the lost device.
                rc, took = end_game(s, then)
            else:
                wait_for_line_starting(s, SOUND_LOST, "line on the lost sound (%s)" % case)
                # Play goes on without sound: a merge scores.
                before = start_run(s)
                s.move(*cell_centre(4, 4))
                s.retry(s.click, s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0),
                        "a merge without sound (%s)" % case)
                back_to_menu(s, "the menu after playing without sound (%s)" % case)
                if then.startswith("sound back"):
                    mend_sound(s, fault)
                    mended = time.time()
                    level = wait_for_sound(s, "music after the %s came back" % fault.split()[0])
                    print("%s: the music is back at RMS %.1f within %.1f s" % (case, level, time.time() - mended))
                rc, took = end_game(s, then.split(", then ")[-1])
            print("%s: exit status %s after %.1f s, lines %r" % (case, rc, took, own_lines(s)))
            check(rc == 0, "%s: exit status %s; stderr %r" % (case, rc, s.game_stderr()))
            # SIGTERM at once races the game's own noticing of the loss: on a
            # slow machine the line may come first, and either way is right.
            expected = [[], [SOUND_LOST]] if then == "SIGTERM at once" else [[SOUND_LOST]]
            check(own_lines(s) in expected, "%s: the game's lines are %r" % (case, own_lines(s)))


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_exit_measured(s, timeout):
    """Waits for the game to end; returns (exit status, seconds waited, CPU
    seconds it used meanwhile)."""
    pid = s.game.pid
    before = cpu_ticks(pid) / os.sysconf("SC_CLK_TCK")
    started = time.time()
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            s.game.returncode = os.waitstatus_to_exitcode(status)
            return s.game.returncode, time.time() - started, usage.ru_utime + usage.ru_stime - before
        if time.time() - started > timeout:
            spent = cpu_ticks(pid) / os.sysconf("SC_CLK_TCK") - before
            raise TestFailure("the game still runs %d s after losing its display, having used %.1f s of CPU"
                              % (timeout, spent))
        time.sleep(0.05)


# (the display's server, the signal it gets): several times each, as a stop
# that races the game's frame may land anywhere in it.
DISPLAY_FAULTS = [("weston", signal.SIGTERM)] * 3 + [("weston", signal.SIGKILL)] * 3 + [("Xvfb", signal.SIGKILL)] * 2


def test_display_faults():
    for number, (server, sig) in enumerate(DISPLAY_FAULTS):
        case = "%s %s (%d)" % (server, signal.Signals(sig).name, number)
        with Session("display-fault", "wayland" if server == "weston" else "x11") as s:
            open_game(s)
            work = s.workdir()
            # A recording runs when the display goes.
            s.retry(lambda: s.key("Control_L", "F12"), lambda: os.listdir(work), "a recording to start")
            time.sleep(0.5)
            victim = next(p for p in s.procs if os.path.basename(p.args[0]) == server)
            os.kill(victim.pid, sig)
            rc, took, cpu = wait_exit_measured(s, 5)
            print("%s: exit status %s after %.2f s, %.2f s of CPU, lines %r"
                  % (case, rc, took, cpu, own_lines(s)))
            check(rc > 0, "%s: exit status %s (a lost display is a failure); stderr %r" % (case, rc, s.game_stderr()))
            lines = [line for line in own_lines(s) if line != NO_SOUND_SERVER]
            check(len(lines) == 1 and lines[0].startswith(DISPLAY_LOST),
                  "%s: the game's lines are %r" % (case, lines))
            # Ending takes the game well under 0.15 s of CPU, its recording's
            # last frame included; spinning on the dead connection until a
            # watchdog's deadline takes several tenths.
            check(cpu < 0.25, "%s: the game used %.2f s of CPU on its way out" % (case, cpu))
            gifs = [n for n in os.listdir(work) if n.endswith(".gif")]
            for name in gifs:
                check(gif_finished(os.path.join(work, name)), "%s: %s was left unfinished" % (case, name))


def test_no_display():
    with Session("nodisplay") as s:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([ARGS.game], env=env, cwd=s.workdir(), capture_output=True, timeout=30)
        lines = result.stderr.decode(errors="replace").splitlines()
        print("no display: status %d, stderr %r" % (result.returncode, lines))
        check(result.returncode > 0, "status %d without a display" % result.returncode)
        check(len(lines) == 1 and lines[0].startswith("orvanel:"), "stderr is not one orvanel: line")

        # A display name that nobody serves.
        env["DISPLAY"] = ":%d" % next(n for n in range(777, 999) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        result = subprocess.run([ARGS.game], env=env, cwd=s.workdir(), capture_output=True, timeout=30)
        lines = result.stderr.decode(errors="replace").splitlines()
        print("missing display %s: status %d, stderr %r" % (env["DISPLAY"], result.returncode, lines))
        check(result.returncode > 0, "status %d with a missing display" % result.returncode)
        check(lines and lines[-1].startswith("orvanel:"), "no orvanel: line for a missing display")
        check(not [n for n in os.listdir(s.workdir()) if n.startswith("core")], "core dump written")


def test_broken_grid_shader():
    """A grid shader that does not compile leaves a plain, working picture."""
    with Session("broken-shader") as s:
        pic = open_game(s)
        for presses in range(2):
            ratio = column_ratio(pic, 0, 0, 1280, 250)
            check(ratio > 0.99, "grid lines with a broken grid shader (%d F4): %.3f" % (presses, ratio))
            s.key("F4")
            s.settle()
            pic = s.shot()
            check(is_menu(pic), "menu texts after F4")
        before = start_run(s)
        score_box = SCORE_BOX
        s.move(*cell_centre(4, 4))
        s.retry(s.click, s.showing(lambda p: p.region_diff(before, *score_box) > 0), "a merge")
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE with a broken grid shader", s.quit_with_escape())


ALLOWED_PREFIXES = ["/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/usr/share/", "/etc/", "/dev/", "/proc/",
                    "/sys/", "/tmp/.X11-unix/", "/run/user/", "/var/lib/dbus/machine-id", "/var/cache/fontconfig/"]
MEDIA_SUFFIXES = (".png", ".gif", ".ogg", ".wav", ".mp3", ".qoi", ".frag", ".vert", ".vs", ".fs", ".glsl")


def test_no_files_opened():
    with Session("strace") as s:
        log = os.path.join(s.base, "strace.log")
        home = os.environ.get("HOME", "/root")
        open_game(s, prefix=["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", log])
        start_run(s)
        s.click(*cell_centre(4, 4))
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE under strace", s.quit_with_escape())
        check(os.listdir(s.workdir()) == [], "the game left files behind: %s" % os.listdir(s.workdir()))

        run_dir = s.game_env()["XDG_RUNTIME_DIR"]
        allowed = ALLOWED_PREFIXES + [run_dir + "/", os.path.join(home, ".config/pulse/"),
                                      os.path.join(home, ".cache/mesa_shader_cache"),
                                      os.path.join(home, ".Xauthority"), os.path.join(home, ".asoundrc"),
                                      os.path.join(home, ".drirc"), os.path.join(home, ".XCompose"),
                                      os.path.join(home, ".Xdefaults"), os.path.join(home, ".pulse/")]
        opened = set()
        with open(log) as f:
            for line in f:
                if " open" not in line or '"' not in line:
                    continue
                opened.add(line.split('"')[1])
        source = os.path.realpath(ARGS.source) + "/"
        build = os.path.realpath(ARGS.build) + "/"
        work = os.path.realpath(s.workdir())
        bad = []
        for path in sorted(opened):
            absolute = os.path.normpath(os.path.join(work, path))
            if absolute.startswith((source, build)) and absolute != os.path.realpath(ARGS.game):
                bad.append(path + "  (project tree)")
            elif absolute == work or absolute.startswith(work + "/"):
                bad.append(path + "  (working directory)")
            elif absolute.lower().endswith(MEDIA_SUFFIXES):
                bad.append(path + "  (image, sound or shader file)")
            elif not (absolute + "/").startswith(tuple(allowed)) and not absolute.startswith(tuple(allowed)):
                bad.append(path + "  (not a system path)")
        if bad:
            print("all opened paths:\n  " + "\n  ".join(sorted(opened)))
        check(not bad, "the game opened files it should not:\n  " + "\n  ".join(bad))
        print("%d paths opened, all system files" % len(opened))


def test_under_x():
    """Runs a test program (--game) on a private X server."""
    with Session("under-x") as s:
        s.start_display()
        result = subprocess.run([ARGS.game], env=s.game_env(), timeout=150)
        check(result.returncode == 0, "%s failed with status %d" % (ARGS.game, result.returncode))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("group")
    parser.add_argument("--game", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--expected", help="the expected_picture helper")
    parser.add_argument("--seed", type=int, help="the seed the game under test is built with")
    ARGS = parser.parse_args()
    return run_group(globals(), ARGS.group)


if __name__ == "__main__":
    sys.exit(main())
