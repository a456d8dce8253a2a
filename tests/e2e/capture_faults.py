#!/usr/bin/python3
"""Screenshots and recordings when the folder under them fails, with the
real pieces: a disk that fills, hang-up and kill signals during a
recording, a folder without unnamed files (FUSE), one that hangs or is slow
to flush, and a second game sharing the folder from another PID namespace.
One group per CTest test (e2e_common.py gives the command line)."""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (WIDTH, HEIGHT, Session, TestFailure, check, is_menu, recording_marker)  # noqa: E402
from e2e_common import (ARGS, back_to_menu, expect_clean_exit, gif_finished, gif_frames, gif_seconds,  # noqa: E402
                        main, open_game, own_lines, png_size, start_run)


def marker_stays_off(s, seconds=1.5):
    """True if, once the screen has caught up, no capture over more than one
    blink of the marker shows it. The game says a recording ended in the
    frame it ends, and a busy machine can show the frame before for a while
    longer, so the first look waits for a picture without the marker."""
    gone_by = time.time() + 5
    while recording_marker(s.shot()):
        if time.time() > gone_by:
            return False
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
                "a recording to start", wait=20)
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
    s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker), "Left Ctrl + F12 starting a recording",
            wait=20)
    s.wait_for(lambda p: not recording_marker(p), "the marker's blink")
    s.wait_for(recording_marker, "the marker's blink")
    os.kill(s.game.pid, signal.SIGKILL)
    s.wait_exit()
    names = os.listdir(work)
    check(not [n for n in names if n.startswith("screen")], "SIGKILL left %s under final names" % names)


def gifs_in(work):
    return sorted(n for n in os.listdir(work) if n.endswith(".gif"))


def wait_for_new_gif(s, work, known, timeout):
    """The name of a GIF saved beside `known`, finished, or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        new = [n for n in gifs_in(work) if n not in known]
        if new and gif_finished(os.path.join(work, new[0])):
            return new[0]
        time.sleep(0.05)
    return None


def quick_recording(s):
    """Ctrl+F12 twice, 30 ms apart: the recording stops before its next
    frame is due, and still holds the frame it started on. Where both chords
    fell in one slow frame, the game saw one and is recording: that pair did
    not land as meant, so a third chord ends that recording and the pair is
    sent again."""
    work = s.workdir()
    open_game(s)
    quick = None
    for attempt in range(5):
        known = gifs_in(work)
        s.xdo(*INSTANT_RECORD_CHORD, "sleep", "0.03", *INSTANT_RECORD_CHORD)
        quick = wait_for_new_gif(s, work, known, 3)
        if quick:
            break
        s.wait_for(recording_marker, "a GIF or a recording after two chords")
        print("the two chords fell in one frame; a third ends the recording")
        s.xdo(*INSTANT_RECORD_CHORD)
        check(wait_for_new_gif(s, work, known, 10), "the recording not saved")
    check(quick, "no two chords 30 ms apart landed in two frames in five tries")
    width, height, frames, _ = gif_frames(os.path.join(work, quick))
    check((width, height) == (WIDTH, HEIGHT) and frames >= 1, "the quick recording %s is %dx%d with %d frames"
          % (quick, width, height, frames))
    print("the quick recording %s holds %d frame(s)" % (quick, frames))
    said = [line for line in own_lines(s) if "recording" in line or "save" in line]
    check(not said, "the game said: %s" % said)
    expect_clean_exit(s, "ESCAPE after a quick recording", s.quit_with_escape())


def without_unnamed_files(s):
    """Mounts a FUSE folder (bindfs, in the foreground) over the working
    folder: FUSE has no unnamed files, so captures are written under a
    hidden temporary name. Returns the process serving it; unmount_work
    undoes it."""
    work = s.workdir()
    backing = os.path.join(s.base, "backing")
    os.makedirs(backing, exist_ok=True)
    served = s.spawn(["bindfs", "-f", backing, work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while not os.path.ismount(work):
        check(served.poll() is None and time.time() < deadline, "bindfs did not mount %s" % work)
        time.sleep(0.05)
    return served


def unmount_work(s):
    if s.game and s.game.poll() is None:
        s.game.kill()
        s.game.wait()
    subprocess.run(["umount", "-l", s.workdir()], check=False)


def killed_leftover_removed(s):
    """Where the folder has no unnamed files, SIGKILL during a recording
    leaves the hidden temporary file; the next game's next screenshot in
    that folder removes it, since its process is gone."""
    work = s.workdir()
    without_unnamed_files(s)
    try:
        open_game(s)
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker),
                "Left Ctrl + F12 starting a recording", wait=20)
        part = ".orvanel-%d-0.part" % s.game.pid
        check(os.listdir(work) == [part], "while recording the folder holds %s, not %s" % (os.listdir(work), part))
        os.kill(s.game.pid, signal.SIGKILL)
        s.wait_exit()
        check(os.listdir(work) == [part], "after SIGKILL the folder holds %s" % os.listdir(work))
        s.start_game(ARGS.game)
        s.wait_for(is_menu, "the menu")
        first = os.path.join(work, "screenshot000.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(first), "F12 writing screenshot000.png")
        s.wait_for(lambda p: os.listdir(work) == ["screenshot000.png"], "the leftover %s removed" % part)
        expect_clean_exit(s, "ESCAPE after the leftover went", s.quit_with_escape())
    finally:
        if os.listdir(work) != ["screenshot000.png"]:
            print("the folder holds %s" % os.listdir(work))
        unmount_work(s)


HANGING_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hanging_folder.py")

BOUND_LINE = "orvanel: saving the recording or closing the sound device and the window took too long"


def serve_hanging_folder(s, *options):
    """Mounts hanging_folder.py over the working folder (a share whose
    flush never returns, or with `options` one slow to flush); returns the
    folder behind it. unmount_work undoes it."""
    work = s.workdir()
    backing = os.path.join(s.base, "backing")
    os.makedirs(backing, exist_ok=True)
    served = s.spawn(["/usr/bin/python3", HANGING_FOLDER, *options, backing, work], stdout=subprocess.DEVNULL,
                     stderr=open(os.path.join(s.base, "hanging-folder.txt"), "wb"))
    deadline = time.time() + 20
    while not os.path.ismount(work):
        check(served.poll() is None and time.time() < deadline, "the hanging folder did not mount on %s" % work)
        time.sleep(0.05)
    return backing


def quit_while_folder_hangs(s):
    """The working folder stops answering (a network share gone away: its
    writes still land in the cache, its flush to disk never returns) while
    a recording runs. ESCAPE on the menu still ends the game in bounded
    time, with one line, and leaves no GIF under a final name."""
    backing = serve_hanging_folder(s)
    held = os.path.join(s.base, "fsync-held")
    try:
        open_game(s)
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker),
                "Left Ctrl + F12 starting a recording", wait=20)
        part = ".orvanel-%d-0.part" % s.game.pid
        s.wait_for(lambda p: os.path.exists(os.path.join(backing, part))
                   and os.path.getsize(os.path.join(backing, part)) > 10000, "frames of the recording written")
        started = time.time()
        rc = s.quit_with_escape()
        print("the game ended %.1f s after ESCAPE, its folder hanging" % (time.time() - started))
        check(os.path.exists(held), "the game never waited on the folder's flush; stderr: %s" % s.game_stderr())
        check(rc == 0, "exit status %s after the folder hung, stderr: %s" % (rc, s.game_stderr()))
        lines = own_lines(s)
        check([line for line in lines if line.startswith(BOUND_LINE)], "no line on the bounded ending: %s" % lines)
        check(not gifs_in(backing), "a recording was linked into place: %s" % os.listdir(backing))
    finally:
        unmount_work(s)


# A flush of the slow folder: longer than the ordinary bound of a save that
# has stopped moving (3 s).
SLOW_FLUSH_SECONDS = 4


def flushes(s, which):
    """The flushes the slow folder has taken ("held") or finished ("done"),
    as (path, thread id) pairs."""
    try:
        with open(os.path.join(s.base, "fsync-" + which)) as notes:
            return [(path, int(tid)) for path, tid in (line.split() for line in notes)]
    except FileNotFoundError:
        return []


def quit_while_folder_is_slow(s):
    """The working folder is slow but alive (a distant share, a USB stick):
    each flush to its disk takes 4 s, longer than a save that has stopped
    moving is given. A recording of a minute is flushed while it is made,
    away from the frames, which go on meanwhile; ESCAPE on the menu then
    waits for the last flush, and the whole recording is saved, status 0."""
    backing = serve_hanging_folder(s, "--fsync-seconds", str(SLOW_FLUSH_SECONDS))
    try:
        open_game(s)
        s.retry(lambda: s.key("Control_L", "F12"), s.showing(recording_marker),
                "Left Ctrl + F12 starting a recording", wait=20)
        began = time.time()
        main_thread = s.game.pid
        part = ".orvanel-%d-0.part" % main_thread

        def in_background(which):
            return [tid for path, tid in flushes(s, which) if path == "/" + part and tid != main_thread]

        # A flush of the recording while it is made, by a thread of its own:
        # the marker blinks on meanwhile, so no frame waits for it.
        deadline = time.time() + 30
        while len(in_background("held")) == len(in_background("done")) or not in_background("held"):
            check(time.time() < deadline, "the recording was not flushed while it was made: %s"
                  % flushes(s, "held"))
            check(s.game.poll() is None, "the game exited (%s): %s" % (s.game.returncode, s.game_stderr()))
            time.sleep(0.05)
        finished = len(in_background("done"))
        blinks, shown = 0, recording_marker(s.shot())
        deadline = time.time() + 30
        while len(in_background("done")) == finished:
            check(time.time() < deadline, "a flush of the slow folder did not come back")
            now = recording_marker(s.shot())
            blinks += now != shown
            shown = now
        print("the marker blinked %d times during one %d s flush in the background" % (blinks, SLOW_FLUSH_SECONDS))
        check(blinks >= 2, "the frames stopped while the recording was flushed: the marker blinked %d times" % blinks)

        # The rest of a minute of recording, by the clock, as a player's.
        while time.time() - began < 60:
            check(s.game.poll() is None, "the game exited (%s): %s" % (s.game.returncode, s.game_stderr()))
            time.sleep(0.5)
        # ESCAPE again only if the first did not land: once it did, the
        # frames have stopped and the main thread comes to its last flush.
        escaped = time.time()
        for attempt in range(3):
            s.key("Escape")
            deadline = time.time() + 15
            while s.game.poll() is None and main_thread not in [t for _, t in flushes(s, "held")]:
                if time.time() > deadline:
                    break
                time.sleep(0.1)
            else:
                break
        rc = s.wait_exit(90)
        took = time.time() - escaped
        print("the game ended %.1f s after ESCAPE; %d flushes in the background, lines %r"
              % (took, len(in_background("done")), own_lines(s)))
        check(rc == 0, "exit status %s after a slow save, stderr: %s" % (rc, s.game_stderr()))
        check(not [line for line in own_lines(s) if line.startswith((BOUND_LINE, "orvanel: cannot save"))],
              "the game gave up on the save: %s" % own_lines(s))
        check(main_thread in [t for _, t in flushes(s, "done")],
              "the game's last flush did not come back: %s" % flushes(s, "done"))
        check(gifs_in(backing) == ["screenrec000.gif"] and part not in os.listdir(backing),
              "after the slow save the folder holds %s" % os.listdir(backing))
        seconds = gif_seconds(os.path.join(backing, "screenrec000.gif"))
        print("the recording plays for %.1f s" % seconds)
        check(seconds >= 58, "the recording plays for %.1f s, not the minute recorded" % seconds)
    finally:
        unmount_work(s)


def free_pid(besides=()):
    """A process id that no process here has, far from those being handed
    out now, above the ones kept for the system."""
    with open("/proc/sys/kernel/pid_max") as f:
        top = int(f.read())
    with open("/proc/sys/kernel/ns_last_pid") as f:
        last = int(f.read())
    for step in range(top):
        pid = (last + top // 2 + step) % top
        if pid > 300 and pid not in besides and not os.path.exists("/proc/%d" % pid):
            return pid
    raise TestFailure("harness fault: no process id is free")


# The game as a container or a sandbox starts it: in a PID namespace of its
# own, where its process id is `pid` (the next after ns_last_pid), under a
# first process that waits for it and passes on its status.
def in_pid_namespace(pid):
    return ["unshare", "--pid", "--fork", "--mount-proc", sys.executable, "-c",
            "import os, sys\n"
            "with open('/proc/sys/kernel/ns_last_pid', 'w') as f: f.write(str(int(sys.argv[1]) - 1))\n"
            "game = os.fork()\n"
            "if game == 0: os.execv(sys.argv[2], sys.argv[2:])\n"
            "sys.exit(os.waitstatus_to_exitcode(os.waitpid(game, 0)[1]) & 255)\n", str(pid)]


def other_window(s, known, timeout=30):
    """The game window that is not `known`, once it shows, focused."""
    deadline = time.time() + timeout
    while True:
        check(s.game.poll() is None, "the game exited (%s): %s" % (s.game.returncode, s.game_stderr()))
        ids = s.tool(["xdotool", "search", "--name", "^Orvanel"], check_rc=False).stdout.decode().split()
        new = [w for w in ids if w != known and b"IsViewable" in s.tool(["xwininfo", "-id", w], check_rc=False).stdout]
        if new:
            s.tool(["xdotool", "windowfocus", "--sync", new[0]])
            return new[0]
        check(time.time() < deadline, "the second game's window did not show")
        time.sleep(0.1)


def live_writer_elsewhere_kept(s):
    """Where the folder has no unnamed files, a game in a PID namespace of
    its own (a container, a sandbox) records under a hidden name that
    carries a process id no process outside has. A second game outside
    saves a screenshot beside it, which sweeps the leftovers of gone games:
    a dead game's is removed, the live writer's stays, and its recording
    is then saved whole."""
    work = s.workdir()
    without_unnamed_files(s)
    games = []
    try:
        s.start_display()
        writer_pid = free_pid()
        dead = ".orvanel-%d-0.part" % free_pid(besides=[writer_pid])
        with open(os.path.join(work, dead), "wb") as leftover:
            leftover.write(b"cut short")
        s.start_game(ARGS.game, prefix=in_pid_namespace(writer_pid))
        games.append(s.game)
        s.wait_for(is_menu, "the menu of the game in its own PID namespace")
        writer = (s.game, s.window, s.stderr_path)

        def parts():
            return sorted(n for n in os.listdir(work) if n.endswith(".part") and n != dead)

        s.retry(lambda: s.key("Control_L", "F12"), parts, "a recording to start in the namespace", wait=20)
        part = ".orvanel-%d-0.part" % writer_pid
        check(parts() == [part], "the namespace's game records into %s, not %s" % (parts(), part))

        games.append(s.start_game(ARGS.game, wait=False))
        s.window = other_window(s, writer[1])
        s.wait_for(is_menu, "the menu of the second game")
        shot = os.path.join(work, "screenshot000.png")
        s.retry(lambda: s.key("F12"), lambda: os.path.exists(shot), "F12 in the second game writing screenshot000.png")
        deadline = time.time() + 10
        while dead in os.listdir(work):
            check(time.time() < deadline, "the dead game's leftover %s was not removed: %s" % (dead, os.listdir(work)))
            time.sleep(0.05)
        check(part in os.listdir(work), "the sweep removed the live writer's %s: %s" % (part, os.listdir(work)))
        check(not os.path.exists("/proc/%d" % writer_pid), "harness fault: a process here took pid %d" % writer_pid)
        expect_clean_exit(s, "ESCAPE in the second game", s.quit_with_escape())

        s.game, s.window, s.stderr_path = writer
        s.tool(["xdotool", "windowfocus", "--sync", s.window])
        gif = s.retry(lambda: s.key("Control_L", "F12"), lambda: wait_for_new_gif(s, work, [], 0.2),
                      "Left Ctrl + F12 saving the recording in the namespace", wait=20)
        check(gif == "screenrec000.gif", "the recording was saved as %s" % gif)
        check(not failure_lines(s), "the game in the namespace said: %s" % failure_lines(s))
        expect_clean_exit(s, "ESCAPE in the namespace's game", s.quit_with_escape())
        check(sorted(os.listdir(work)) == ["screenrec000.gif", "screenshot000.png"],
              "the folder holds %s" % sorted(os.listdir(work)))
    finally:
        for game in games:
            if game.poll() is None:
                game.kill()
                game.wait()
        unmount_work(s)


CAPTURE_FAULTS = [
    ("full disk", full_disk),
    ("SIGHUP while recording", hangup_while_recording),
    ("SIGKILL while recording", killed_while_recording),
    ("quick recording", quick_recording),
    ("leftover of a killed game, no unnamed files", killed_leftover_removed),
    ("quit while the folder hangs", quit_while_folder_hangs),
    ("slow folder, a minute's recording saved at quit", quit_while_folder_is_slow),
    ("live writer in another PID namespace keeps its file", live_writer_elsewhere_kept),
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


if __name__ == "__main__":
    sys.exit(main(globals()))
