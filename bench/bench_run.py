#!/usr/bin/python3
"""Runs the window benchmarks side by side and prints game/floor ratios.

Usage: bench_run.py BUILD

- frame cost: CPU seconds (utime + stime of the process) per second of play
  at the 60 FPS cap, the real `orvanel` against `bench_floor`, with the same
  scripted input (SPACE, then clicks on the board) and the same window;
- uncapped frame rate: `bench_game --fps 0` against `bench_floor --fps 0`,
  and the floor with its shader against the floor with a plain copy;
- start-up: launch to first presented frame, and resident memory after ten
  seconds, `bench_game --fps 60` against `bench_floor --fps 60`.
Each program gets its own Xvfb; the pairs run one after the other, REPEATS
times, and the medians are reported.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

REPEATS = int(os.environ.get("BENCH_REPEATS", "3"))
PLAY_SECONDS = float(os.environ.get("BENCH_PLAY_SECONDS", "10"))
UNCAPPED_FRAMES = int(os.environ.get("BENCH_UNCAPPED_FRAMES", "600"))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


class Run:
    """One program on its own Xvfb, its standard output kept for reading."""

    def __init__(self, argv):
        self.session = harness.Session("bench")
        self.session.start_display()
        self.launched = time.time()
        self.proc = self.session.spawn(argv, env=self.session.game_env(), stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        self.session.game = self.proc

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.session.close()

    def lines(self):
        out, _ = self.proc.communicate(timeout=300)
        return out.splitlines()


def scripted_input(s):
    s.key("space")
    for x, y in [(640, 680), (608, 664), (672, 664), (640, 648), (560, 640)]:
        s.click(x, y)


def frame_cost(exe):
    with Run([exe]) as r:
        r.session.find_window(60)
        scripted_input(r.session)
        time.sleep(1.0)
        c0, t0 = cpu_seconds(r.proc.pid), time.monotonic()
        time.sleep(PLAY_SECONDS)
        c1, t1 = cpu_seconds(r.proc.pid), time.monotonic()
        r.session.close_request()
        r.proc.wait(timeout=60)
        return (c1 - c0) / (t1 - t0)


def uncapped_fps(exe, *extra):
    with Run([exe, "--fps", "0", "--frames", str(UNCAPPED_FRAMES), *extra]) as r:
        for line in r.lines():
            if line.startswith("frames "):
                return float(line.split()[5])
    raise RuntimeError(f"{exe} reported no frame rate")


def start_up(exe):
    with Run([exe, "--fps", "60"]) as r:
        first = None
        line = r.proc.stdout.readline()
        if line.startswith("first_frame_unix "):
            first = float(line.split()[1]) - r.launched
        time.sleep(max(0.0, 10.0 - (time.time() - r.launched)))
        rss = r.session.rss_kib()
        r.session.find_window(10)
        r.session.close_request()
        r.proc.communicate(timeout=60)
        return first, rss


def median(values):
    return statistics.median(values)


def main():
    build = sys.argv[1]
    game = os.path.join(build, "orvanel")
    bench_game = os.path.join(build, "bench_game")
    floor = os.path.join(build, "bench_floor")

    cost_g, cost_f, fps_g, fps_f, fps_plain, up_g, up_f, rss_g, rss_f = ([] for _ in range(9))
    for _ in range(REPEATS):
        cost_g.append(frame_cost(game))
        cost_f.append(frame_cost(floor))
        fps_g.append(uncapped_fps(bench_game))
        fps_f.append(uncapped_fps(floor))
        fps_plain.append(uncapped_fps(floor, "--shader", "0"))
        a, b = start_up(bench_game)
        c, d = start_up(floor)
        up_g.append(a)
        rss_g.append(b)
        up_f.append(c)
        rss_f.append(d)

    def row(name, g, f, unit, fmt="{:.3f}", a="game", b="floor"):
        print(f"{name:<38} {a} {fmt.format(g):>10} {unit:<8} {b} {fmt.format(f):>10} {unit:<8} "
              f"{a}/{b} {g / f:.2f}")

    print(f"(medians of {REPEATS} side-by-side runs; {PLAY_SECONDS:.0f} s of play; "
          f"{UNCAPPED_FRAMES} uncapped frames)")
    row("CPU per second of play at 60 FPS", median(cost_g), median(cost_f), "cpu-s/s")
    row("uncapped frame rate", median(fps_g), median(fps_f), "fps", "{:.1f}")
    row("floor uncapped: shader against copy", median(fps_f), median(fps_plain), "fps", "{:.1f}",
        "shader", "copy")
    row("launch to first presented frame", median(up_g), median(up_f), "s")
    row("resident memory after 10 s", median(rss_g) / 1024, median(rss_f) / 1024, "MiB", "{:.1f}")


if __name__ == "__main__":
    main()
