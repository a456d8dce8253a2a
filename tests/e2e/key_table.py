"""What each key does on each screen, as a player sees it: one row per key
and screen, checked from outside the window.

| key          | MENU             | GAME                 | LOST            |
|--------------|------------------|----------------------|-----------------|
| SPACE        | starts a run     | nothing              | back to menu    |
| ESCAPE       | quits            | back to menu         | back to menu    |
| R            | nothing          | restart at level 1   | nothing         |
| G (held)     | nothing          | the sun runs fast    | nothing         |
| F4           | toggles effect   | toggles effect       | toggles effect  |
| F12          | screenshot       | screenshot           | screenshot      |
| Left Ctrl+F12| recording        | recording            | recording       |
"""
import os
import time

from harness import (NOWHERE, SCORE_BOX, Session, TestFailure, cell_centre, changed_beyond_sun, check, column_ratio,
                     is_game, is_lost, is_menu, recording_marker, sun_box)

MENU_REGION = (0, 0, 1280, 250)
BOARD_REGION = (144, 40, 1136, 500)
# A key whose effect cannot be seen ("nothing") is given this long to act
# before the picture is looked at again: a dozen frames even on a busy
# machine. Every other row waits on what it changes.
NOTHING_WAIT = 1.0
# Keys are held as a player holds them, longer than the harness's least:
# several frames even on a busy machine.
HOLD = 0.4

TABLE = [
    ("MENU", "space", "starts a run"),
    ("MENU", "r", "nothing"),
    ("MENU", "g", "nothing"),
    ("MENU", "F4", "toggles the effect"),
    ("MENU", "F12", "screenshot"),
    ("MENU", "Control_L+F12", "recording"),
    ("GAME", "space", "nothing"),
    ("GAME", "r", "restart at level 1"),
    ("GAME", "g", "the sun runs fast"),
    ("GAME", "F4", "toggles the effect"),
    ("GAME", "F12", "screenshot"),
    ("GAME", "Control_L+F12", "recording"),
    ("GAME", "Escape", "back to menu"),
    ("LOST", "space", "back to menu"),
    ("LOST", "r", "nothing"),
    ("LOST", "g", "nothing"),
    ("LOST", "F4", "toggles the effect"),
    ("LOST", "F12", "screenshot"),
    ("LOST", "Control_L+F12", "recording"),
    ("LOST", "Escape", "back to menu"),
    ("MENU", "Escape", "quits"),
]


class Keys:
    def __init__(self, s, start_run, reach_loss, gif_finished):
        self.s = s
        self.start_run, self.reach_loss, self.gif_finished = start_run, reach_loss, gif_finished
        self.effect_on = True  # the grid effect is on from start-up

    def screen(self):
        pic = self.s.shot()
        for name, test in [("MENU", is_menu), ("GAME", is_game), ("LOST", is_lost)]:
            if test(pic):
                return name, pic
        return None, pic

    def go_to(self, want):
        s = self.s
        name, pic = self.screen()
        if name == want:
            return pic
        if name != "MENU":
            s.press_until("Escape", is_menu, "the menu")
        if want == "MENU":
            return s.shot()
        if want == "GAME":
            return self.start_run(s)
        return self.reach_loss(s)

    def files(self, suffix):
        return sorted(n for n in os.listdir(self.s.workdir()) if n.endswith(suffix))

    def effect_shown(self, pic, region):
        ratio = column_ratio(pic, *region)
        return ratio < 0.96 if self.effect_on else ratio > 0.99

    # -- one row -----------------------------------------------------------------
    def row(self, screen, key, expect):
        s = self.s
        s.move(*NOWHERE)  # no cell hovered
        self.go_to(screen)
        s.settle()
        # The clock starts before the capture, so the sun's reach is never short.
        shot_at = time.time()
        before = s.shot()
        names = key.split("+")
        press = lambda: s.key(*names, hold=HOLD)  # noqa: E731
        if expect == "starts a run":
            press()
            s.wait_for(is_game, "a run")
        elif expect == "back to menu":
            press()
            s.wait_for(is_menu, "the menu")
            check(s.still_running(), "the game ended")
        elif expect == "quits":
            press()
            rc = s.wait_exit()
            check(rc == 0, "exit status %s" % rc)
        elif expect == "nothing":
            if key == "g":
                s.hold("g", 1.5)
            else:
                press()
            time.sleep(NOTHING_WAIT)
            after = s.shot()
            name, _ = self.screen()
            check(name == screen, "the screen became %s" % name)
            if screen == "GAME":
                # In play the sun moves on at its own pace meanwhile.
                changed = changed_beyond_sun(before, after, sun_box(before), time.time() - shot_at)
            else:
                changed = after.region_diff(before, 0, 0, 1280, 720)
            check(changed == 0, "%d pixels changed" % changed)
        elif expect == "restart at level 1":
            # A merge first, so that a restart shows in the score.
            fresh = before
            s.move(*cell_centre(4, 4))
            s.settle()
            hovered = s.shot()
            s.retry(s.click, s.showing(lambda p: p.region_diff(hovered, *SCORE_BOX) > 0), "a merge")
            s.move(*NOWHERE)
            s.settle()
            merged = s.shot()
            press()
            pic = s.wait_for(lambda p: is_game(p) and p.region_diff(fresh, *SCORE_BOX) == 0,
                             "the score of a fresh run")
            check(pic.region_diff(merged, *BOARD_REGION) > 2000, "the board did not change")
        elif expect == "the sun runs fast":
            # It goes farther than its own pace could take it since `before`.
            box = sun_box(before)
            s.xdo("keydown", "g")
            try:
                s.wait_for(lambda p: changed_beyond_sun(before, p, box, time.time() - shot_at) > 5000,
                           "the sun running fast", timeout=10)
            finally:
                s.xdo("keyup", "g")
        elif expect == "toggles the effect":
            self.effect_on = not self.effect_on
            press()
            if screen == "LOST":
                # The loss screen's world is black: the choice shows on the menu.
                s.press_until("Escape", is_menu, "the menu")
                time.sleep(NOTHING_WAIT)
                check(self.effect_shown(s.shot(), MENU_REGION), "the effect did not toggle")
            else:
                region = MENU_REGION if screen == "MENU" else BOARD_REGION
                s.wait_for(lambda p: self.effect_shown(p, region), "the effect %s" % ("on" if self.effect_on
                                                                                     else "off"))
        elif expect == "screenshot":
            # A second screenshot does no harm, so a press lost on a busy
            # machine is pressed again, as the capture test does.
            pngs = self.files(".png")
            s.retry(lambda: s.key(*names, hold=HOLD), lambda: len(self.files(".png")) > len(pngs),
                    "a screenshot", wait=8)
        elif expect == "recording":
            pngs, gifs = self.files(".png"), self.files(".gif")
            # A recording shows by its marker while it runs; its file
            # appears only once it is finished.
            s.key(*names, hold=HOLD)
            s.wait_for(recording_marker, "the recording marker")
            # Frames are slow while recording: a player's keys stay down for
            # longer than a frame, and so do these.
            s.key(*names, hold=1.0)
            deadline = time.time() + 30
            while len(self.files(".gif")) == len(gifs):
                check(time.time() < deadline, "no recording saved")
                time.sleep(0.1)
            new = [os.path.join(s.workdir(), n) for n in self.files(".gif") if n not in gifs]
            while not all(self.gif_finished(g) for g in new):
                check(time.time() < deadline, "the recording did not finish")
                time.sleep(0.1)
            check(self.files(".png") == pngs, "Left Ctrl + F12 also saved a screenshot")
        else:
            raise TestFailure("no check for %r" % expect)


def check_keys_by_screen(game, start_run, reach_loss, gif_finished):
    """Every row of the table in one run of the game; a failing row is named
    with its screen, key and what it should have done."""
    with Session("keys") as s:
        s.start_display()
        s.start_game(game)
        s.wait_for(is_menu, "the menu")
        keys = Keys(s, start_run, reach_loss, gif_finished)
        for screen, key, expect in TABLE:
            try:
                keys.row(screen, key, expect)
            except TestFailure as failure:
                raise TestFailure("%s on %s should do '%s': %s" % (key, screen, expect, failure))
            print("%-13s on %-4s: %s" % (key, screen, expect))
