#!/usr/bin/python3
"""Soaks the sanitizer-built game with random real input for a while.

Usage: soak_test.py GAME SUPPRESSIONS SECONDS [SEED]

Thousands of events go through the X server: clicks all over the window,
SPACE, R, G and F4 tapped and held long enough to auto-repeat, chords of
several keys at once, F12 (screenshots land in the session's working
folder) and, rarely, ESCAPE: tapped, held, or held while other keys go down.

The program may end only after a fresh ESCAPE pressed on the menu. So the
screen is read from a capture before every ESCAPE action, and an exit after
any other action, or after an ESCAPE that began anywhere but on the menu, is
a failure; so is a crash, a sanitizer report or a non-zero exit status.
After a clean quit the game is started again (the restarts are counted). The
last run ends with the window manager's close request. Resident memory is
sampled once a second from the end of the first minute (or a fifth of the
run, if shorter); it must not grow by more than RSS_GROWTH_LIMIT_KIB.
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

RSS_GROWTH_LIMIT_KIB = 32 * 1024  # generous: allocator noise, not a trend
KEYS = ["space", "r", "g", "F4", "F12"]
KEY_WEIGHTS = [30, 10, 10, 8, 2]
ESCAPE_SHARE = 0.04  # of all actions


def key_action(rng):
    """One key tapped, or held long enough to auto-repeat, or a chord."""
    roll = rng.random()
    if roll < 0.6:
        key = rng.choices(KEYS, KEY_WEIGHTS)[0]
        return ["keydown", key, "sleep", "0.04", "keyup", key]
    if roll < 0.8:
        key = rng.choices(KEYS[:4], KEY_WEIGHTS[:4])[0]
        return ["keydown", key, "sleep", f"{rng.uniform(0.6, 1.5):.2f}", "keyup", key]
    keys = rng.sample(KEYS[:4], rng.randint(2, 3))
    cmds = []
    for key in keys:
        cmds += ["keydown", key, "sleep", f"{rng.uniform(0.0, 0.2):.2f}"]
    for key in reversed(keys):
        cmds += ["keyup", key, "sleep", f"{rng.uniform(0.0, 0.1):.2f}"]
    return cmds


def escape_action(rng):
    """A fresh ESCAPE: tapped, held for seconds, or held under other keys."""
    roll = rng.random()
    if roll < 0.4:
        return ["keydown", "Escape", "sleep", "0.04", "keyup", "Escape"]
    if roll < 0.7:
        return ["keydown", "Escape", "sleep", f"{rng.uniform(0.8, 2.0):.2f}", "keyup", "Escape"]
    others = rng.sample(["r", "g", "F4", "F12", "space"], 2)
    return ["keydown", "Escape", "sleep", "0.6", "keydown", others[0], "sleep", "0.3", "key", others[1],
            "sleep", "0.3", "keyup", others[0], "sleep", "0.2", "keyup", "Escape"]


def random_batch(rng):
    """A chain of xdotool commands worth a fraction of a second, without ESCAPE."""
    cmds = []
    for _ in range(rng.randint(3, 8)):
        roll = rng.random()
        if roll < 0.55:
            x, y = rng.randrange(harness.WIDTH), rng.randrange(harness.HEIGHT)
            if rng.random() < 0.6:  # favour the board
                x, y = int(rng.gauss(640, 180)) % harness.WIDTH, int(rng.gauss(640, 60)) % harness.HEIGHT
            cmds += ["mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.04", "mouseup", "1"]
        elif roll < 0.65:
            cmds += ["mousemove", str(rng.randrange(harness.WIDTH)), str(rng.randrange(harness.HEIGHT))]
        else:
            cmds += key_action(rng)
        cmds += ["sleep", f"{rng.uniform(0.0, 0.05):.2f}"]
    return cmds


def screen_name(pic):
    for name, test in (("menu", harness.is_menu), ("game", harness.is_game), ("lost", harness.is_lost)):
        if test(pic):
            return name
    return "unknown"


def settled_screen(s):
    """The screen the game shows once the input sent so far has been handled:
    two captures a moment apart that agree."""
    last = None
    for _ in range(8):
        time.sleep(0.3)
        if s.game.poll() is not None:
            return "exited"
        name = screen_name(s.shot())
        if name == last and name != "unknown":
            return name
        last = name
    return last


def main():
    exe, suppressions, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else int(time.time())
    rng = random.Random(seed)
    env = harness.sanitizer_env(suppressions, exe)
    # A small quarantine keeps freed memory from piling up in the sanitizer's
    # allocator, so resident memory shows the game's own trend.
    env["ASAN_OPTIONS"] += ":quarantine_size_mb=16"
    warmup = min(60.0, seconds / 5)
    failures, restarts, events, escapes = [], 0, 0, 0
    samples = []
    print(f"soak: {seconds:.0f}s, seed {seed}", flush=True)
    with harness.Session("soak") as s:
        s.start_display()
        start = time.monotonic()
        s.start_game(exe, extra_env=env)
        run_start = time.monotonic()
        while time.monotonic() - start < seconds:
            if rng.random() < ESCAPE_SHARE:
                screen = settled_screen(s)
                batch = escape_action(rng)
                escapes += 1
            else:
                screen = None
                batch = random_batch(rng)
            events += sum(1 for c in batch if c in ("mousedown", "keydown", "mousemove", "key"))
            # The X screen is the window's size, so its points are the window's.
            s.xdo(*batch)
            if screen == "menu":
                try:
                    s.game.wait(5)
                except subprocess.TimeoutExpired:
                    failures.append("a fresh ESCAPE on the menu did not end the game (batch: %s)" % " ".join(batch))
                    break
            if s.game.poll() is not None:
                status = s.game.poll()
                if status != 0 or harness.sanitizer_lines(s.game_stderr()):
                    failures.append(f"exit status {status} during the soak:\n" + s.game_stderr()[-6000:])
                    break
                if screen != "menu":
                    failures.append("the game ended after %s, without a fresh ESCAPE on the menu "
                                    "(last batch: %s)" % ("an ESCAPE on the %s screen" % screen if screen
                                                          else "input without ESCAPE", " ".join(batch)))
                    break
                restarts += 1
                s.start_game(exe, extra_env=env)
                run_start = time.monotonic()
                continue
            now = time.monotonic()
            # Memory is judged within one process's life, after its warm-up.
            if now - run_start >= warmup and (not samples or now - samples[-1][0] >= 1.0):
                rss = s.rss_kib()
                if rss is not None:
                    samples.append((now, rss, s.game.pid))
        if not failures:
            s.close_request()
            try:
                status = s.game.wait(120)
            except Exception:  # noqa: BLE001 - reported as a failure below
                status = None
            if status != 0 or harness.sanitizer_lines(s.game_stderr()):
                failures.append(f"close request: exit status {status}:\n" + s.game_stderr()[-6000:])
        shots = len([f for f in os.listdir(s.workdir()) if f.startswith("screenshot")])

    last_pid = samples[-1][2] if samples else None
    rss = [sample[1] for sample in samples if sample[2] == last_pid]
    growth = rss[-1] - rss[0] if len(rss) >= 2 else 0
    print(f"soak: {events} input events, {escapes} ESCAPE actions, {restarts} restarts after ESCAPE on the "
          f"menu, {shots} screenshots")
    if rss:
        print(f"soak: resident memory after warm-up {rss[0]} KiB, at the end {rss[-1]} KiB, "
              f"peak {max(rss)} KiB, growth {growth} KiB over {len(rss)} samples")
    if growth > RSS_GROWTH_LIMIT_KIB:
        failures.append(f"resident memory grew by {growth} KiB after warm-up")
    for f in failures:
        print("FAIL", f)
    print(f"{1 - min(1, len(failures))} passed, {min(1, len(failures))} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
