#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a
# packager see: the exact file list, a valid menu entry and AppStream
# metadata that agree with each other, icons of the sizes their folders
# claim, and a manual page that renders without warnings.
# Usage: install_test.sh BUILD VERSION
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$1" VERSION="$2"
PREFIX="$TMP/usr"
install_into "$BUILD" "$PREFIX"

# The file list, exactly.
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$TMP/installed"
expected_files >"$TMP/expected"
diff -u "$TMP/expected" "$TMP/installed" >"$TMP/files.diff" \
  || fail "installed files differ from expected_files.txt (- expected, + installed):
$(cat "$TMP/files.diff")"

# The menu entry.
desktop="$PREFIX/share/applications/$APP_ID.desktop"
if [ -f "$desktop" ]; then
  out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate reports: $out"
  [ "$(desktop_key "$desktop" Icon)" = "$APP_ID" ] || fail "Icon= is not $APP_ID"
  [ "$(desktop_key "$desktop" Terminal)" = false ] || fail "Terminal= is not false"
  [ "$(desktop_key "$desktop" Categories)" = "Game;LogicGame;" ] || fail "Categories= is not Game;LogicGame;"
  [ -n "$(desktop_key "$desktop" StartupWMClass)" ] || fail "StartupWMClass= is missing"
  exec_word="$(desktop_key "$desktop" Exec | awk '{print $1}')"
  # Exec names the game as found on PATH, where Debian has /usr/games.
  PATH="$PREFIX/games" command -v "$exec_word" >/dev/null \
    || fail "Exec=$exec_word is not found in the installed games folder"
fi

# The AppStream metadata, checked together with the menu entry it launches.
metainfo="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
if [ -f "$metainfo" ]; then
  out="$(appstreamcli validate-tree --no-net "$TMP" 2>&1)" || fail "appstreamcli validate-tree: $out"
  ! grep -qE '^ *[EW]: ' <<<"$out" || fail "appstreamcli validate-tree reports: $out"
  grep -q "<id>$APP_ID</id>" "$metainfo" || fail "metainfo id is not $APP_ID"
  grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $APP_ID.desktop"
  grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo has no release $VERSION"
  grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo has no OARS content rating"
fi

# The Debian changelog, made from CHANGELOG.md, opens with this version.
changelog="$PREFIX/share/doc/orvanel/changelog.gz"
if [ -f "$changelog" ]; then
  first="$(zcat "$changelog" | sed -n 1p)"
  [[ "$first" == "orvanel ($VERSION) "* ]] || fail "changelog.gz opens with '$first', not version $VERSION"
fi

# Every icon is a PNG exactly as large as its folder's name says.
for icon in "$PREFIX"/share/icons/hicolor/*/apps/"$APP_ID".png; do
  [ -f "$icon" ] || { fail "no icons installed"; break; }
  size="$(basename "$(dirname "$(dirname "$icon")")")"
  signature="$(od -An -tx1 -N8 "$icon" | tr -d ' \n')"
  [ "$signature" = 89504e470d0a1a0a ] || { fail "$size icon is not a PNG"; continue; }
  width=$((16#$(od -An -tx1 -j16 -N4 "$icon" | tr -d ' \n')))
  height=$((16#$(od -An -tx1 -j20 -N4 "$icon" | tr -d ' \n')))
  [ "${width}x${height}" = "$size" ] || fail "icon in $size is ${width}x${height}"
done

# The manual page renders cleanly and carries the controls and the files.
page="$PREFIX/share/man/man6/orvanel.6.gz"
if [ -f "$page" ]; then
  MANWIDTH=80 man --warnings -l "$page" >"$TMP/man.txt" 2>"$TMP/man.err" || fail "man -l failed"
  [ ! -s "$TMP/man.err" ] || fail "man -l warns: $(cat "$TMP/man.err")"
  for text in CONTROLS SPACE "Left click" ESCAPE "G (held)" F4 F12 "Left Ctrl+F12" \
              screenshotNNN.png screenrecNNN.gif; do
    grep -qF -- "$text" "$TMP/man.txt" || fail "rendered manual page lacks \"$text\""
  done
fi
finish
