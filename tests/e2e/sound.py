#!/usr/bin/python3
"""What the game plays, heard on a private PulseAudio null sink: the music's
level, silence after a click on nothing, a merge's sound, and which sound
each click made. One group per CTest test (e2e_common.py gives the command
line)."""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import NOWHERE, SCORE_BOX, Session, cell_centre, check, is_menu  # noqa: E402
from e2e_common import ARGS, back_to_menu, expect_clean_exit, main, start_run  # noqa: E402


# The music's volume, as the null sink's monitor hears it: 0.2 through the
# library's pan law, which puts a centred mono stream at
# 0.5 (3 - 0.25) / 2 = 0.6875 on each side.
MUSIC_LEVEL = 0.2 * 0.6875


def test_sound_identity():
    """Which sound played after each click, found in a recording
    (tests/e2e/sound_identity.py)."""
    import sound_identity
    sound_identity.check_sound_identity(ARGS)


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


def sliding_match(span, part):
    """For each place k in `span`, how well span[k:k + len(part)] matches
    `part` up to scale: their normalised correlation, 1 for a copy."""
    import numpy
    n = len(span) + len(part)
    dots = numpy.fft.irfft(numpy.fft.rfft(span, n) * numpy.conj(numpy.fft.rfft(part, n)), n)[:len(span) - len(part) + 1]
    energy = numpy.concatenate([[0.0], numpy.cumsum(span * span)])
    norms = numpy.sqrt(numpy.maximum(energy[len(part):] - energy[:-len(part)], 0)) * numpy.linalg.norm(part)
    return numpy.where(norms > 0, dots / numpy.maximum(norms, 1e-9), 0.0)


def track_samples():
    """The game's track decoded from its Ogg file: mono samples, and the rate."""
    with tempfile.TemporaryDirectory() as tmp:
        track_wav = os.path.join(tmp, "music.wav")
        subprocess.run(["oggdec", "-Q", "-o", track_wav, os.path.join(ARGS.source, "assets", "music.ogg")],
                       check=True, timeout=60)
        return read_wav(track_wav)


def follow_music(mono, rate, end):
    """The game's music followed along the track in the recording, from its
    first moment until `end` seconds into the recording, across the loop
    back to the track's start: where it starts (a sample index), and for
    each piece of the track found whole there, (its place in the music as
    played, counting on past the track's end where it loops, and its place
    in the recording, both in samples, and the level it is heard at, as a
    fraction of the track's own).

    A stream that starves leaves gaps in the recording and puts it behind
    the track (fed from the frame loop, the music fell as much as a second
    behind over a few seconds on a busy machine). So the recording is
    followed along the track, a 25 ms piece
    every quarter second: each piece is looked for from a little before
    where the last one was found to two seconds after, and where the
    recording holds it whole (a normalised correlation over 0.99), its level
    there is the least-squares scale between the two. A piece cut by a gap
    is not found."""
    import numpy
    track, track_rate = track_samples()
    check(track_rate == rate, "the track is at %d Hz, the recording at %d Hz" % (track_rate, rate))
    track, heard = numpy.array(track), numpy.array(mono)
    # The recording starts in silence and the track opens at full loudness;
    # the first sample over 300 is a few after the music's first, which the
    # first piece finds.
    start = next((i for i, v in enumerate(mono) if abs(v) > 300), None)
    check(start is not None, "no music in the recording")
    piece, step, back, ahead = rate // 40, rate // 4, rate // 20, 2 * rate
    last = min(int(end * rate), len(heard))
    found, behind, at = [], 0, 0
    while start + at + behind + piece <= last:
        part = track.take(numpy.arange(at, at + piece), mode="wrap")
        lo = max(0, start + at + behind - back)
        span = heard[lo:min(last, start + at + behind + ahead + piece)]
        if numpy.abs(part).max() > 2000:  # loud enough to tell from noise
            match = sliding_match(span, part)
            k = int(numpy.argmax(match))
            if match[k] > 0.99:
                piece_heard = span[k:k + piece]
                found.append((at, lo + k, float(numpy.dot(part, piece_heard) / numpy.dot(part, part))))
                behind = lo + k - start - at
        at += step
    return start, found


def music_gain(mono, rate, end):
    """The level at which the recording holds the game's music (the median
    over the pieces follow_music finds whole: a wrong volume shows in every
    one), where it starts, in seconds, and how many pieces it was read on."""
    start, found = follow_music(mono, rate, end)
    levels = [level for _, _, level in found]
    check(len(levels) >= 3, "too few pieces of the music found whole in the recording (%d)" % len(levels))
    return statistics.median(levels), start / rate, len(levels)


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
        gain, onset, pieces = music_gain(mono, rate, t_nothing - 0.1 - offset)
        want = MUSIC_LEVEL
        print("the music, from %.2f s into the recording, plays at %.4f of the track's level (%.4f expected; "
              "the median of %d pieces)" % (onset, gain, want, pieces))
        check(music > 20, "no music on the menu and at the start of a run")
        # Read on the pieces the recording holds whole, the level is 0.1373
        # or 0.1374 even where a starved stream fell a second behind; 5% off
        # is a wrong volume or pan law.
        check(abs(gain - want) <= 0.05 * want, "the music plays at %.4f of its level, not at %.4f (volume 0.2)"
              % (gain, want))
        check(nothing < music * 3, "a click on nothing made a sound")
        check(merge > music * 3.5, "a merge added no sound")
        check(after < 2, "sound went on after the game exited")


# The track never stays this quiet for even a millisecond at the music's
# volume: a longer run of such samples in the recording is a gap.
QUIET = 8


def longest_quiet(mono, rate, t0, t1):
    """(seconds, where) of the longest run of quiet samples in [t0, t1]."""
    import numpy
    part = numpy.abs(numpy.asarray(mono[int(t0 * rate):int(t1 * rate)])) <= QUIET
    edges = numpy.flatnonzero(numpy.diff(numpy.concatenate([[0], part.astype(int), [0]])))
    runs = edges.reshape(-1, 2)
    if not len(runs):
        return 0.0, t0
    longest = int(numpy.argmax(runs[:, 1] - runs[:, 0]))
    return (runs[longest, 1] - runs[longest, 0]) / rate, t0 + runs[longest, 0] / rate


def recorded_samples(path):
    """The 16-bit samples a WAV recording still being written holds so far."""
    import numpy
    with open(path, "rb") as f:
        raw = f.read()[44:]
    return numpy.frombuffer(raw[:len(raw) // 2 * 2], dtype="<i2")


def test_held_frames():
    """A frame loop held for 1.5 s, as a window being dragged or a stalled
    driver holds it, three times: on the menu, in play, and across the
    music's loop back to its start. The music plays on through each without
    a gap longer than 50 ms, does not fall behind the track, loops without
    a seam, and keeps its level and pitch. The hold comes from outside the
    game: tests/e2e/hold_frames.c, preloaded, holds the buffer swap through
    which the library shows each frame."""
    import numpy
    check(ARGS.hold_frames, "the test needs --hold-frames, the preload library")
    track, rate = track_samples()
    with Session("held-frames") as s:
        s.start_pulse()
        s.start_display()
        recording = os.path.join(s.base, "played.wav")
        rec = s.spawn(["parec", "-d", "e2e_sink.monitor", "--file-format=wav", "--format=s16le",
                       "--rate=%d" % rate, "--channels=1", "--latency-msec=50", recording], env=s.game_env(),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists(recording) or os.path.getsize(recording) < 44 + 2 * rate // 4:
            check(time.time() < deadline and rec.poll() is None, "the recorder does not record")
            time.sleep(0.05)
        request, log = os.path.join(s.base, "hold-request"), os.path.join(s.base, "holds.log")
        open(log, "w").close()
        # The game's stream asks the server for about 20 ms of buffer: on a
        # loaded machine, a mixer or a server kept waiting longer than that
        # leaves gaps of a few milliseconds that no frame caused (0.18 s of
        # them over 45 s, with a load average of 100 on 15 cores; the null
        # sink, a timer rather than a sound card, then takes the whole delay
        # at once). A deeper buffer keeps what is measured here to what a
        # held frame loop does: fed from the loop, the music still stops
        # for about a second of every hold.
        s.start_game(ARGS.game, extra_env={"LD_PRELOAD": ARGS.hold_frames, "HOLD_FRAMES_REQUEST": request,
                                           "HOLD_FRAMES_LOG": log, "PULSE_LATENCY_MSEC": "150"})
        s.wait_for(is_menu, "the menu")

        def recorded_until(count, what, timeout=15):
            """Waits until the recording holds `count` samples, music among
            them; returns the samples."""
            deadline = time.time() + timeout + count / rate
            while True:
                samples = recorded_samples(recording)
                if len(samples) >= count and (numpy.abs(samples) > 300).any():
                    return samples
                check(time.time() < deadline and rec.poll() is None, "no %s on record" % what)
                time.sleep(0.1)

        def hold(what):
            """One 1.5 s hold of the frame loop, from a frame the game shows
            until the swap it held returns; then a second of play after it."""
            with open(log) as f:
                done = len(f.readlines())
            open(request, "w").close()
            deadline = time.time() + 15
            while True:
                with open(log) as f:
                    lines = f.readlines()
                if len(lines) > done:
                    break
                check(time.time() < deadline and s.game.poll() is None, "the frame loop was not held (%s)" % what)
                time.sleep(0.05)
            start, end = (float(v) for v in lines[done].split())
            check(end - start >= 1.5, "the hold %s lasted %.2f s" % (what, end - start))
            recorded_until(len(recorded_samples(recording)) + rate, "music after the hold %s" % what)
            return what, start, end

        recorded_until(len(recorded_samples(recording)) + rate, "music on the menu")
        holds = [hold("on the menu")]
        start_run(s)
        holds.append(hold("in play"))
        # The last hold from 0.75 s before the music loops back to its start.
        onset = int(numpy.flatnonzero(numpy.abs(recorded_samples(recording)) > 300)[0])
        recorded_until(onset + len(track) - 3 * rate // 4, "music before its loop", timeout=60)
        holds.append(hold("across the loop"))
        t_last = time.time()
        back_to_menu(s, "the menu")
        expect_clean_exit(s, "ESCAPE after the held frames", s.quit_with_escape())
        check(s.game_stderr() == "", "stderr after the held frames:\n" + s.game_stderr())
        time.sleep(0.8)  # the recorder's latency, in silence
        t_end = time.time()
        rec.terminate()
        rec.wait(5)

        mono, rate = read_wav(recording)
        # The recorder keeps up to the end: line the file up with the clock there.
        offset = t_end - len(mono) / rate
        start, found = follow_music(mono, rate, t_last - offset)
        check(len(found) >= 100, "too few pieces of the music found whole in the recording (%d)" % len(found))
        t0, t1, seam = start / rate, t_last - offset, (start + len(track)) / rate
        quiet, where = longest_quiet(mono, rate, t0, t1)
        # Where the recording lies against the music as played, piece by
        # piece: a gap moves it later by the gap's length, a wrong speed
        # steadily, a loop that skips or repeats by what it did.
        lags = [heard - at for at, heard, _ in found]
        behind = (max(lags) - min(lags)) / rate
        steps = sorted((b[1] - a[1]) / (b[0] - a[0]) for a, b in zip(found, found[1:]))
        speed = steps[len(steps) // 2]
        level = statistics.median(level for _, _, level in found)
        after = statistics.median(level for at, heard, level in found if heard / rate + offset > holds[0][1])
        looped = sum(1 for at, _, _ in found if at >= len(track))
        print("holds (s into the recording): %s; the music loops at %.2f s"
              % (", ".join("%s %.2f to %.2f" % (what, a - offset, b - offset) for what, a, b in holds), seam))
        print("music from %.2f s to %.2f s: longest quiet %.3f s at %.2f s; %d pieces found whole (%d after the "
              "loop), spread %.3f s against the track, speed %.4f, level %.4f (%.4f after the first hold; %.4f "
              "expected)" % (t0, t1, quiet, where, len(found), looped, behind, speed, level, after, MUSIC_LEVEL))
        for what, a, b in holds:
            check(t0 < a - offset and b - offset < t1, "the hold %s is not within the recorded music" % what)
        check(holds[-1][1] - offset < seam < holds[-1][2] - offset, "the last hold did not span the loop")
        check(quiet <= 0.05, "the music stopped for %.3f s at %.2f s into the recording (holds: %s)"
              % (quiet, where, ", ".join("%.2f" % (a - offset) for _, a, _ in holds)))
        check(behind <= 0.05, "the music fell %.3f s behind the track" % behind)
        check(looped >= 4, "only %d pieces of the music found after its loop" % looped)
        check(abs(speed - 1) <= 0.01, "the music plays at %.4f of the track's speed" % speed)
        for heard_level in (level, after):
            check(abs(heard_level - MUSIC_LEVEL) <= 0.05 * MUSIC_LEVEL,
                  "the music plays at %.4f of its level, not at %.4f (volume 0.2)" % (heard_level, MUSIC_LEVEL))


if __name__ == "__main__":
    sys.exit(main(globals()))
