#!/usr/bin/python3
"""The desktop failing under the game, with the real pieces: a sound server
killed or its sink unloaded or suspended (on PulseAudio and on PipeWire), a
display server or compositor that dies, no display at all, and no file
opened that the game should not. (The captures' faults are in
capture_faults.py.) One group per CTest test (e2e_common.py gives the
command line)."""
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import SCORE_BOX, Session, TestFailure, cell_centre, check  # noqa: E402
from e2e_common import (ARGS, back_to_menu, expect_clean_exit, gif_finished, main, open_game,  # noqa: E402
                        own_lines, start_run, wait_for_line_starting)


SOUND_LOST = "orvanel: the sound device went away; playing on without sound until one is back"


DISPLAY_LOST = "orvanel: the display went away: "


NO_SOUND_SERVER = "orvanel: no audio device found; playing without sound"


# Silence on the null sink is exactly zero; the game's music at volume 0.2 is
# well above this.
HEARD = 5.0


def monitor_samples(s, seconds, rate=44100):
    """What the null sink plays over `seconds`, read from its monitor as
    mono samples at `rate`; None while no server or no sink answers."""
    errors = tempfile.TemporaryFile()
    rec = subprocess.Popen(["parec", "-d", "e2e_sink.monitor", "--raw", "--format=s16le", "--rate=%d" % rate,
                            "--channels=1", "--latency-msec=50"], env=s.game_env(),
                           stdout=subprocess.PIPE, stderr=errors)
    want = int(rate * seconds) * 2
    data = b""
    started = time.time()
    deadline = started + seconds + 5
    ended = False
    try:
        while len(data) < want and time.time() < deadline:
            ready, _, _ = select.select([rec.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(rec.stdout.fileno(), want - len(data))
                if not chunk:
                    ended = True
                    break
                data += chunk
    finally:
        rec.kill()
        rec.wait()
    if len(data) < want:
        # Why, for the failure that follows: a monitor that would not
        # connect reads as nothing at once, a silent one as too little.
        errors.seek(0)
        said = errors.read().decode(errors="replace").strip()[-300:]
        s.monitor_trouble = "parec read %d of %d bytes in %.1f s, then %s; it said %r" % (
            len(data), want, time.time() - started, "ended (%s)" % rec.returncode if ended else "was stopped", said)
        return None
    return struct.unpack("<%dh" % (len(data) // 2), data)


def monitor_level(s, seconds=0.5):
    """RMS of what the null sink plays over `seconds`; None while no server
    or no sink answers."""
    samples = monitor_samples(s, seconds)
    if samples is None:
        return None
    return (sum(v * v for v in samples) / len(samples)) ** 0.5


def wait_for_sound(s, what, timeout=15):
    deadline = time.time() + timeout
    while True:
        level = monitor_level(s)
        if level is not None and level > HEARD:
            return level
        check(s.game.poll() is None, "the game exited (%s) waiting for %s" % (s.game.returncode, what))
        check(time.time() < deadline, "no %s on the sink within %d s (last level %s%s)"
              % (what, timeout, level, "; " + s.monitor_trouble if level is None else ""))


def pulse_pid(s):
    with open(os.path.join(s.run_dir, "pulse", "pid")) as f:
        return int(f.read().split()[0])


def pactl(s, *args):
    return subprocess.run(["pactl", *args], env=s.pulse_env(), capture_output=True, timeout=10)


def start_sound_server(s, server, rate=None):
    if server == "pipewire":
        s.start_pipewire()
    else:
        s.start_pulse(rate)


def kill_and_wait(pid):
    os.kill(pid, signal.SIGKILL)
    deadline = time.time() + 10
    while os.path.exists("/proc/%d" % pid) and time.time() < deadline:
        time.sleep(0.05)


def break_sound(s, server, fault):
    if fault == "server killed" and server == "pipewire":
        kill_and_wait(s.pipewire_pulse.pid)  # the Pulse service, and the sink it made
        s.pipewire_pulse.wait(5)
    elif fault == "server killed":
        kill_and_wait(pulse_pid(s))
    else:
        check(pactl(s, "unload-module", "module-null-sink").returncode == 0, "the sink would not unload")


def mend_sound(s, server, fault, rate=None):
    if fault == "server killed" and server == "pipewire":
        s.start_pipewire_pulse()
    elif fault == "server killed":
        s.start_pulse(rate)
    else:
        check(pactl(s, "load-module", "module-null-sink", "sink_name=e2e_sink").returncode == 0,
              "the sink would not load")
        pactl(s, "set-default-sink", "e2e_sink")


# The music's pitch is measured against the track itself: the mean spectrum
# of a few seconds on the sink, on a log-frequency axis, slid onto the
# track's. A tone in the recording at k times its frequency in the track
# means the music plays k times too fast.
PITCH_STEPS_PER_OCTAVE = 600


def log_spectrum(samples, rate):
    import numpy
    samples = numpy.asarray(samples, dtype=float)
    size = 8192
    window = numpy.hanning(size)
    frames = [samples[i:i + size] * window for i in range(0, len(samples) - size, size // 2)]
    power = numpy.mean([numpy.abs(numpy.fft.rfft(f)) ** 2 for f in frames], axis=0)
    octaves = numpy.arange(numpy.log2(120.0), numpy.log2(6000.0), 1.0 / PITCH_STEPS_PER_OCTAVE)
    level = numpy.log(numpy.interp(2 ** octaves, numpy.fft.rfftfreq(size, 1.0 / rate), power) + 1e-3)
    return (level - level.mean()) / level.std()


def track_spectrum():
    with tempfile.TemporaryDirectory() as tmp:
        track_wav = os.path.join(tmp, "music.wav")
        subprocess.run(["oggdec", "-Q", "-o", track_wav, os.path.join(ARGS.source, "assets", "music.ogg")],
                       check=True, timeout=60)
        with wave.open(track_wav, "rb") as w:
            rate, channels = w.getframerate(), w.getnchannels()
            raw = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)[::channels]
    return log_spectrum(samples, rate)


def music_speed(s, track, seconds=6.0, rate=48000):
    """How fast the music plays on the sink, as a ratio to the track."""
    import numpy
    samples = monitor_samples(s, seconds, rate)
    check(samples is not None, "nothing to record on the sink's monitor")
    heard = log_spectrum(samples, rate)
    reach = int(numpy.ceil(numpy.log2(1.15) * PITCH_STEPS_PER_OCTAVE))
    n = len(track)
    scores = [float(numpy.dot(heard[max(0, k):n + min(0, k)], track[max(0, -k):n - max(0, k)]) / (n - abs(k)))
              for k in range(-reach, reach + 1)]
    best = int(numpy.argmax(scores)) - reach
    return 2.0 ** (best / PITCH_STEPS_PER_OCTAVE)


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


# (the sound server, what fails, what follows): the game must keep playing,
# say so in one line, end on every way of quitting with status 0 while the
# sound is gone, and play again once the server or the sink is back. A
# server back at another rate plays the music at its pitch (measured
# against the track, before and after, within 2 %).
SOUND_FAULTS = [
    ("pulseaudio", "server killed", "escape"),
    ("pulseaudio", "server killed", "close button"),
    ("pulseaudio", "server killed", "SIGTERM"),
    ("pulseaudio", "server killed", "SIGINT"),
    ("pulseaudio", "server killed", "SIGTERM at once"),
    ("pulseaudio", "sink unloaded", "escape"),
    ("pulseaudio", "sink unloaded", "close button"),
    ("pulseaudio", "server killed", "sound back, then escape"),
    ("pulseaudio", "sink unloaded", "sound back, then close button"),
    ("pulseaudio", "server killed", "sound back at 48 kHz after 44.1 kHz, then escape"),
    # A device that never mixed (its sink suspended from the start) is
    # closed all the same when its server goes.
    ("pulseaudio", "server killed before the device started", "sound back, then escape"),
    # PipeWire's Pulse service killed, and started again. (A sink unloaded
    # there is no loss: PipeWire moves the stream to another output.)
    ("pipewire", "server killed", "escape"),
    ("pipewire", "server killed", "sound back, then escape"),
]


def sound_fault(s, server, fault, then, track):
    case = "%s: %s, %s" % (server, fault, then)
    new_rate = 48000 if "48 kHz" in then else None
    start_sound_server(s, server, 44100 if new_rate else None)
    if fault.endswith("before the device started"):
        check(pactl(s, "suspend-sink", "e2e_sink", "1").returncode == 0, "the sink would not suspend")
        open_game(s)
        deadline = time.time() + 5
        while not game_streams(s):
            check(time.time() < deadline, "%s: the game opened no stream" % case)
            time.sleep(0.1)
        fault = "server killed"
    else:
        open_game(s)
        wait_for_sound(s, "music before the fault")
    if new_rate:
        speed_before = music_speed(s, track())
    break_sound(s, server, fault)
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
            mend_sound(s, server, fault, new_rate)
            mended = time.time()
            level = wait_for_sound(s, "music after the %s came back" % fault.split()[0])
            print("%s: the music is back at RMS %.1f within %.1f s" % (case, level, time.time() - mended))
        if new_rate:
            speed_after = music_speed(s, track())
            print("%s: the music plays at %.3f of the track's speed before, %.3f after"
                  % (case, speed_before, speed_after))
            check(abs(speed_before - 1) <= 0.02 and abs(speed_after - 1) <= 0.02,
                  "%s: the music plays at %.3f of its speed before and %.3f after"
                  % (case, speed_before, speed_after))
        rc, took = end_game(s, then.split(", then ")[-1])
    print("%s: exit status %s after %.1f s, lines %r" % (case, rc, took, own_lines(s)))
    check(rc == 0, "%s: exit status %s; stderr %r" % (case, rc, s.game_stderr()))
    # SIGTERM at once races the game's own noticing of the loss: on a
    # slow machine the line may come first, and either way is right.
    expected = [[], [SOUND_LOST]] if then == "SIGTERM at once" else [[SOUND_LOST]]
    check(own_lines(s) in expected, "%s: the game's lines are %r" % (case, own_lines(s)))


def run_cases(name, cases, run):
    """Runs every case of a table in a fresh session of its own, and fails
    at the end naming each case that failed."""
    failed = []
    for case in cases:
        title = ", ".join(case)
        with Session(name) as s:
            try:
                run(s, *case)
                print("ok: %s" % title)
            except TestFailure as failure:
                s.keep = True
                print("FAILED: %s: %s" % (title, failure))
                failed.append(title)
    check(not failed, "failed cases: %s" % "; ".join(failed))


def test_sound_faults():
    spectrum = []

    def track():
        if not spectrum:
            spectrum.append(track_spectrum())
        return spectrum[0]

    run_cases("sound-fault", SOUND_FAULTS, lambda s, *case: sound_fault(s, *case, track))


def test_sink_info():
    """Asked about a sink the server does not have, and asked to open it, the
    audio layer answers no device, on PulseAudio and on PipeWire's Pulse
    service alike. The game meets the same answer, for the default sink, when
    it reopens its device just as a restarted PipeWire is making its sinks;
    there it once read through the missing answer and crashed, and opening
    the device went on with a sink's details that were never written."""
    for server in ("pulseaudio", "pipewire"):
        with Session("sink-info-" + server) as s:
            start_sound_server(s, server)
            asked = subprocess.run([ARGS.game, "e2e_sink", "e2e_no_such_sink"], env=s.pulse_env(),
                                   capture_output=True, timeout=60)
            lines = asked.stdout.decode().splitlines()
            print("%s: exit status %s, %r" % (server, asked.returncode, lines))
            check(asked.returncode == 0, "%s: the audio layer ended with status %s asking about a sink the server "
                  "does not have (%r); stderr %r" % (server, asked.returncode, lines, asked.stderr.decode()[-300:]))
            check(lines == ["e2e_sink info: found", "e2e_sink open: opened",
                            "e2e_no_such_sink info: no device", "e2e_no_such_sink open: no device"],
                  "%s: the audio layer answered %r" % (server, lines))


def game_streams(s):
    """The server's numbers of the streams that play into a sink."""
    return [line.split()[0] for line in pactl(s, "list", "short", "sink-inputs").stdout.decode().splitlines()]


def first_sound_after(recording, t_start, t_end):
    """Seconds from `t_start` to the first sound in a raw mono 44.1 kHz
    recording whose last sample was taken at `t_end`."""
    with open(recording, "rb") as f:
        data = f.read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    offset = t_end - len(samples) / 44100.0
    first = next((i for i, v in enumerate(samples) if abs(v) > 300 and i / 44100.0 + offset >= t_start - 0.5),
                 None)
    check(first is not None, "no sound in the recording")
    return first / 44100.0 + offset - t_start


def started_with_server(s, server, case):
    """The game starts the moment the server answers: a device that takes its
    time to start is not a lost one."""
    recording = os.path.join(s.base, "played.raw")
    with open(recording, "wb") as out:
        rec = s.spawn(["parec", "-d", "e2e_sink.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                       "--latency-msec=50"], env=s.game_env(), stdout=out, stderr=subprocess.DEVNULL)
    t_spawn = time.time()
    s.start_game(ARGS.game)
    # Timed from the window: how long the game takes to start up is not
    # what this case is about.
    t_start = time.time()
    # Long enough for a loss to be noticed and told twice over.
    deadline = time.time() + 5
    while time.time() < deadline:
        check(SOUND_LOST not in own_lines(s), "%s: the game took the new device for a lost one" % case)
        time.sleep(0.1)
    t_end = time.time()
    rec.terminate()
    rec.wait(5)
    took = first_sound_after(recording, t_start, t_end)
    print("%s: the window showed %.2f s after the game was started, the music %.2f s after that"
          % (case, t_start - t_spawn, took))
    check(took <= 2.0, "%s: the music began %.2f s after the window showed" % (case, took))


def sink_suspended(s, server, case):
    """A sink the server suspends for 8 s: no line, no new stream, and the
    music back within 5 s of the resume."""
    open_game(s)
    wait_for_sound(s, "music before the suspension")
    streams = game_streams(s)
    check(len(streams) == 1, "%s: the streams before the suspension are %r" % (case, streams))
    check(pactl(s, "suspend-sink", "e2e_sink", "1").returncode == 0, "the sink would not suspend")
    # PipeWire's Pulse service takes the request but keeps a sink running
    # while a stream plays into it: there the game must simply play on.
    sinks = pactl(s, "list", "short", "sinks").stdout.decode()
    print("%s: the server lists its sinks as %r" % (case, sinks.split()))
    check("SUSPENDED" in sinks or server == "pipewire", "%s: the sink did not suspend" % case)
    suspended = time.time()
    while time.time() < suspended + 8:
        check(SOUND_LOST not in own_lines(s), "%s: a suspended sink was taken for a lost device after %.1f s"
              % (case, time.time() - suspended))
        check(game_streams(s) == streams, "%s: the game reopened its device: streams %r, then %r"
              % (case, streams, game_streams(s)))
        time.sleep(0.25)
    check(pactl(s, "suspend-sink", "e2e_sink", "0").returncode == 0, "the sink would not resume")
    resumed = time.time()
    level = wait_for_sound(s, "music after the resume", timeout=5)
    print("%s: the music is back at RMS %.1f %.1f s after the resume" % (case, level, time.time() - resumed))
    check(game_streams(s) == streams, "%s: the game reopened its device: streams %r, then %r"
          % (case, streams, game_streams(s)))


def sink_slow_to_start(s, server, case):
    """A device that takes seconds to start, as a Bluetooth headset does:
    the game opens its stream on a suspended sink that resumes 3 s later.
    No line, no new stream, and the music within 2 s of the resume."""
    check(pactl(s, "suspend-sink", "e2e_sink", "1").returncode == 0, "the sink would not suspend")
    open_game(s)
    deadline = time.time() + 3
    while not game_streams(s):
        check(time.time() < deadline, "%s: the game opened no stream" % case)
        time.sleep(0.1)
    streams = game_streams(s)
    while time.time() < deadline:
        check(SOUND_LOST not in own_lines(s), "%s: a device still starting was taken for a lost one" % case)
        time.sleep(0.1)
    check(pactl(s, "suspend-sink", "e2e_sink", "0").returncode == 0, "the sink would not resume")
    resumed = time.time()
    level = wait_for_sound(s, "music after the device started", timeout=2)
    print("%s: the music began at RMS %.1f %.1f s after the device started" % (case, level, time.time() - resumed))
    check(game_streams(s) == streams, "%s: the game reopened its device: streams %r, then %r"
          % (case, streams, game_streams(s)))


HOLDS = {"started with the server": started_with_server, "sink suspended": sink_suspended,
         "sink slow to start": sink_slow_to_start}


# (the sound server, what holds the sound back): none is a lost device.
SOUND_HOLDS = [
    ("pulseaudio", "started with the server"),
    ("pulseaudio", "sink slow to start"),
    ("pulseaudio", "sink suspended"),
    ("pipewire", "started with the server"),
    ("pipewire", "sink suspended"),
]


def sound_hold(s, server, hold):
    case = "%s: %s" % (server, hold)
    s.start_display()
    start_sound_server(s, server)
    HOLDS[hold](s, server, case)
    expect_clean_exit(s, "ESCAPE (%s)" % case, s.quit_with_escape())
    check(own_lines(s) == [], "%s: the game's lines are %r" % (case, own_lines(s)))


def test_sound_holds():
    run_cases("sound-hold", SOUND_HOLDS, sound_hold)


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
            s.retry(lambda: s.key("Control_L", "F12"), lambda: os.listdir(work), "a recording to start",
                    wait=20)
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
            # The recording that ran is finished and saved, whichever thread
            # got to it.
            gifs = [n for n in os.listdir(work) if n.endswith(".gif")]
            check(gifs == ["screenrec000.gif"], "%s: after the display went, the folder holds %s"
                  % (case, sorted(os.listdir(work))))
            check(gif_finished(os.path.join(work, gifs[0])), "%s: %s was left unfinished" % (case, gifs[0]))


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


if __name__ == "__main__":
    sys.exit(main(globals()))
