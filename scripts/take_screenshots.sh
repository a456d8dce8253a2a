#!/usr/bin/env bash
# Retakes the two screenshots in packaging/screenshots/ (the menu, and a level
# in play) from a built game under a private Xvfb. Run it again whenever the
# art changes: bash scripts/take_screenshots.sh [BUILD]
set -euo pipefail
BUILD="${1:-build}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
TITLE='Orvanel - Quarmel21 - Dravimo'
OUT=packaging/screenshots

die() { echo "take_screenshots: $*" >&2; exit 1; }
[ -x "$BUILD/orvanel" ] || die "no game at $BUILD/orvanel: run make first"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || die "$tool is missing: run bash scripts/setup.sh"
done

tmp="$(mktemp -d)"
xvfb_pid="" game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || die "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"

# The game runs in the scratch folder so a stray F12 never lands in the repo.
game="$(realpath "$BUILD/orvanel")"
(cd "$tmp" && exec "$game") >"$tmp/game.log" 2>&1 &
game_pid=$!
window="$(timeout 30 xdotool search --sync --name "^${TITLE}\$" | head -n1)" \
  || die "the game's window did not appear: $(tail -n 5 "$tmp/game.log")"

mkdir -p "$OUT"
sleep 1
import -window "$window" -depth 8 -strip "$OUT/menu.png"
# A click on the menu starts a run; the pointer stays over the board, so the
# shot also shows the hover highlight. The button is held across a few frames
# so the game sees it go down.
xdotool mousemove --window "$window" 700 420
sleep 0.3
xdotool mousedown 1
sleep 0.2
xdotool mouseup 1
sleep 2
import -window "$window" -depth 8 -strip "$OUT/play.png"
echo "take_screenshots: wrote $OUT/menu.png and $OUT/play.png"
