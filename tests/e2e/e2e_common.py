"""What the end-to-end tests of the orvanel executable share: the command
line every group file takes, and the steps of play that many groups (and
the browser's tests, tests/web/) take alike: opening the game,
starting a run, reaching the loss screen, a whole run, and reading the
captures the game saves.

Each group file (screens_and_keys.py, picture.py, sound.py, faults.py,
capture_faults.py, desktops.py) runs one group per CTest test:

    FILE.py GROUP --game EXE --source DIR --build DIR [--expected HELPER --seed N]
            [--hold-frames LIB] [--pad-library SO]
"""
import argparse
import os
import struct
import subprocess
import time

from harness import (GAME_TEXTS, LOST_TITLE_BOX, NOWHERE, SCORE_BOX, TestFailure, capture_when, cell_centre, check,
                     is_game, is_lost, is_menu, lift_fits, lifted_cell, on_face, run_group, texts_present)

# The command line, filled in by main() before a group runs.
ARGS = argparse.Namespace()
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


def face_sum(pic, cell, lift=0):
    """The sum of the colours on a cell's top face, a diamond 128 x 64 window
    pixels, drawn `lift` pixels higher."""
    import numpy
    ys, xs = numpy.mgrid[0:pic.height, 0:pic.width]
    return int(pic.array()[on_face(xs, ys, cell, lift)].sum())


def lift_evidence(away, over, box, lift=8):
    """Among the pixels in `box` that the hover changed, how many look like
    the resting picture tinted and moved up by `lift` pixels, and how many
    like it tinted in place. Only pixels where the two explanations disagree
    count."""
    x0, y0, x1, y1 = box
    lifted, flat = lift_fits(away, over, lift)
    return int(lifted[y0:y1, x0:x1].sum()), int(flat[y0:y1, x0:x1].sum())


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


def shot_when(session, good, timeout=10):
    """The first capture for which `good` holds, or None after `timeout`
    seconds."""
    pic, held = capture_when(session.shot, good, timeout)
    return pic if held else None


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
    # Each picture is waited for, not taken after a pause: on a busy machine
    # the game may not have drawn the pointer's last move yet. The hover is
    # the cell drawn lifted against the board before; the board away from it
    # is the one that the hovered picture shows that cell lifted against.
    s.move(*NOWHERE)
    s.settle()
    before = s.shot()
    hovered = None
    for cell in [(4, 4), (3, 4), (4, 3), (5, 5), (3, 3)]:
        s.move(*cell_centre(*cell))
        over = shot_when(s, lambda p, cell=cell: lifted_cell(before, p)[0] == cell, timeout=5)
        if over is not None:
            hovered = cell
            break
    check(hovered is not None, "hovering inner cells lifted none of them")
    s.move(*NOWHERE)
    away = shot_when(s, lambda p: lifted_cell(p, over)[0] == hovered)
    if away is None:
        over.save(os.path.join(s.base, "hovered.ppm"))
        s.keep = True
    check(away is not None, "the hovered cell %s stayed lifted with the pointer off the board (pictures in %s)"
          % (hovered, s.base))
    far = cell_box(7, 1)
    # Its face, lifted, against its face at rest: the box around the cell
    # also holds what the lift uncovers below it and what the sun lights
    # behind its neighbours, which can outweigh the tint.
    lifted_face, resting_face = face_sum(over, hovered, lift=8), face_sum(away, hovered)
    print("hovered cell %s: its face sums to %d lifted, %d at rest" % (hovered, lifted_face, resting_face))
    darker = lifted_face < resting_face
    if over.region_diff(away, *far) != 0 or not darker:
        away.save(os.path.join(s.base, "hover-away.ppm"))
        over.save(os.path.join(s.base, "hover-over.ppm"))
        s.keep = True
    check(over.region_diff(away, *far) == 0, "hovering %s changed a far cell (pictures in %s)" % (hovered, s.base))
    check(darker, "the hovered cell %s did not get darker (pictures in %s)" % (hovered, s.base))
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


def seeded_level():
    """The targets and board of the first level the seeded game rolls."""
    out = subprocess.run([ARGS.expected, "level", str(ARGS.seed)], capture_output=True, check=True,
                         timeout=30).stdout.decode().split()
    return tuple(map(int, out[:3])), out[3:12]


def sprite_corner(row, column):
    """Window position of a cell's sprite's top-left on the play camera: the
    board's formula, (16 c - 16 r - 16, 8 c + 8 r), through the camera that
    puts world (0, 80) at the window's centre, four pixels to a unit."""
    wx, wy = 16 * column - 16 * row - 16, 8 * column + 8 * row
    return 640 + 4 * wx, 360 + 4 * (wy - 80)


def keep_pictures(s, **pictures):
    for name, pic in pictures.items():
        pic.save(os.path.join(s.base, name + ".ppm"))
    s.keep = True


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
    return read_gif(path)[:4]


def gif_seconds(path):
    """How long a GIF plays once through: the sum of its frames' delays."""
    return sum(read_gif(path)[4]) / 100


def read_gif(path):
    """(width, height, frame count, has NETSCAPE2.0 loop, the frames'
    delays in hundredths of a second) of a GIF file, read to its trailer."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:6] == b"GIF89a", "%s does not start with GIF89a" % path)
    width, height, flags = struct.unpack("<HHB", data[6:11])
    pos = 13
    if flags & 0x80:
        pos += 3 << ((flags & 7) + 1)
    frames = 0
    loop = False
    delays = []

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
            if data[pos + 1] == 0xF9:
                delays.append(struct.unpack("<H", data[pos + 4:pos + 6])[0])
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
    return width, height, frames, loop, delays


def own_lines(s):
    return [line for line in s.game_stderr().splitlines() if line.startswith("orvanel:")]


def wait_for_line_starting(s, start, what, timeout=15):
    deadline = time.time() + timeout
    while not [line for line in own_lines(s) if line.startswith(start)]:
        check(s.game.poll() is None, "the game exited (%s) waiting for %s: %s"
              % (s.game.returncode, what, s.game_stderr()))
        check(time.time() < deadline, "no %s within %d s; stderr: %r" % (what, timeout, s.game_stderr()))
        time.sleep(0.1)


def main(groups):
    """Runs the group named on the command line, test_GROUP among `groups`
    (a group file's globals()); returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("group")
    parser.add_argument("--game", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--expected", help="the expected_picture helper")
    parser.add_argument("--seed", type=int, help="the seed the game under test is built with")
    parser.add_argument("--hold-frames", help="the preload library that holds the game's frame loop")
    parser.add_argument("--pad-library", help="the virtual gamepads' preload library")
    vars(ARGS).update(vars(parser.parse_args()))
    return run_group(groups, ARGS.group)
