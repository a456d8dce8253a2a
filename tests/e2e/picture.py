#!/usr/bin/python3
"""The picture pinned: the overlay's texts, the board and the sun where the
design puts them, the overlay's numbers read back, the world pass and the
grid effect against pictures computed from first principles, and a grid
shader that does not compile. One group per CTest test (e2e_common.py
gives the command line)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (GAME_LAYOUT, LOST_LAYOUT, MENU_LAYOUT, NOWHERE, SCORE_BOX, Session, TestFailure,  # noqa: E402
                     cell_centre, check, column_ratio, is_lost, is_menu)
from e2e_common import (ARGS, back_to_menu, expect_clean_exit, main, open_game, seeded_level,  # noqa: E402
                        sprite_corner, start_run)
from reference_picture import click_and_wait, losing_clicks  # noqa: E402
import seeded_play  # noqa: E402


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


# Merges on the seeded first board (targets 3, 2 and 2) that leave two ice
# and a rock; then the merges that meet the targets, for level 2.
NUMBERS_CLICKS = [(0, 0), (0, 2), (0, 5)]
LEVEL_UP_CLICKS = [(0, 3), (0, 7), (2, 1), (2, 4), (2, 6)]


def text_inks(s, rows):
    """For each (text, x, y, size, colour) row, the box the library's default
    font colours for it and the set of (x, y) window pixels it colours:
    the glyphs themselves, drawn by the helper in a window of its own."""
    lines = "".join("%d %d %d %s\n" % (x, y, size, text) for text, x, y, size, _ in rows)
    out = s.tool([ARGS.expected, "ink"], input=lines.encode(), timeout=120).stdout.decode().splitlines()
    inks = []
    while out:
        x0, y0, x1, y1 = map(int, out.pop(0).split())
        ink = {(x0 + i, y) for y in range(y0, y1) for i, ch in enumerate(out.pop(0)) if ch == "#"}
        inks.append(((x0, y0, x1, y1), ink))
    check(len(inks) == len(rows), "the helper drew %d of %d texts" % (len(inks), len(rows)))
    return inks


# Around a text's box, where a text drawn with other numbers would colour
# pixels too: a few more digits to the right, and up to the lines above
# and below (lines of one colour stand 8 pixels apart).
INK_MARGIN = (16, 6, 80, 6)


def shown_ink(pic, colour, box):
    x0, y0, x1, y1 = box
    left, up, right, down = INK_MARGIN
    target = tuple(colour)
    return {(x, y) for y in range(max(0, y0 - up), min(pic.height, y1 + down))
            for x in range(max(0, x0 - left), min(pic.width, x1 + right)) if pic.pixel(x, y) == target}


def read_back(s, pic, row, values):
    """The text of `row` ("%i" for its numbers) whose glyphs the window
    shows, trying each number from 0 to `values` - 1 in every place; None
    if none of them."""
    text, x, y, size, colour = row
    places = text.count("%i")
    candidates = [filled(row, *(n // values ** k % values for k in range(places))) for n in range(values ** places)]
    for candidate, (box, ink) in zip(candidates, text_inks(s, candidates)):
        if shown_ink(pic, colour, box) == ink:
            return candidate[0]
    return None


def check_numbers(s, pic, screen, rows, templates):
    """Each text with numbers must colour, in its colour, exactly the pixels
    the font colours for it, and no others around it: its numbers read back
    from the window, glyph by glyph. On a failure, reads what the window
    shows instead."""
    wrong, right = [], []
    for row, template, (box, ink) in zip(rows, templates, text_inks(s, rows)):
        shown = shown_ink(pic, row[4], box)
        if shown == ink:
            right.append(row[0])
        else:
            read = read_back(s, pic, template, 10)
            wrong.append("%r reads %s (%d pixels missing, %d too many)" % (
                row[0], repr(read) if read else "as no text with numbers below 10", len(ink - shown),
                len(shown - ink)))
    print("%s: %d texts with numbers read back: %s" % (screen, len(right), ", ".join(right)))
    if wrong:
        pic.save(os.path.join(s.base, "numbers-%s.ppm" % screen.replace(" ", "-")))
        s.keep = True
    check(not wrong, "%s numbers wrong:\n  %s" % (screen, "\n  ".join(wrong)))


def game_numbers(state):
    """The play screen's texts with numbers, filled in for a seeded state."""
    rows = [filled(GAME_LAYOUT[i + 1], c, t) for i, (c, t) in enumerate(zip(state.counts(), state.targets))]
    return rows + [filled(GAME_LAYOUT[4], state.level), filled(GAME_LAYOUT[5], state.score)]


def filled(row, *numbers):
    text, x, y, size, colour = row
    for n in numbers:
        text = text.replace("%i", str(n), 1)
    return (text, x, y, size, colour)


def dust_sprite():
    """Alpha of the DUST cell's 32 x 32 sprite, from the sheet the game embeds."""
    raw = subprocess.run(["convert", os.path.join(ARGS.source, "assets", "sprites.png"), "-crop", "32x32+64+0",
                          "+repage", "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [[raw[(y * 32 + x) * 4 + 3] for x in range(32)] for y in range(32)]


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
    """Holds G, capturing as fast as captures go, until the sun has shown
    through ten dust cells: wherever it shows through one, the cell's
    opaque pixels must be the cell's own, not the sun's."""
    cells = [(r, c) for r in range(9) for c in range(9) if board[r][c] == "d"]
    behind = set()
    captures = 0
    s.xdo("keydown", "g")
    try:
        # With G the sun crosses the view in about a second and a half and
        # comes round again some five seconds later: on a busy machine,
        # where a capture can take half a second, it takes a few crossings.
        deadline = time.time() + 40
        while len(behind) < 10 and time.time() < deadline:
            pic = s.shot()
            captures += 1
            behind |= sun_through_cells(s, pic, reference, cells, alpha)
    finally:
        s.xdo("keyup", "g")
    print("%d captures: the sun showed through %d dust cells and covered none" % (captures, len(behind)))
    check(len(behind) >= 10, "the sun showed through only %d cells: it did not cross the board" % len(behind))


def sun_through_cells(s, pic, reference, cells, alpha):
    """The dust cells the sun shows through in `pic`; fails if it covers
    any of their opaque pixels."""
    behind = set()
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
    return behind


def test_picture_geometry():
    """The overlay's texts, the board and the sun where the design puts them,
    measured in the real window of the game built with a fixed seed, and
    the overlay's numbers read back where counts and targets differ."""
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
        # The fresh level's capture (read now: the helper takes its time,
        # and the sun must not reach the board before the effect goes off):
        # every count 0 below its target.
        check_numbers(s, pic, "play", game_rows[1:], GAME_LAYOUT[1:])

        # Merges that leave each count below its target and the three counts
        # unlike one another, and a score of two digits; then a planned
        # loss, so that the loss screen's numbers are known too.
        states = seeded_play.play(ARGS.expected, ARGS.seed, NUMBERS_CLICKS)
        for cell, state in zip(NUMBERS_CLICKS, states[1:]):
            click_and_wait(s, cell, state)
        last = states[-1]
        check(all(c < t for c, t in zip(last.counts(), last.targets)) and len(set(last.counts())) == 3
              and last.score >= 10, "the seeded merges leave counts %s of targets %s, score %d"
              % (last.counts(), last.targets, last.score))
        s.move(*NOWHERE)
        check_numbers(s, s.shot(), "play after merges", game_numbers(last), GAME_LAYOUT[1:])

        # The next level: its number, and the score carried over.
        clicks = NUMBERS_CLICKS + LEVEL_UP_CLICKS
        states = seeded_play.play(ARGS.expected, ARGS.seed, clicks)
        check(states[-1].outcome == "level_up" and states[-1].level == 2,
              "the seeded merges do not reach level 2: %s" % [state.outcome for state in states])
        for cell, state in zip(LEVEL_UP_CLICKS, states[len(NUMBERS_CLICKS) + 1:]):
            click_and_wait(s, cell, state)
        s.move(*NOWHERE)
        check_numbers(s, s.shot(), "level 2", game_numbers(states[-1]), GAME_LAYOUT[1:])

        more = losing_clicks(ARGS.expected, ARGS.seed, clicks)
        ending = seeded_play.play(ARGS.expected, ARGS.seed, clicks + more)
        for cell, state in zip(more, ending[len(clicks) + 1:]):
            click_and_wait(s, cell, state)
        lost = s.wait_for(is_lost, "the loss screen")
        check_text_layout(lost, "loss", lost_rows, lost_want)
        check_text_layout(lost, "loss, numbers", lost_starts, starts_want, open_right=True)
        check_numbers(s, lost, "loss", [filled(LOST_LAYOUT[1], ending[-1].level),
                                        filled(LOST_LAYOUT[2], ending[-1].score)], LOST_LAYOUT[1:3])


def test_reference_picture():
    """The world pass, and the grid effect over it, against pictures
    computed from the sprites and the formulas alone
    (tests/e2e/reference_picture.py)."""
    import reference_picture
    reference_picture.check_reference_picture(ARGS)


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


if __name__ == "__main__":
    sys.exit(main(globals()))
