#!/usr/bin/env bash
# Fuzzes the rules with libFuzzer for a bounded time (FUZZ_SECONDS, default
# 300) on a copy of the seed corpus, so the committed corpus stays small.
# Any invariant broken or sanitizer report stops the run with a non-zero
# status and leaves the input as crash-* in FUZZ_ARTIFACTS (default build-fuzz/artifacts).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
FUZZ_SECONDS="${FUZZ_SECONDS:-300}"
BUILD_FUZZ="${BUILD_FUZZ:-build-fuzz}"
CC_FUZZ="${CC_FUZZ:-clang-16}"
CXX_FUZZ="${CXX_FUZZ:-clang++-16}"

cmake -S . -B "$BUILD_FUZZ" -G Ninja -DCMAKE_C_COMPILER="$CC_FUZZ" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" \
  -DORVANEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_FUZZ" --target rules_fuzz >/dev/null

work="$BUILD_FUZZ/corpus"
artifacts="${FUZZ_ARTIFACTS:-$BUILD_FUZZ/artifacts}"
rm -rf "$work" && mkdir -p "$work" "$artifacts"
cp fuzz/corpus/* "$work/"
echo "fuzz: rules_fuzz for ${FUZZ_SECONDS}s"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  "$BUILD_FUZZ/rules_fuzz" -max_total_time="$FUZZ_SECONDS" -max_len=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work" 2> "$BUILD_FUZZ/fuzz.log" || {
  tail -40 "$BUILD_FUZZ/fuzz.log" >&2
  echo "fuzz: FAILED (input saved under $artifacts)" >&2
  exit 1
}
grep -E "^(Done|stat::(number_of_executed_units|new_units_added))" "$BUILD_FUZZ/fuzz.log" || true
echo "fuzz: passed"
