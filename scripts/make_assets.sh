#!/usr/bin/env bash
# Regenerates the game's pictures and sounds from our own generators in tools/.
#   scripts/make_assets.sh BUILD [OUTPUT_DIR]
# BUILD is a configured build folder; OUTPUT_DIR defaults to assets/. The
# generators are deterministic, so the output matches the committed files.
# ORVANEL_ASSET_TOOLS_BUILT=1 skips the build step (the tests set it, since
# they run inside a build that already has the tools).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD="${1:-build}"
OUT="${2:-assets}"
if [ "${ORVANEL_ASSET_TOOLS_BUILT:-0}" != 1 ]; then
  cmake --build "$BUILD" --target orvanel_asset_tools
fi
mkdir -p "$OUT"
"$BUILD/orvanel_make_art" "$OUT"
"$BUILD/orvanel_make_audio" "$OUT"
echo "Wrote into $OUT:"
ls -l "$OUT"/sprites.png "$OUT"/menu.png "$OUT"/music.ogg "$OUT"/lose.wav \
  "$OUT"/merge0.wav "$OUT"/merge1.wav "$OUT"/merge2.wav
