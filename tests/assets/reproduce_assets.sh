#!/usr/bin/env bash
# `make assets` must give back exactly the committed files: regenerate them
# with this build's generators into a temporary folder and compare bytes.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
for tool in orvanel_make_art orvanel_make_audio; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "missing $BUILD/$tool: build the default target first" >&2
    exit 1
  fi
done
ORVANEL_ASSET_TOOLS_BUILT=1 bash "$ROOT/scripts/make_assets.sh" "$BUILD" "$OUT" >/dev/null
status=0
for file in sprites.png menu.png music.ogg lose.wav merge0.wav merge1.wav merge2.wav; do
  if cmp -s "$ROOT/assets/$file" "$OUT/$file"; then
    echo "same: $file"
  else
    echo "DIFFERS: $file (run make assets and commit the result)" >&2
    status=1
  fi
done
exit $status
