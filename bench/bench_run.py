#!/usr/bin/python3
"""Runs the window benchmarks side by side and prints the game's figures
against the floor's.

Usage: bench_run.py BUILD

For each screen (menu, a level-1 board in play with a cell hovered, the
loss screen) the game as it draws (`bench_game --screen S`), the game
drawing the straightforward way (`--straightforward 1`: whole sprites,
blending throughout, a depth buffer) and the floor (`bench_floor`: the same
window, render target and post-process pass with nothing drawn) are
measured one after the other:
- CPU seconds (utime + stime of the process) per second at the 60 FPS cap;
- uncapped frames per second;
- both again with llvmpipe's rasteriser on one thread (LP_NUM_THREADS=0),
  where CPU time is the work done rather than work spread over the cores.
Then play in fullscreen on a 1920 x 1080 screen (under openbox) against a
floor that draws the same into a 1280 x 720 frame and copies it scaled.
Then what music playback costs: the menu at the cap with a sound server (a
private PulseAudio with a null sink) against none; and start-up: launch to
first presented frame, and resident memory after ten seconds, without a
sound server and with one (where the music is loaded and decoded). Each program
gets its own Xvfb; everything runs REPEATS times and the medians are
reported.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

REPEATS = int(os.environ.get("BENCH_REPEATS", "3"))
PLAY_SECONDS = float(os.environ.get("BENCH_PLAY_SECONDS", "8"))
UNCAPPED_FRAMES = int(os.environ.get("BENCH_UNCAPPED_FRAMES", "600"))
TICKS = os.sysconf("SC_CLK_TCK")
SCREENS = ["menu", "play", "lost"]
ONE_THREAD = {"LP_NUM_THREADS": "0"}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


class Run:
    """One program on its own Xvfb, its standard output kept for reading."""

    def __init__(self, argv, env=None, sound=False, screen=None):
        # A screen of another size gets a window manager, as a desktop has,
        # to make the window fullscreen.
        self.session = harness.Session("bench", screen=screen, window_manager=screen is not None)
        if sound:
            self.session.start_pulse()
        self.session.start_display()
        self.launched = time.time()
        self.proc = self.session.spawn(argv, env=self.session.game_env(env), stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
        self.session.game = self.proc

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.session.close()

    def lines(self):
        out, _ = self.proc.communicate(timeout=600)
        return out.splitlines()


def frame_cost(argv, env=None, sound=False, screen=None):
    """CPU seconds per second at the 60 FPS cap, after two seconds of warm-up."""
    with Run(argv + ["--fps", "60"], env, sound, screen) as r:
        r.session.find_window(60)
        time.sleep(2.0)
        c0, t0 = cpu_seconds(r.proc.pid), time.monotonic()
        time.sleep(PLAY_SECONDS)
        c1, t1 = cpu_seconds(r.proc.pid), time.monotonic()
        r.session.close_request()
        r.proc.wait(timeout=60)
        return (c1 - c0) / (t1 - t0)


def uncapped_fps(argv, env=None):
    with Run(argv + ["--fps", "0", "--frames", str(UNCAPPED_FRAMES)], env) as r:
        for line in r.lines():
            if line.startswith("frames "):
                return float(line.split()[5])
    raise RuntimeError(f"{argv} reported no frame rate")


def start_up(argv, sound=False):
    with Run(argv + ["--fps", "60"], sound=sound) as r:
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


FIGURES = [
    ("CPU per second at the 60 FPS cap", "cpu-s/s", lambda argv: frame_cost(argv)),
    ("uncapped frame rate", "fps", lambda argv: uncapped_fps(argv)),
    ("one thread: CPU per second at the cap", "cpu-s/s", lambda argv: frame_cost(argv, ONE_THREAD)),
    ("one thread: uncapped frame rate", "fps", lambda argv: uncapped_fps(argv, ONE_THREAD)),
]


def main():
    build = sys.argv[1]
    bench_game = os.path.join(build, "bench_game")
    floor = [os.path.join(build, "bench_floor")]
    programs = {"floor": floor}
    for screen in SCREENS:
        programs[screen] = [bench_game, "--screen", screen]
        programs[screen + " straightforward"] = [bench_game, "--screen", screen, "--straightforward", "1"]

    # Fullscreen on a 1920 x 1080 screen: play against a floor that also
    # draws into a 1280 x 720 frame and copies it scaled to the screen.
    full_hd = (1920, 1080)
    fullscreen = {"play": [bench_game, "--screen", "play", "--fullscreen", "1"],
                  "floor": floor + ["--fullscreen", "1"]}
    full_costs = {}  # (threads, program) -> list of values

    results = {}  # (figure, program) -> list of values
    music, silent, up_g, up_f, rss_g, rss_f, up_s, rss_s = ([] for _ in range(8))
    for _ in range(REPEATS):
        for figure, _, measure in FIGURES:
            for name, argv in programs.items():
                results.setdefault((figure, name), []).append(measure(argv))
        for threads, env in (("all", None), ("one", ONE_THREAD)):
            for name, argv in fullscreen.items():
                full_costs.setdefault((threads, name), []).append(frame_cost(argv, env, screen=full_hd))
        silent.append(frame_cost(programs["menu"]))
        music.append(frame_cost(programs["menu"], sound=True))
        a, b = start_up(programs["menu"])
        c, d = start_up(floor)
        up_g.append(a)
        rss_g.append(b)
        up_f.append(c)
        rss_f.append(d)
        up, rss = start_up(programs["menu"], sound=True)
        up_s.append(up)
        rss_s.append(rss)

    print(f"(medians of {REPEATS} runs taken side by side; {PLAY_SECONDS:.0f} s at the cap after 2 s of warm-up; "
          f"{UNCAPPED_FRAMES} uncapped frames)")
    for figure, unit, _ in FIGURES:
        f = median(results[(figure, "floor")])
        print(f"== {figure} ({unit}); floor {f:.3f}")
        print(f"{'screen':<8} {'game':>9} {'game/floor':>11} {'straightforward':>16} {'s/floor':>8} "
              f"{'game/straightforward':>21}")
        for screen in SCREENS:
            g = median(results[(figure, screen)])
            p = median(results[(figure, screen + ' straightforward')])
            print(f"{screen:<8} {g:>9.3f} {g / f:>11.3f} {p:>16.3f} {p / f:>8.3f} {g / p:>21.3f}")
    for threads, label in (("all", ""), ("one", "one thread: ")):
        g, f = median(full_costs[(threads, "play")]), median(full_costs[(threads, "floor")])
        print(f"== {label}fullscreen 1920x1080, CPU per second at the cap: play {g:.3f} cpu-s/s, "
              f"floor {f:.3f}, play/floor {g / f:.3f} (goal at most 1.10)")
    print(f"== music playback: menu at the cap with a sound server {median(music):.3f} cpu-s/s, "
          f"with none {median(silent):.3f} cpu-s/s, difference {median(music) - median(silent):+.3f}")
    print(f"== start-up: launch to first presented frame game {median(up_g):.3f} s, floor {median(up_f):.3f} s; "
          f"resident memory after 10 s game {median(rss_g) / 1024:.1f} MiB, floor {median(rss_f) / 1024:.1f} MiB")
    print(f"== start-up with a sound server: launch to first presented frame game {median(up_s):.3f} s; "
          f"resident memory after 10 s {median(rss_s) / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
