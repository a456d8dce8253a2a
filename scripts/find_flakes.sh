#!/usr/bin/env bash
# Runs the window and browser tests (CTest labels e2e and web) N times over
# and prints each test that failed, with how often, so a test that fails now
# and then shows up as one. Each run's log is kept in BUILD/flakes/.
#
# Usage: find_flakes.sh BUILD N [BUSY]
#   BUSY=1 keeps both cores busy with two spinning processes meanwhile, as a
#   loaded machine would: the conditions under which flakes show.
set -euo pipefail
BUILD="${1:-build}"
RUNS="${2:-10}"
BUSY="${3:-0}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || { echo "find_flakes: N must be a whole number above 0, not '$RUNS'" >&2; exit 2; }

LOGS="$BUILD/flakes"
rm -rf "$LOGS"
mkdir -p "$LOGS"

spinners=()
stop_spinners() { [ "${#spinners[@]}" -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true; }
trap stop_spinners EXIT
if [ "$BUSY" = 1 ]; then
  for _ in 1 2; do
    (while :; do :; done) &
    spinners+=("$!")
  done
fi

for run in $(seq 1 "$RUNS"); do
  started=$(date +%s)
  ctest --test-dir "$BUILD" -L 'e2e|web' -j "$(nproc)" --output-on-failure --timeout 900 \
    >"$LOGS/run-$run.log" 2>&1 || true
  # CTest lists the failures of a run as "  NN - NAME (Failed)".
  sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (.*)$/\1/p' "$LOGS/run-$run.log" >"$LOGS/failed-$run.txt"
  echo "run $run of $RUNS: $(wc -l <"$LOGS/failed-$run.txt") failed in $(($(date +%s) - started)) s" \
       "$(tr '\n' ' ' <"$LOGS/failed-$run.txt")"
done

echo "== failures over $RUNS runs (logs in $LOGS)"
if cat "$LOGS"/failed-*.txt | grep -q .; then
  cat "$LOGS"/failed-*.txt | sort | uniq -c | sort -rn | awk -v n="$RUNS" '{ printf "%-40s %d of %d runs\n", $2, $1, n }'
  exit 1
fi
echo "none"
