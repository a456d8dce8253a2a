"""Which of the game's sounds played, and when: the output of a private
PulseAudio null sink is recorded while the fixed-seed game is played, and
each of the four sounds the game embeds is found in the recording by
normalised cross-correlation with its own decoded samples, 50 ms at a
time. The music plays under them at a fifth of their volume.
"""
import os
import subprocess
import time
import wave

import numpy

from harness import NOWHERE, SCORE_BOX, Session, TestFailure, cell_centre, check, is_game, is_lost, is_menu
import seeded_play

SOUNDS = ["lose", "merge0", "merge1", "merge2"]
RATE = 44100
# Sounds are compared 50 ms at a time. A block of a sound matches itself in
# the recording at 0.9 and more with the music under it; a block of one
# sound matches the others and the music at 0.7 at most. A sound's onset
# must match at MATCH; the blocks after it, looked for only just after the
# one before, at FOLLOW, since a starved stream can cut one in two.
BLOCK = RATE // 20
MATCH = 0.85
FOLLOW = 0.8
# A block is looked for up to this many samples after the place the one
# before it ends: gaps from a starved stream are that short.
GAP = RATE // 4
# A sound has played when at least this share of its blocks are found, in
# order, from its onset.
SHARE = 0.6
# After a click, the sound it made is over before the next click: the
# longest sound lasts 1.1 s.
SPACING = 1.4


def read_samples(path):
    """Mono samples of a 16-bit WAV file as floats, and its rate."""
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    check(width == 2, "%s is not 16-bit" % path)
    samples = numpy.frombuffer(raw, dtype="<i2").astype(numpy.float64)
    return samples.reshape(-1, channels).mean(axis=1), rate


def templates(source):
    found = {}
    for name in SOUNDS:
        samples, rate = read_samples(os.path.join(source, "assets", name + ".wav"))
        check(rate == RATE, "%s.wav is at %d Hz" % (name, rate))
        found[name] = samples
    return found


def correlation(recording, template):
    """For each start t, the normalised correlation of recording[t:t+L] with
    the template: 1 where the recording is the template at any level."""
    n, m = len(recording), len(template)
    size = 1 << (n + m - 2).bit_length()
    spectrum = numpy.fft.rfft(recording, size) * numpy.conj(numpy.fft.rfft(template, size))
    dot = numpy.fft.irfft(spectrum, size)[:n - m + 1]
    energy = numpy.concatenate(([0.0], numpy.cumsum(recording * recording)))
    window = numpy.sqrt(numpy.maximum(energy[m:] - energy[:-m], 1.0))
    return dot / (window * numpy.linalg.norm(template))


def blocks(template):
    """The template's 50 ms blocks loud enough to stand out of the music:
    (start, samples)."""
    parts = [(k, template[k:k + BLOCK]) for k in range(0, len(template) - BLOCK + 1, BLOCK)]
    loudest = max(numpy.sqrt((part * part).mean()) for _, part in parts)
    return [(k, part) for k, part in parts if numpy.sqrt((part * part).mean()) > 0.25 * loudest]


def best_match(recording, part, start, end):
    """(score, where) of the best alignment of `part` starting in [start, end)."""
    start, end = max(0, start), min(len(recording) - len(part) + 1, end)
    if end <= start:
        return 0.0, start
    score = correlation(recording[start:end + len(part) - 1], part)
    i = int(numpy.argmax(score))
    return float(score[i]), start + i


def find_sounds(recording, sounds):
    """[(second, name, share of its blocks found)] of every place a sound
    plays, in time order.

    A playing sound is found block by block: on a busy machine the stream
    that carries it can starve, and the recording then holds a gap inside
    the sound, so the sound is followed from its onset one 50 ms block at a
    time, each looked for a little after the one before."""
    events = []
    for name, template in sounds.items():
        parts = blocks(template)
        onsets = []
        # The onset: the best alignment of any of the first three blocks,
        # wherever one matches well.
        for k, part in parts[:3]:
            score = correlation(recording, part)
            above = numpy.flatnonzero(score > MATCH)
            runs = numpy.split(above, numpy.flatnonzero(numpy.diff(above) > BLOCK) + 1) if len(above) else []
            onsets += [int(run[numpy.argmax(score[run])]) - k for run in runs]
        onsets.sort()
        found = []
        for onset in onsets:
            matched, last = 0, onset - BLOCK
            for k, part in parts:
                score, where = best_match(recording, part, last + BLOCK - BLOCK // 8, last + BLOCK + GAP)
                if score > FOLLOW:
                    matched, last = matched + 1, where
                else:
                    last += BLOCK
            share = matched / len(parts)
            if found and onset - found[-1][0] < len(template):
                # The same playing, found from another block: keep the best.
                if share > found[-1][1]:
                    found[-1] = (found[-1][0], share)
                continue
            found.append((onset, share))
        events += [(onset / RATE, name, share) for onset, share in found if share >= SHARE]
    return sorted(events)


def plan_clicks(helper, seed):
    """Clicks for one run of the seeded game: a merge, a click on the body it
    made (all its neighbours are gone, so it merges nothing), merges until each of the three merge sounds has been
    chosen at least once (and at least five), then a merge that overshoots.
    Returns [(cell, state after)]."""
    clicks = []
    sounds = set()
    for _ in range(40):
        states = seeded_play.play(helper, seed, clicks)
        state = states[-1]
        sounds.update(s.sound for s in states if s.sound >= 0)
        merges = sum(1 for s in states if s.outcome in ("merged", "level_up"))
        if sounds == {0, 1, 2} and merges >= 5:
            losing = [cell for cell in seeded_play.cells()
                      if seeded_play.outcome_of(state, *cell)[0] == "overshoot"]
            if losing:
                clicks.append(losing[0])
                break
        # The merge making the biggest body that does not lose; level ups are
        # welcome, they bring a fresh board.
        options = []
        for cell in seeded_play.cells():
            outcome, _, body = seeded_play.outcome_of(state, *cell)
            if outcome in ("merged", "level_up"):
                options.append(("irp".index(body), cell))
        check(options, "no merge left on the seeded board:\n" + "\n".join(state.board))
        clicks.append(max(options)[1])
        if len(clicks) == 1:
            clicks.append(clicks[0])
    states = seeded_play.play(helper, seed, clicks)
    check(states[-1].outcome == "overshoot", "found no losing click in the seeded run")
    check(states[2].outcome == "none", "the click on a lone body merged")
    return list(zip(clicks, states[1:]))


def start_recorder(s):
    recording = os.path.join(s.base, "played.wav")
    rec = s.spawn(["parec", "-d", "e2e_sink.monitor", "--file-format=wav", "--format=s16le",
                   "--rate=%d" % RATE, "--channels=1", "--latency-msec=200", recording], env=s.game_env(),
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while not os.path.exists(recording) or os.path.getsize(recording) < 44 + 2 * RATE // 4:
        check(time.time() < deadline and rec.poll() is None, "the recorder does not record")
        time.sleep(0.05)
    return rec, recording


def play_clicks(s, plan):
    """Plays the planned clicks; returns [(wall time of the click, state)]."""
    done = []
    for cell, state in plan:
        s.move(*cell_centre(*cell))
        s.settle()
        before = s.shot()
        clicked = time.time()
        s.click()
        if state.outcome == "overshoot":
            s.wait_for(is_lost, "the loss screen after the losing click on %s" % (cell,))
        elif state.outcome != "none":
            s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "the score after merging on %s" % (cell,))
        # Nothing to see after a click that merges nothing: the recording says
        # whether it was silent. The next sound waits for this one to end.
        done.append((clicked, state))
        time.sleep(max(0.0, clicked + SPACING - time.time()))
    return done


def expected_sound(state):
    if state.outcome == "overshoot":
        return "lose"
    if state.outcome in ("merged", "level_up"):
        return "merge%d" % state.sound
    return None


def check_sound_identity(args):
    """A run of the fixed-seed game, recorded: the click that merges nothing
    is silent, each merge plays exactly the merge sound the random source
    chose for it and never the loss sound, all three merge sounds occur, and
    the losing merge plays the loss sound and no merge sound. Nothing plays
    before the first click but the music."""
    sounds = templates(args.source)
    plan = plan_clicks(args.expected, args.seed)
    print("planned: " + ", ".join("%s %s%s" % (cell, state.outcome, "" if state.sound < 0 else " k=%d" % state.sound)
                                  for cell, state in plan))
    with Session("sound-identity") as s:
        s.start_pulse()
        s.start_display()
        rec, recording = start_recorder(s)
        # A deeper buffer for the game's stream than it asks for, so a busy
        # machine does not starve it into gaps: what is checked here is which
        # sound plays, not how soon.
        s.start_game(args.game, extra_env={"PULSE_LATENCY_MSEC": "150"})
        s.wait_for(is_menu, "the menu")
        s.move(*NOWHERE)
        s.press_until("space", is_game, "a run to start")
        s.settle(SPACING)
        done = play_clicks(s, plan)
        s.press_until("Escape", is_menu, "the menu after the loss")
        rc = s.quit_with_escape()
        check(rc == 0, "exit status %s after the recorded run" % rc)
        time.sleep(0.8)  # the recorder's latency, in silence
        t_end = time.time()
        rec.terminate()
        rec.wait(5)

        samples, rate = read_samples(recording)
        check(rate == RATE, "recorded at %d Hz" % rate)
        # The recorder keeps up to the end: line the file up with the clock there.
        offset = t_end - len(samples) / rate
        events = [(offset + t, name, score) for t, name, score in find_sounds(samples, sounds)]

        # Each sound belongs to the latest click before it; one a little
        # early is the clock's alignment, not the game.
        slack = 0.3
        heard = [[] for _ in done]
        before_first = []
        for t, name, score in events:
            owners = [i for i, (clicked, _) in enumerate(done) if clicked - slack <= t]
            (heard[owners[-1]] if owners else before_first).append((t, name, score))
        wrong = []
        if before_first:
            wrong.append("sounds before the first click: %s" % before_first)
        lines = []
        for (clicked, state), got in zip(done, heard):
            want = expected_sound(state)
            names = [name for _, name, _ in got]
            lines.append("%-9s %-7s heard %s" % (state.outcome, want or "nothing",
                                                 ", ".join("%s %.2f s after (%.0f%% of it)" % (n, t - clicked, 100 * sc)
                                                           for t, n, sc in got) or "nothing"))
            if names != ([want] if want else []):
                wrong.append("a click with outcome %s should play %s, played %s"
                             % (state.outcome, want or "nothing", names or "nothing"))
        print("\n".join(lines))
        merges = {name for got in heard for _, name, _ in got if name.startswith("merge")}
        if merges != {"merge0", "merge1", "merge2"}:
            wrong.append("over the run only %s played" % sorted(merges))
        if wrong:
            s.keep = True
            raise TestFailure("; ".join(wrong) + " (recording kept: %s)" % recording)
