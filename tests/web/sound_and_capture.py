#!/usr/bin/python3
"""The page's sound, which starts at the first click or key press, and its
F12 and Left Ctrl + F12 captures, offered as downloads."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BrowserSession  # noqa: E402
from harness import HEIGHT, SCORE_BOX, WIDTH, cell_centre, check, is_menu  # noqa: E402
from e2e_common import NOWHERE, gif_frames, png_size, start_run  # noqa: E402
from web_common import ARGS, main, open_game  # noqa: E402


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
    a click on nothing adds none; the music rests while the tab is hidden
    and comes back with it."""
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

        # A hidden tab: the browser runs none of the game's frames, and the
        # music rests with the game (a sound still playing ends as it
        # would: the loss sound, the longest, lasts 1.1 s); shown again,
        # both go on.
        check(s.hide_tab() == "hidden", "the game's tab did not hide behind another")
        hidden_at, frames = page_now(), s.frames()
        deadline = time.time() + 30
        while s.probe()["levels"][-1][0] < hidden_at + 3000:
            check(time.time() < deadline, "the page's clock did not reach 3 s after the tab was hidden")
            time.sleep(0.1)
        resting = loudest(s.probe()["levels"], hidden_at + 1500, hidden_at + 3000)
        check(s.frames() == frames, "the hidden tab ran %d frames" % (s.frames() - frames))
        check(s.show_tab() == "visible", "the game's tab did not come back to the front")
        shown_at = page_now()
        probe = wait_probe(s, lambda p: any(t > shown_at and rms > music_typical / 4 for t, rms, _ in p["levels"]),
                           "the music after the tab was shown again")
        back = loudest(probe["levels"], shown_at, probe["levels"][-1][0])
        print("hidden: level %.4f from 1.5 s to 3 s after; shown again: music at %.4f" % (resting, back))
        check(resting < 0.0005, "the music played on in a hidden tab (level %.4f)" % resting)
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


if __name__ == "__main__":
    sys.exit(main(globals()))
