#!/usr/bin/env bash
# Benchmarks of a build folder (default build): the rules under Google
# Benchmark and their instruction counts under callgrind, then the game's
# window against the floor program (frame cost, uncapped frame rate,
# start-up, resident memory) and heap allocations per frame, and the
# browser build's page (make web): its size and its time to a first frame.
# Figures only: nothing here passes or fails on a number.
set -euo pipefail
BUILD="${1:-build}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --build "$BUILD" --target orvanel rules_bench rules_ops bench_floor bench_game frame_alloc >/dev/null

echo "== machine"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== rules (Google Benchmark; share = CPU time over a 60 FPS frame's 16.67 ms)"
"$BUILD/rules_bench" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null \
  | awk -F, '/^"BM_/ { gsub(/"/, "", $1); unit = $5; gsub(/"/, "", unit);
      ns = $4 * (unit == "us" ? 1000 : unit == "ms" ? 1e6 : 1);
      printf "%-24s %10.1f ns CPU   share of a frame %.2e\n", $1, ns, ns / 16666667 }'

echo "== rules (callgrind: instructions per call)"
N=10000
for op in resolve_click roll_tiles count_bodies update; do
  ir() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BUILD/rules_ops" "$op" "$1" 2>&1 \
      | awk '/Collected :/ {print $4}'
  }
  base=$(ir 0)
  loop=$(ir "$N")
  echo "$op $(( (loop - base) / N )) instructions per call"
done

echo "== window: game against floor"
/usr/bin/python3 bench/bench_run.py "$BUILD"

echo "== heap allocations per frame during play (after warm-up)"
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$BUILD/frame_alloc" 2>/dev/null | grep '^frames'

echo "== browser build (headless Chromium, WebGL 2 in software)"
/usr/bin/python3 bench/web_page.py "$BUILD/web"
