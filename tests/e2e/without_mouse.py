"""Play without a mouse, as a player on the keyboard or on a gamepad plays
it, checked from outside the window on the fixed-seed game, whose first
board the helper knows (nearly all dust; cell (5, 2) empty).

| input                 | MENU         | GAME                              | LOST         |
|-----------------------|--------------|-----------------------------------|--------------|
| arrows, keypad arrows | nothing      | move the cursor (first shows it)  | nothing      |
| Enter, keypad Enter   | starts a run | merge at the cursor, if it shows  | back to menu |
| Alt+Enter             | (fullscreen) | (fullscreen), no merge            | (fullscreen) |
| SPACE                 | starts a run | nothing, cursor or not            | back to menu |
| pad D-pad, left stick | nothing      | move the cursor (first shows it)  | nothing      |
| pad A                 | starts a run | merge at the cursor               | back to menu |
| pad B                 | nothing      | back to menu                      | back to menu |
| pad Y                 | nothing      | restart at level 1                | nothing      |
| pad RT or RB, held    | nothing      | the sun runs fast                 | nothing      |
| pad Back              | toggles the effect, on every screen                               |
| pad Start             | starts a run | nothing                           | back to menu |

The cursor's cell is drawn as the hovered cell is: a lifted, tinted cell
found in a capture (lifted_cell) tells where the cursor is.
"""
import os
import subprocess
import time

from harness import (NOWHERE, SCORE_BOX, Session, TestFailure, cell_centre, changed_beyond_sun, check,
                     column_ratio, is_game, is_lost, is_menu, lifted_cell, Picture, sun_box)
from harness.virtual_pads import VirtualPads
import seeded_play

# A key or button whose effect cannot be seen ("nothing") is given this
# long to act before the picture is looked at again.
NOTHING_WAIT = 1.0
BOARD_REGION = (144, 40, 1136, 500)
MENU_REGION = (0, 0, 1280, 250)
# The cell the merge is made on, from the centre: two rows down, two columns
# left, far from where the sun comes in. On the first board it makes a rock.
MERGE_CELL = (6, 2)
PATH_TO_MERGE_CELL = ["Down", "Down", "Left", "Left"]


def screen_of(pic):
    return "MENU" if is_menu(pic) else "GAME" if is_game(pic) else "LOST" if is_lost(pic) else "?"


class Play:
    """One session's game seen from outside: where the cursor is, a picture
    with no cell lifted to find it against, and what the helper says the
    board holds."""

    def __init__(self, s, args):
        self.s, self.args = s, args
        self.clicks = []   # merges made on the first board, for the helper
        self.away = None   # the board with nothing lifted

    def state(self):
        return seeded_play.play(self.args.expected, self.args.seed, self.clicks)[-1]

    def rest(self):
        """The pointer moved, and left off the board: the highlight is the
        pointer's, on no cell, in the picture it returns."""
        x, y = NOWHERE
        self.s.move(x + 3, y + 3)
        self.s.settle(0.1)
        self.s.move(x, y)
        self.s.settle()
        self.away = self.s.shot()
        return self.away

    def lifted(self, cell, what):
        """Waits until the capture shows `cell`, and no other, lifted against
        the picture at rest."""
        board = self.state().board
        check(board[cell[0]][cell[1]] != ".", "test fault: %s is empty on the board:\n%s" % (cell, "\n".join(board)))
        try:
            return self.s.wait_for(lambda p: lifted_cell(self.away, p)[0] == cell, what, timeout=10)
        except TestFailure:
            got = lifted_cell(self.away, self.s.shot())
            raise TestFailure("%s: the lifted cell is %s, not %s (most lifted pixels: %s)" % (what, got[0], cell,
                                                                                            got[1]))

    def nothing_changes(self, what, act):
        """`act` changes nothing on the screen, beyond the sun's own pace: the
        sun is found where two pictures before it differ (it may be anywhere
        on its orbit, behind the board too)."""
        s = self.s
        first = s.shot()
        time.sleep(0.3)
        before = s.shot()
        moving = motion_box(first, before)
        started = time.time()
        act()
        time.sleep(NOTHING_WAIT)
        after = s.shot()
        check(screen_of(after) == screen_of(before), "%s: the screen became %s" % (what, screen_of(after)))
        changed = changed_beyond_sun(before, after, moving, time.time() - started + 0.5)
        if changed:
            before.save(os.path.join(s.base, "nothing-before.ppm"))
            after.save(os.path.join(s.base, "nothing-after.ppm"))
            s.keep = True
        check(changed == 0, "%s: %d pixels changed (pictures in %s)" % (what, changed, s.base))
        return after


def motion_box(a, b):
    """The box of the pixels that differ between two pictures, None if none."""
    import numpy
    ys, xs = numpy.nonzero((a.array() != b.array()).any(axis=2))
    if not len(xs):
        return None
    return int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1


# -- captures ----------------------------------------------------------------------

def f12(s):
    """The game's own screenshot (F12) as a Picture, with the times before the
    key went down and when its file was whole."""
    work = s.workdir()
    known = set(os.listdir(work))
    before = time.time()
    s.key("F12")
    deadline = time.time() + 20
    while True:
        new = [n for n in os.listdir(work) if n not in known and n.endswith(".png") and not n.startswith(".")]
        if new:
            break
        check(time.time() < deadline, "F12 saved no screenshot")
        time.sleep(0.02)
    done = time.time()
    ppm = subprocess.run(["convert", os.path.join(work, new[0]), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True).stdout
    return Picture.from_ppm(ppm), before, done


def start_by(s, act, what):
    """Starts a run by `act` and returns the times between which it began."""
    before = time.time()
    act()
    s.wait_for(is_game, what)
    return before, time.time()


def same_picture(a, b, seconds, what, s):
    """Equal outside where the sun can have moved in `seconds`."""
    boxes = [box for box in (sun_box(a), sun_box(b)) if box]
    box = None
    if boxes:
        box = (min(x[0] for x in boxes), min(x[1] for x in boxes), max(x[2] for x in boxes),
               max(x[3] for x in boxes))
    changed = changed_beyond_sun(a, b, box, seconds)
    if changed:
        a.save(os.path.join(s.base, "first.ppm"))
        b.save(os.path.join(s.base, "second.ppm"))
        s.keep = True
    check(changed == 0, "%s: %d pixels differ beyond the sun's reach in %.1f s (pictures in %s)"
          % (what, changed, seconds, s.base))


# -- the keyboard -------------------------------------------------------------------

def keyboard_merge(args):
    """A run started with Enter, the cursor walked from the centre to the
    merge cell and Enter pressed there, then an F12 capture with the cursor
    on the merged cell and the pointer off the board. Returns the session
    still open, the capture and its run-time window."""
    s = Session("cursor")
    s.start_display()
    s.start_game(args.game)
    s.wait_for(is_menu, "the menu")
    s.move(*NOWHERE)
    start = start_by(s, lambda: s.key("Return"), "Enter starting a run")
    play = Play(s, args)
    play.rest()
    # The first arrow only shows the cursor, on the centre; then the path.
    s.key("Down")
    play.lifted((4, 4), "the first arrow showing the cursor on the centre")
    s.xdo("key", "--delay", "40", *PATH_TO_MERGE_CELL)
    play.lifted(MERGE_CELL, "the cursor walked to %s" % (MERGE_CELL,))
    before = s.shot()
    s.key("Return")
    merged = s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "Enter merging at the cursor")
    play.clicks.append(MERGE_CELL)
    check(play.state().outcome == "merged", "test fault: the merge cell does not merge on the first board")
    check(merged.region_diff(before, *BOARD_REGION) > 2000, "Enter at the cursor barely changed the board")
    shot, c0, c1 = f12(s)
    return s, play, shot, (c0 - start[1], c1 - start[0])


def click_merge(args, run_time):
    """The same merge by a click, in a game of its own, captured with F12 at
    about the same time into its run, the pointer left over the cell."""
    with Session("click") as s:
        s.start_display()
        s.start_game(args.game)
        s.wait_for(is_menu, "the menu")
        s.move(*NOWHERE)
        start = start_by(s, lambda: s.key("space"), "SPACE starting a run")
        s.move(*cell_centre(*MERGE_CELL))
        s.settle()
        before = s.shot()
        s.click()
        s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "a click merging")
        # At the same point of the sun's orbit as the other capture.
        wait = (run_time[0] + run_time[1]) / 2 - (time.time() - (start[0] + start[1]) / 2)
        time.sleep(max(0.0, wait))
        shot, c0, c1 = f12(s)
        return shot, (c0 - start[1], c1 - start[0])


def check_keyboard(args):
    """Every keyboard row of the table, the cursor at the four edges, a held
    arrow's repeat, the mouse taking the highlight back; and a merge by Enter
    at a chosen cell against a click on it in another game: the same picture,
    score included, an F12 capture of the cursor's highlight against one of
    the pointer's."""
    s, play, by_enter, enter_time = keyboard_merge(args)
    with s:
        by_click, click_time = click_merge(args, enter_time)
        spread = max(enter_time[1], click_time[1]) - min(enter_time[0], click_time[0])
        same_picture(by_enter, by_click, spread, "the merge by Enter at the cursor against a click there", s)
        print("Enter at the cursor and a click on %s: the same picture (sun apart, %.1f s)" % (MERGE_CELL, spread))
        check_cursor_rows(s, play)
        check_lost_and_menu_rows(s, play)


def check_cursor_rows(s, play):
    # The cursor shows on the merged cell still (a rock, too small a face to
    # find lifted): the first arrow shows it there, the next two move it
    # over the empty cell above to the dust beyond.
    play.rest()
    s.xdo("key", "--delay", "40", "Up", "Up", "Up")
    play.lifted((4, 2), "three Ups after the pointer moved, the first showing the cursor where it was")
    # Keys that do nothing in play: SPACE with the cursor shown, Alt+Enter
    # (the desktop's fullscreen key, which on a bare X server changes
    # nothing to see).
    for name, keys in [("SPACE", ["space"]), ("Alt+Enter", ["Alt_L", "Return"]),
                       ("Alt+keypad Enter", ["Alt_L", "KP_Enter"])]:
        play.nothing_changes(name + " in play with the cursor shown", lambda: s.key(*keys))
    # Each edge: more presses than the board has cells that way. The
    # keypad's arrows, as they come with Num Lock off, and the plain ones.
    edges = [(["Up"] * 8, (0, 2)), (["KP_Right"] * 10, (0, 8)), (["Down"] * 10, (8, 8)),
             (["KP_Left"] * 10, (8, 0)), (["KP_Up"] * 3, (5, 0)), (["Right", "KP_Up"], (4, 1))]
    for keys, cell in edges:
        s.xdo("key", "--delay", "30", *keys)
        play.lifted(cell, "%s to %s" % (" ".join(keys), cell))
    print("the cursor at the four edges: stopped there")
    # Held: the desktop repeats the key, and each repeat steps.
    s.xdo("keydown", "Up", "sleep", "1.5", "keyup", "Up")
    play.lifted((0, 1), "Up held from (4, 1)")
    print("Up held: repeated to the top edge")
    # The pointer takes the highlight back; an arrow then starts the cursor
    # on the pointer's cell, and moves it off the pointer.
    s.move(*cell_centre(2, 6))
    play.lifted((2, 6), "the pointer over (2, 6) after the cursor")
    s.key("KP_Down")
    s.settle()
    play.lifted((2, 6), "the first arrow showing the cursor under the pointer")
    s.key("Left")
    play.lifted((2, 5), "Left moving the cursor off the pointer")
    x, y = cell_centre(2, 6)
    s.move(x + 4, y)
    play.lifted((2, 6), "the pointer moving again, taking the highlight back")
    print("the mouse takes the highlight back, and the arrows start from under it")
    # Enter with the cursor hidden merges nothing, even over a cell.
    play.nothing_changes("Enter with the cursor hidden, the pointer over a cell",
                         lambda: s.key("Return"))


def check_lost_and_menu_rows(s, play):
    # To the loss screen by the keyboard alone: the cursor walked to each
    # losing cell and Enter or the keypad's Enter there.
    from reference_picture import losing_clicks
    more = losing_clicks(play.args.expected, play.args.seed, play.clicks)
    play.rest()
    s.key("Up")
    at = (2, 5)  # where the cursor was left
    for n, cell in enumerate(more):
        keys = (["Down"] * (cell[0] - at[0]) + ["Up"] * (at[0] - cell[0]) + ["Right"] * (cell[1] - at[1])
                + ["Left"] * (at[1] - cell[1]))
        if keys:
            s.xdo("key", "--delay", "30", *keys)
        at = cell
        s.settle()
        before = s.shot()
        s.key("KP_Enter" if n % 2 else "Return")
        play.clicks.append(cell)
        if play.state().outcome == "overshoot":
            s.wait_for(is_lost, "the loss screen after Enter at %s" % (cell,))
        else:
            s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "Enter merging at %s" % (cell,))
    print("the loss screen reached by the keyboard alone, %d merges" % len(play.clicks))
    for name, keys in [("the arrows", ["Up", "Down", "Left", "Right", "KP_Up"]), ("Alt+Enter", ["alt+Return"])]:
        play.nothing_changes(name + " on the loss screen", lambda keys=keys: s.xdo("key", "--delay", "30",
                                                                                      *keys))
    s.key("KP_Enter")
    s.wait_for(is_menu, "the keypad's Enter leaving the loss screen")
    for name, keys in [("the arrows", ["Up", "Down", "Left", "Right", "KP_Down"]), ("Alt+Enter", ["alt+Return"]),
                       ("Alt+Enter undone", ["alt+Return"])]:
        play.nothing_changes(name + " on the menu", lambda keys=keys: s.xdo("key", "--delay", "30", *keys))
    s.key("KP_Enter")
    s.wait_for(is_game, "the keypad's Enter starting a run")
    s.press_until("Escape", is_menu, "the menu")
    rc = s.quit_with_escape()
    check(rc == 0, "exit status %s" % rc)
    print("Enter and the keypad's on the menu and the loss screen act as SPACE; the arrows and Alt+Enter do not")



def check_keyboard_wayland(args):
    """The keyboard cursor on a native Wayland window, whose keys reach the
    game through the compositor and whose key repeat SDL makes itself from
    what the compositor says: Enter starts a run, the first arrow shows the
    cursor on the centre and the next walk it, a held arrow repeats to the
    edge, and Enter merges at the cursor."""
    with Session("cursor-wayland", "wayland") as s:
        s.start_display()
        s.start_game(args.game)
        s.wait_for(is_menu, "the menu")
        start_by(s, lambda: s.key("Return"), "Enter starting a run")
        s.confirm_pointer()
        play = Play(s, args)
        play.rest()
        s.key("Down")
        play.lifted((4, 4), "the first arrow showing the cursor on the centre")
        s.xdo("key", "--delay", "40", *PATH_TO_MERGE_CELL)
        play.lifted(MERGE_CELL, "the cursor walked to %s" % (MERGE_CELL,))
        before = s.shot()
        s.key("Return")
        merged = s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "Enter merging at the cursor")
        play.clicks.append(MERGE_CELL)
        check(play.state().outcome == "merged", "test fault: the merge cell does not merge on the first board")
        check(merged.region_diff(before, *BOARD_REGION) > 2000, "Enter at the cursor barely changed the board")
        # From the merged cell, over the empty (5, 2) to the dust above,
        # then held to the top edge.
        play.rest()
        s.xdo("key", "--delay", "40", "Up", "Up", "Up")
        play.lifted((4, 2), "three Ups after the pointer moved")
        s.xdo("keydown", "Up", "sleep", "1.5", "keyup", "Up")
        play.lifted((0, 2), "Up held from (4, 2)")
        s.press_until("Escape", is_menu, "the menu")
        rc = s.quit_with_escape()
        check(rc == 0, "exit status %s" % rc)
        print("on Wayland: the arrows walk the cursor, a held arrow repeats, Enter merges at the cursor")


# -- gamepads ------------------------------------------------------------------------

def check_gamepads(args):
    """Every row of the pads' table, on SDL's virtual controllers plugged into
    the game from outside: the stick's dead zone, a held direction's repeat,
    a pad pulled out and plugged in again during play with buttons held, and
    two pads driving the one cursor."""
    with Session("pads") as s:
        pads = VirtualPads(s, args.pad_library)
        s.start_display()
        s.start_game(args.game, extra_env=pads.game_env())
        s.wait_for(is_menu, "the menu")
        s.move(*NOWHERE)
        pads.attach(0)
        play = Play(s, args)
        effect_on = [True]

        def effect_shown(pic, region):
            ratio = column_ratio(pic, *region)
            return ratio < 0.96 if effect_on[0] else ratio > 0.99

        def toggle(region, where):
            effect_on[0] = not effect_on[0]
            pads.press("Back")
            s.wait_for(lambda p: effect_shown(p, region), "Back toggling the effect " + where)

        # The menu: B never quits, the face buttons and the D-pad do nothing.
        for name in ["B", "Y", "X", "Down", "Right"]:
            play.nothing_changes("pad %s on the menu" % name, lambda name=name: pads.press(name))
        check(s.still_running(), "B on the menu ended the game")
        toggle(MENU_REGION, "on the menu")
        toggle(MENU_REGION, "on the menu, back")
        pads.press("A")
        s.wait_for(is_game, "A starting a run")
        play.rest()

        # The cursor: the D-pad shows it, the stick moves it past half its travel.
        pads.press("Down")
        play.lifted((4, 4), "the D-pad showing the cursor on the centre")
        pads.push("LeftX", 0.3, frames=20)
        pads.push("LeftY", -0.3, frames=20)
        play.lifted((4, 4), "the stick at 0.3 of its travel, moving nothing")
        pads.push("LeftX", 0.8)
        play.lifted((4, 5), "the stick at 0.8 to the right")
        pads.push("LeftY", -0.8)
        play.lifted((3, 5), "the stick at 0.8 upwards")
        # Held: after 0.35 s it repeats, eight a second, to the edge.
        pads.hold("Left", frames=60, seconds=1.2)
        play.lifted((3, 0), "Left held on the D-pad")
        print("pads: the stick's dead zone kept, a held direction repeated")

        # A merges at the cursor; Start does nothing in play.
        for name in ["Down", "Down", "Down", "Right", "Right"]:
            pads.press(name)
        play.lifted(MERGE_CELL, "the D-pad walking the cursor to %s" % (MERGE_CELL,))
        before = s.shot()
        pads.press("A")
        s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "A merging at the cursor")
        play.clicks.append(MERGE_CELL)
        merged = s.shot()
        play.nothing_changes("Start in play", lambda: pads.press("Start"))
        toggle(BOARD_REGION, "in play")
        toggle(BOARD_REGION, "in play, back")
        for name in ["RT", "RB"]:
            sun_runs_fast(s, pads, name)

        # Two pads drive the one cursor. The first pulled out and plugged in
        # again beside the second, which stays: the new one plays too.
        pads.attach(1)
        pads.press("Up", pad=1)
        pads.press("Right", pad=1)
        play.lifted((5, 3), "the second pad moving the cursor")
        pads.detach(0)
        pads.attach(0)
        pads.press("Up", pad=0)
        play.lifted((4, 3), "the first pad, plugged in again beside the second, moving the cursor")
        # Pulled out with the sun's trigger and a direction held, plugged in
        # again: nothing stays held, and it plays.
        pads.set_axis("RT", 1.0)
        pads.set_button("Left", True)
        pads.wait_frames(3)
        pads.detach(0)
        check(s.still_running(), "the game ended when a pad was pulled out")
        play.lifted((4, 2), "Left held on the first pad")
        play.nothing_changes("a pad pulled out with buttons held", lambda: None)
        play.nothing_changes("the pad plugged in again", lambda: pads.attach(0))
        pads.press("Up", pad=0)
        play.lifted((3, 2), "the pad plugged in again moving the cursor")
        print("pads: two drive the one cursor; pulled out and plugged in again in play, nothing held over")
        # The second pad alone in its place: its Y held restarts the run once,
        # not once a frame.
        pads.detach(0)
        pads.set_button("Y", True, pad=1)
        first = s.wait_for(lambda p: is_game(p) and p.region_diff(merged, *SCORE_BOX) != 0, "Y restarting")
        pads.wait_frames(20)
        again = s.shot()
        pads.set_button("Y", False, pad=1)
        check(changed_beyond_sun(first, again, sun_box(first), 2.0) == 0,
              "the second pad's Y, held with the first pulled out, restarted the run again and again")
        pads.attach(0)
        print("pads: Y restarts once")

        # The loss screen: Y does nothing, B, A and Start lead to the menu;
        # from the menu Start starts a run.
        from e2e_common import reach_loss
        for name in ["B", "A", "Start"]:
            reach_loss(s)
            if name == "B":
                play.nothing_changes("Y on the loss screen", lambda: pads.press("Y"))
                play.nothing_changes("the D-pad on the loss screen", lambda: pads.press("Up"))
            pads.press(name)
            s.wait_for(is_menu, "%s on the loss screen" % name)
            pads.press("Start")
            s.wait_for(is_game, "Start on the menu")
        print("pads: B, A and Start leave the loss screen, Start starts a run")
        s.press_until("Escape", is_menu, "the menu")
        rc = s.quit_with_escape()
        check(rc == 0, "exit status %s" % rc)


def sun_runs_fast(s, pads, name):
    """The trigger or shoulder held speeds the sun past its own pace."""
    shot_at = time.time()
    before = s.shot()
    box = sun_box(before)
    if name == "RT":
        pads.set_axis("RT", 1.0)
    else:
        pads.set_button("RB", True)
    try:
        s.wait_for(lambda p: changed_beyond_sun(before, p, box, time.time() - shot_at) > 5000,
                   "the sun running fast with %s held" % name, timeout=10)
    finally:
        if name == "RT":
            pads.set_axis("RT", 0.0)
        else:
            pads.set_button("RB", False)
    pads.wait_frames(3)
    print("pads: %s held runs the sun fast" % name)
