#!/usr/bin/env bash
# Compares what two builds made, pair by pair, byte for byte: prints the
# checksum of each identical pair, and diffoscope's report of where each
# differing pair differs. Fails if any pair differs.
# Usage: compare_builds.sh FIRST SECOND [FIRST SECOND ...]
set -euo pipefail
[ $(($# % 2)) -eq 0 ] && [ $# -gt 0 ] || { echo "usage: compare_builds.sh FIRST SECOND [FIRST SECOND ...]" >&2; exit 2; }
differ=0
while [ $# -gt 0 ]; do
  first="$1" second="$2"; shift 2
  if cmp -s "$first" "$second"; then
    echo "identical: $(sha256sum "$first" | cut -d' ' -f1)  $(basename "$first")"
  else
    differ=1
    echo "DIFFERENT: $first and $second; diffoscope:"
    diffoscope --no-progress --text - --max-text-report-size 200000 "$first" "$second" || true
  fi
done
exit "$differ"
