#!/usr/bin/python3
"""Soaks the sanitizer-built game with random real input for a while.

Usage: soak_test.py GAME SUPPRESSIONS SECONDS [SEED]

Thousands of events go through the X server: clicks all over the window,
SPACE, R, G held and released, F4, F12 (screenshots land in a temporary
working folder) and, rarely, ESCAPE. ESCAPE on the menu quits the game by
design; such an exit must have status 0 and a clean stderr, and the game is
started again (the restarts are counted). The last run ends with the window
manager's close request. Resident memory is sampled once a second from the
end of the first minute (or a fifth of the run, if shorter); it must not grow
by more than RSS_GROWTH_LIMIT_KIB.
"""
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness  # noqa: E402

RSS_GROWTH_LIMIT_KIB = 32 * 1024  # generous: allocator noise, not a trend
KEYS = ["space", "r", "F4", "F12", "Escape"]
KEY_WEIGHTS = [30, 10, 8, 2, 2]


def random_batch(rng):
    """A chain of xdotool commands worth a fraction of a second."""
    cmds = []
    for _ in range(rng.randint(3, 8)):
        roll = rng.random()
        if roll < 0.55:
            x, y = rng.randrange(xharness.WIDTH), rng.randrange(xharness.HEIGHT)
            if rng.random() < 0.6:  # favour the board
                x, y = int(rng.gauss(640, 180)) % xharness.WIDTH, int(rng.gauss(640, 60)) % xharness.HEIGHT
            cmds += ["mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.04", "mouseup", "1"]
        elif roll < 0.65:
            cmds += ["keydown", "g", "sleep", f"{rng.uniform(0.05, 0.4):.2f}", "keyup", "g"]
        elif roll < 0.75:
            cmds += ["mousemove", str(rng.randrange(xharness.WIDTH)), str(rng.randrange(xharness.HEIGHT))]
        else:
            key = rng.choices(KEYS, KEY_WEIGHTS)[0]
            cmds += ["keydown", key, "sleep", "0.04", "keyup", key]
        cmds += ["sleep", f"{rng.uniform(0.0, 0.05):.2f}"]
    return cmds


def main():
    exe, suppressions, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else int(time.time())
    rng = random.Random(seed)
    env = xharness.sanitizer_env(suppressions, exe)
    # A small quarantine keeps freed memory from piling up in the sanitizer's
    # allocator, so resident memory shows the game's own trend.
    env["ASAN_OPTIONS"] += ":quarantine_size_mb=16"
    warmup = min(60.0, seconds / 5)
    failures, restarts, events = [], 0, 0
    samples = []
    print(f"soak: {seconds:.0f}s, seed {seed}", flush=True)
    with xharness.Xvfb() as xvfb, tempfile.TemporaryDirectory() as cwd:
        start = time.monotonic()
        game = xharness.Game(xvfb, exe, env, cwd)
        game.wait_window()
        run_start = time.monotonic()
        while time.monotonic() - start < seconds:
            batch = random_batch(rng)
            events += sum(1 for c in batch if c in ("mousedown", "keydown", "mousemove"))
            game.xdo(*batch)
            now = time.monotonic()
            if game.proc.poll() is not None:
                status = game.proc.returncode
                if status != 0 or xharness.sanitizer_lines(game.stderr_text()):
                    failures.append(f"exit status {status} during the soak:\n" + game.stderr_text()[-6000:])
                    break
                restarts += 1  # ESCAPE on the menu: a clean quit
                game = xharness.Game(xvfb, exe, env, cwd)
                game.wait_window()
                run_start = time.monotonic()
                continue
            # Memory is judged within one process's life, after its warm-up.
            if now - run_start >= warmup and (not samples or now - samples[-1][0] >= 1.0):
                rss = game.rss_kib()
                if rss is not None:
                    samples.append((now, rss, game.proc.pid))
        if not failures:
            game.close_request()
            status = game.wait(120)
            if status != 0 or xharness.sanitizer_lines(game.stderr_text()):
                failures.append(f"close request: exit status {status}:\n" + game.stderr_text()[-6000:])
        shots = len([f for f in os.listdir(cwd) if f.startswith("screenshot")])

    last_pid = samples[-1][2] if samples else None
    rss = [s[1] for s in samples if s[2] == last_pid]
    growth = rss[-1] - rss[0] if len(rss) >= 2 else 0
    print(f"soak: {events} input events, {restarts} restarts after ESCAPE on the menu, {shots} screenshots")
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
