#!/usr/bin/python3
"""The Windows build under Wine, driven as the Linux tests drive the Linux
build (tests/harness/wine.py's WineSession takes the same calls), on Xvfb
with openbox and Mesa's software OpenGL. One group per CTest test, one at a
time (they share the build folder's Wine prefix):

    wine_tests.py GROUP --game ORVANEL.EXE --linux-game ORVANEL --windows-build DIR
                  [--installer SETUP.EXE]

--windows-build is the Windows build folder: its Wine prefix (wine/) and
the tests' own Windows programs (the desktop's holder, the console that
starts the game, the press that starts a window's drag).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import (HEIGHT, NOWHERE, SCORE_BOX, TITLE, WIDTH, Picture, Session, TestFailure, WineSession,  # noqa: E402
                     cell_centre, check, is_game, is_menu, lifted_cell, recording_marker, run_group,
                     windows_user_folder)
from e2e_common import (NO_AUDIO_DEVICE, back_to_menu, expect_clean_exit, gif_finished, gif_frames,  # noqa: E402
                        own_lines, play_a_run, png_size, reach_loss, start_run, wait_for_line_starting)
import faults  # noqa: E402
from sound import longest_quiet, read_wav  # noqa: E402

ARGS = argparse.Namespace()
SOUND_LOST = "orvanel: the sound device went away"


def session(name, **kwargs):
    build = ARGS.windows_build
    return WineSession(name, os.path.join(build, "wine"), os.path.join(build, "orvanel_wine_desktop.exe"), **kwargs)


def helper(name):
    return os.path.join(ARGS.windows_build, name)


def open_game(s, **kwargs):
    s.start_display()
    s.start_game(ARGS.game, **kwargs)
    return s.wait_for(is_menu, "the menu")


def png_picture(path):
    """A PNG file's pixels, decoded by ImageMagick."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    check(ppm.returncode == 0, "%s is no picture: %s" % (path, ppm.stderr.decode(errors="replace")))
    return Picture.from_ppm(ppm.stdout)


def captures_in(folder):
    """The folder's files, and those Windows hides (Wine keeps a file's
    attributes beside it, as user.DOSATTRIB)."""
    names = sorted(os.listdir(folder))
    hidden = []
    for name in names:
        try:
            attributes = int(os.getxattr(os.path.join(folder, name), "user.DOSATTRIB").split(b"\0")[0], 16)
        except OSError:
            attributes = 0
        if name.startswith(".") or attributes & 0x2:
            hidden.append(name)
    return names, hidden


def linux_menu():
    """The Linux build's menu, as the same capture sees it."""
    with Session("wine-menu-reference") as s:
        s.start_display()
        s.start_game(ARGS.linux_game)
        pic = s.wait_for(is_menu, "the Linux build's menu")
        expect_clean_exit(s, "ESCAPE on the Linux build's menu", s.quit_with_escape())
        return pic


def keep_picture(s, name, pic):
    path = os.path.join(s.base, name + ".ppm")
    pic.save(path)
    s.keep = True
    return path


def test_play():
    """The same game: the menu is the Linux build's to the pixel, a whole run
    plays, the keyboard's cursor merges, F12 and Ctrl+F12 save whole files
    beside one already there, and Escape on the menu, the close button and
    Alt+F4 each end it with status 0."""
    reference = linux_menu()
    with session("play") as s:
        work = s.workdir()
        known = b"not a screenshot, keep me\n"
        with open(os.path.join(work, "screenshot000.png"), "wb") as f:
            f.write(known)
        menu = open_game(s)
        differing = menu.region_diff(reference, 0, 0, WIDTH, HEIGHT)
        if differing:
            keep_picture(s, "menu-windows", menu)
            keep_picture(s, "menu-linux", reference)
        check(differing == 0, "the menu differs from the Linux build's by %d (pictures in %s)" % (differing, s.base))

        # F12: a whole PNG of the menu, written in binary, beside the file
        # that was there.
        shot = os.path.join(work, "screenshot001.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(shot), "F12 writing screenshot001.png")
        with open(os.path.join(work, "screenshot000.png"), "rb") as f:
            check(f.read() == known, "screenshot000.png was overwritten")
        check(png_size(shot) == (WIDTH, HEIGHT), "the screenshot is %s" % (png_size(shot),))
        saved = png_picture(shot)
        check(saved.region_diff(reference, 0, 0, WIDTH, HEIGHT) == 0, "the screenshot is not the menu as shown")

        play_a_run(s)

        # The keyboard's cursor: the first arrow shows it (the pointer is off
        # the board), Enter merges there.
        pic = start_run(s)
        s.move(*NOWHERE)
        s.settle()
        away = s.shot()
        shown = s.press_until("Right", lambda p: lifted_cell(away, p)[0] is not None, "the board cursor")
        cursor = lifted_cell(away, shown)[0]
        print("the arrow showed the cursor on %s" % (cursor,))
        before = s.shot()
        s.press_until("Return", lambda p: p.region_diff(before, *SCORE_BOX) > 0, "a merge at the cursor by Enter")

        # Ctrl+F12 records; the file appears whole, and only when stopped.
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Ctrl+F12 starting a recording",
                wait=20)
        time.sleep(1.5)
        names, _ = captures_in(work)
        check(not [n for n in names if n.endswith(".gif")], "a recording shows before it is finished: %s" % names)
        gif = os.path.join(work, "screenrec002.gif")
        s.retry(lambda: s.key("Control_L", "F12"), lambda: os.path.exists(gif) and gif_finished(gif),
                "Ctrl+F12 finishing screenrec002.gif", wait=20)
        width, height, frames, loop = gif_frames(gif)
        check((width, height, loop) == (WIDTH, HEIGHT, True) and frames > 1,
              "the recording is %dx%d, %d frames, loop %s" % (width, height, frames, loop))
        names, hidden = captures_in(work)
        check(names == ["screenrec002.gif", "screenshot000.png", "screenshot001.png"] and not hidden,
              "the working folder holds %s, hidden %s" % (names, hidden))
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE on the menu", s.quit_with_escape())
        check(s.game_stderr() == NO_AUDIO_DEVICE, "stderr: %r" % s.game_stderr())

        # The close button on the board, Alt+F4 on the loss screen.
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        start_run(s)
        s.close_request()
        expect_clean_exit(s, "the close button during play")
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        start_run(s)
        reach_loss(s)
        s.key("alt+F4")
        expect_clean_exit(s, "Alt+F4 on the loss screen")


def record_then(s, what):
    """A run, and a recording of it under way for a second or so."""
    start_run(s)
    s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Ctrl+F12 starting a recording (%s)"
            % what, wait=20)
    time.sleep(1.2)


def one_whole_recording(work, what):
    names, hidden = captures_in(work)
    gifs = [n for n in names if n.endswith(".gif")]
    check(len(gifs) == 1 and gif_finished(os.path.join(work, gifs[0])) and not hidden,
          "%s: the folder holds %s (hidden %s), not one whole recording" % (what, names, hidden))
    frames = gif_frames(os.path.join(work, gifs[0]))[2]
    print("%s: %s whole, %d frames" % (what, gifs[0], frames))


def test_endings():
    """Ctrl+C in the console the game was started from, and the end of the
    session (logging off), each end it cleanly with its recording saved:
    Ctrl+C with status 0, the session's end before Windows ends the
    process."""
    with session("endings") as s:
        s.start_display()
        work = s.workdir()
        status = os.path.join(work, "status.txt")

        def from_console(what, end):
            """The game started from a console, as cmd starts it, ended by
            `end(console window)` while it records."""
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))
            s.start_game(ARGS.game, argv=["wine", "wineconsole", s.windows_path(helper("orvanel_console_parent.exe")),
                                          s.windows_path(status), s.windows_path(ARGS.game)])
            s.wait_for(is_menu, "the menu of the game started from a console")
            record_then(s, what)
            found = s.tool(["xdotool", "search", "--name", "orvanel_console_parent"], check_rc=False).stdout.split()
            check(found, "no console window")
            started = time.time()
            end(found[0].decode())
            while not os.path.exists(status):
                check(time.time() - started < 10, "%s: the game did not end within 10 s" % what)
                time.sleep(0.05)
            took = time.time() - started
            time.sleep(0.2)
            with open(status) as f:
                said = f.read().strip()
            print("%s: the game ended in %.1f s with status %s" % (what, took, said))
            check(said == "0", "%s: exit status %s" % (what, said))
            os.remove(status)
            one_whole_recording(work, what)
            s.wait_exit(10)

        def ctrl_c(console):
            s.tool(["xdotool", "windowactivate", "--sync", console])
            s.xdo("key", "--window", console, "ctrl+c")

        # (A console closed is not tried: Wine's console sends no
        # CTRL_CLOSE_EVENT, it ends the programs in it at once.)
        from_console("Ctrl+C in its console", ctrl_c)

        # Logging off: Windows asks every window, tells it the session ends,
        # then ends what is left.
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        record_then(s, "the session's end")
        started = time.time()
        ended = s.wine("wineboot", "--end-session", "--shutdown", timeout=60)
        check(ended.returncode == 0, "wineboot --end-session failed: %s" % ended.stderr.decode(errors="replace"))
        rc = s.wait_exit(10)
        print("the session's end: the game ended in %.1f s with status %s" % (time.time() - started, rc))
        check(rc == 0, "the session's end: exit status %s, stderr %r" % (rc, s.game_stderr()))
        one_whole_recording(work, "the session's end")


def window_origin(s):
    geometry = s.tool(["xdotool", "getwindowgeometry", "--shell", s.window]).stdout.decode()
    values = dict(line.split("=") for line in geometry.split())
    return int(values["X"]), int(values["Y"])


def test_sound():
    """The music reaches a private PulseAudio through Wine's sound driver,
    plays on while the window is dragged (Windows holds the frame loop in
    its move loop meanwhile), and comes back after the server restarts,
    the game playing on without it in between."""
    with session("sound") as s:
        s.start_pulse()
        open_game(s)
        level = faults.wait_for_sound(s, "the music")
        print("the music plays on the sink at RMS %.1f" % level)

        # A press on the title bar, held, and moved: the frame loop waits
        # inside the move loop until the button is up, the music does not.
        # The press lands on the menu first (it starts a run), so the game's
        # thread knows the button is down when the move begins.
        recording = os.path.join(s.base, "dragged.wav")
        rate = 44100
        recorder = s.spawn(["parec", "-d", "e2e_sink.monitor", "--file-format=wav", "--format=s16le",
                            "--rate=%d" % rate, "--channels=1", "--latency-msec=50", recording], env=s.game_env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def recorded_seconds():
            return max(0, os.path.getsize(recording) - 44) / 2 / rate if os.path.exists(recording) else 0

        deadline = time.time() + 20
        while recorded_seconds() < 0.5:
            check(time.time() < deadline and recorder.poll() is None, "the recorder does not record")
            time.sleep(0.05)
        x0, y0 = window_origin(s)
        s.move(WIDTH // 2, HEIGHT - 40)
        s.xdo("mousedown", "1")
        s.wait_for(is_game, "a run started by the press")
        drag = subprocess.run(["wine", helper("orvanel_start_window_drag.exe")], env=s.wine_env(), timeout=60)
        check(drag.returncode == 0, "the drag could not be started (status %s)" % drag.returncode)
        held_from = recorded_seconds()
        for _ in range(30):
            s.xdo("mousemove_relative", "--", "-4", "-3")
            time.sleep(0.1)
        held_until = recorded_seconds()
        moved = window_origin(s)
        s.xdo("mouseup", "1")
        time.sleep(0.5)
        recorder.terminate()
        recorder.wait(5)
        print("the window moved from (%d, %d) to (%d, %d) while the button was held" % (x0, y0, *moved))
        check(abs(moved[0] - x0) >= 60 and abs(moved[1] - y0) >= 40,
              "the window was not dragged: from (%d, %d) to (%d, %d)" % (x0, y0, *moved))
        mono, recorded_rate = read_wav(recording)
        quiet, where = longest_quiet(mono, recorded_rate, held_from, held_until)
        print("while the window was dragged (%.1f s of the recording) the longest quiet was %.3f s, at %.2f s"
              % (held_until - held_from, quiet, where))
        check(quiet <= 0.2, "the music stopped for %.2f s while the window was dragged" % quiet)
        check(s.wait_for(is_game, "play after the drag"), "no play after the drag")

        # The server killed: the game says so once and plays on; back, the
        # music is back.
        faults.break_sound(s, "pulseaudio", "server killed")
        wait_for_line_starting(s, SOUND_LOST, "line on the lost sound")
        before = s.shot()
        s.move(*cell_centre(4, 4))
        s.retry(s.click, s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0), "a merge without sound")
        faults.mend_sound(s, "pulseaudio", "server killed")
        mended = time.time()
        level = faults.wait_for_sound(s, "the music after the server came back", timeout=20)
        print("the music is back at RMS %.1f within %.1f s" % (level, time.time() - mended))
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE after the sound came back", s.quit_with_escape())
        check(own_lines(s) == [SOUND_LOST + "; playing on without sound until one is back"],
              "the game's lines: %r" % own_lines(s))


class InstalledGame:
    """The game started by the installed shortcut: a process the session
    did not start itself, found by its Windows path. Its status is not the
    session's to know."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                if f.read().split(")")[-1].split()[0] != "Z":
                    return None
        except OSError:
            pass
        self.returncode = 0
        return self.returncode

    def wait(self, timeout):
        deadline = time.time() + timeout
        while self.poll() is None:
            if time.time() > deadline:
                raise subprocess.TimeoutExpired("the installed game", timeout)
            time.sleep(0.1)
        return self.returncode


def process_running(path_part):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if path_part.encode() in f.read().replace(b"\\", b"/").lower():
                    return int(entry)
        except OSError:
            continue
    return None


def test_installer():
    """The installer installs for the player alone, silently (/S): the game
    and its licence, a Start-menu shortcut, the uninstaller listed under
    Apps, and Pictures\\Orvanel; the shortcut starts the game there, so its
    captures land among the player's pictures; the uninstaller removes it
    all, silently, and keeps the pictures."""
    check(ARGS.installer and os.path.exists(ARGS.installer), "no installer: run make windows-package")
    with session("installer") as s:
        s.start_display()
        key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\io.github.orvanel.orvanel"
        programs = windows_user_folder(s.prefix, "AppData", "Local", "Programs", "Orvanel")
        pictures = windows_user_folder(s.prefix, "Pictures", "Orvanel")
        shortcut = windows_user_folder(s.prefix, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                       "Programs", "Orvanel.lnk")
        # The prefix is the build folder's, for every run: what an earlier
        # run left goes first.
        for path in (programs, pictures):
            shutil.rmtree(path, ignore_errors=True)
        if os.path.exists(shortcut):
            os.remove(shortcut)
        s.wine("reg", "delete", key, "/f")
        installed = s.wine(s.windows_path(ARGS.installer), "/S", timeout=120)
        check(installed.returncode == 0, "the silent install failed (%s)" % installed.returncode)
        check(sorted(os.listdir(programs)) == ["LICENSE.txt", "orvanel.exe", "uninstall.exe"],
              "installed: %s" % sorted(os.listdir(programs)))
        with open(os.path.join(programs, "orvanel.exe"), "rb") as f, open(ARGS.game, "rb") as g:
            check(f.read() == g.read(), "the installed game is not the one built")
        check(os.path.isfile(shortcut), "no Start-menu shortcut at %s" % shortcut)
        check(os.path.isdir(pictures) and not os.listdir(pictures), "no empty Pictures\\Orvanel")
        listed = s.wine("reg", "query", key, "/v", "DisplayName")
        check(listed.returncode == 0 and b"Orvanel" in listed.stdout, "the uninstaller is not listed under Apps")

        # As the Start menu starts it.
        s.spawn(["wine", "start", "/unix", shortcut], env=s.wine_env(), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        pid = None
        while pid is None:
            check(time.time() < deadline, "the shortcut started no game")
            pid = process_running("programs/orvanel/orvanel.exe")
            time.sleep(0.1)
        s.game = InstalledGame(pid)
        s.find_window()
        s.wait_for(is_menu, "the menu of the installed game")
        shot = os.path.join(pictures, "screenshot000.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(shot), "F12 saving into Pictures\\Orvanel")
        check(png_size(shot) == (WIDTH, HEIGHT), "the screenshot is %s" % (png_size(shot),))
        check(sorted(os.listdir(programs)) == ["LICENSE.txt", "orvanel.exe", "uninstall.exe"],
              "the install folder changed: %s" % sorted(os.listdir(programs)))
        s.key("Escape")
        s.game.wait(15)

        # The uninstaller copies itself aside and works from there.
        removed = s.wine(os.path.join(programs, "uninstall.exe"), "/S", timeout=120)
        check(removed.returncode == 0, "the silent uninstall failed (%s)" % removed.returncode)
        deadline = time.time() + 30
        while os.path.exists(programs) or os.path.exists(shortcut):
            check(time.time() < deadline, "the uninstaller left %s" % [p for p in (programs, shortcut)
                                                                        if os.path.exists(p)])
            time.sleep(0.1)
        listed = s.wine("reg", "query", key)
        check(listed.returncode != 0, "the uninstaller left its key under Apps")
        check(os.listdir(pictures) == ["screenshot000.png"], "Pictures\\Orvanel after the uninstall: %s"
              % os.listdir(pictures))


def test_start_up_failure():
    """A graphics driver without OpenGL 3.3: the game says why on stderr and
    in a message box, since one started from the Start menu has no terminal,
    and ends with status 1 once the box is closed."""
    with session("no-opengl-3.3") as s:
        s.start_display()
        # Mesa then offers no context newer than OpenGL 3.0.
        s.start_game(ARGS.game, extra_env={"MESA_GL_VERSION_OVERRIDE": "3.0"}, wait=False)
        deadline = time.time() + 30
        while True:
            check(s.game.poll() is None, "the game ended (%s) without a message box: %r"
                  % (s.game.returncode, s.game_stderr()))
            found = s.tool(["xdotool", "search", "--name", "^Orvanel$"], check_rc=False).stdout.split()
            if found:
                break
            check(time.time() < deadline, "no message box within 30 s")
            time.sleep(0.1)
        lines = own_lines(s)
        check(len(lines) == 1 and lines[0].startswith("orvanel: cannot open a 1280x720 window with OpenGL 3.3: "),
              "stderr: %r" % s.game_stderr())
        box = found[0].decode()
        check(s.tool(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                     check_rc=False).stdout.strip() == b"", "a game window shows beside the box")
        s.tool(["xdotool", "windowactivate", "--sync", box])
        s.xdo("key", "--window", box, "Return")
        rc = s.wait_exit(15)
        check(rc == 1, "status %s after the message box" % rc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group")
    parser.add_argument("--game", required=True, help="orvanel.exe")
    parser.add_argument("--linux-game", required=True, help="the Linux build's orvanel")
    parser.add_argument("--windows-build", required=True, help="the Windows build folder")
    parser.add_argument("--installer", help="orvanel-VERSION-setup.exe")
    vars(ARGS).update(vars(parser.parse_args()))
    check(os.path.exists(ARGS.game), "no %s: run make windows" % ARGS.game)
    return run_group(globals(), ARGS.group)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
