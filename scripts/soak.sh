#!/usr/bin/env bash
# Soaks the sanitizer-built game under its own Xvfb with random real input
# for SOAK_SECONDS (default 300), ending with the window manager's close
# request. Fails on a crash, a sanitizer report, a non-zero exit status, or
# resident memory that keeps growing after the first minute.
# SOAK_SEED fixes the input sequence (default: the clock, printed).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
SOAK_SECONDS="${SOAK_SECONDS:-300}"
BUILD_ASAN="${BUILD_ASAN:-build-asan}"

# Warnings are errors in the normal build; the sanitizers' instrumentation
# makes GCC warn about code it rewrote, so they are not errors here.
cmake -S . -B "$BUILD_ASAN" -G Ninja -DORVANEL_SANITIZE=ON -DORVANEL_WERROR=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build "$BUILD_ASAN" --target orvanel >/dev/null
/usr/bin/python3 tests/reliability/soak_test.py "$(realpath "$BUILD_ASAN/orvanel")" "$(realpath tests/reliability/lsan.supp)" \
  "$SOAK_SECONDS" ${SOAK_SEED:+"$SOAK_SEED"}
