#!/usr/bin/env bash
# Runs every test of a build folder. Tests that need a window start their own
# Xvfb, so this works the same with or without a display.
set -euo pipefail
BUILD="${1:-build}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600
