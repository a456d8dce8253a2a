#!/usr/bin/env bash
# Installs the build into a scratch prefix and starts the game the way the
# desktop does, from the menu entry's Exec line with the games folder on
# PATH, under a private Xvfb: the window must appear with the game's title,
# show the menu (not a black frame), and carry the window class the menu
# entry's StartupWMClass promises, so docks group it with its launcher.
# Usage: launch_test.sh BUILD
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$1"
TITLE='Orvanel - Quarmel21 - Dravimo'
PREFIX="$TMP/usr"
install_into "$BUILD" "$PREFIX"
desktop="$PREFIX/share/applications/$APP_ID.desktop"
[ -f "$desktop" ] || die "no menu entry installed"

# Xvfb picks a free display itself and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$TMP/display" 2>"$TMP/xvfb.log" &
cleanup_pids+=($!)
for _ in $(seq 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || die "Xvfb did not start: $(cat "$TMP/xvfb.log")"
export DISPLAY=":$(tr -d '\n' <"$TMP/display")"

# The Exec line without its field codes (%f, %u, ...), which a launcher
# replaces with nothing when no file is passed.
read -ra command <<<"$(desktop_key "$desktop" Exec | sed 's/ *%[a-zA-Z]//g')"
mkdir "$TMP/cwd"
(cd "$TMP/cwd" && PATH="$PREFIX/games:$PATH" exec "${command[@]}") >"$TMP/game.log" 2>&1 &
game_pid=$!
cleanup_pids+=("$game_pid")

window="$(timeout 30 xdotool search --sync --name "^${TITLE}\$" | head -n1)" \
  || die "no window titled '$TITLE' within 30 s; game output:
$(tail -n 20 "$TMP/game.log")"
sleep 1
kill -0 "$game_pid" 2>/dev/null || die "the game exited after opening its window: $(tail -n 20 "$TMP/game.log")"

import -window "$window" -depth 8 "$TMP/menu.png" || die "cannot capture the window"
size="$(identify -format '%wx%h' "$TMP/menu.png")"
[ "$size" = 1280x720 ] || fail "window is $size, expected 1280x720"
brightest="$(convert "$TMP/menu.png" -colorspace Gray -format '%[fx:maxima]' info:)"
colours="$(identify -format '%k' "$TMP/menu.png")"
awk -v b="$brightest" 'BEGIN { exit !(b > 0.2) }' || fail "the window is black (brightest gray $brightest)"
[ "$colours" -ge 8 ] || fail "the window shows only $colours colours, not the menu"

# WM_CLASS(STRING) = "instance", "class"
wm_class="$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')"
expected_class="$(desktop_key "$desktop" StartupWMClass)"
[ "$wm_class" = "$expected_class" ] || fail "window class is '$wm_class', StartupWMClass is '$expected_class'"
finish
