#!/usr/bin/env bash
# Builds the Debian package from the test's build folder into a scratch
# folder and checks its control fields, its dependencies (computed ones and
# the libraries opened at run time) and that it carries exactly the files of
# the install. Nothing is installed on the machine.
# Usage: deb_test.sh BUILD VERSION
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$(realpath "$1")" VERSION="$2"
command -v dpkg-shlibdeps >/dev/null || die "dpkg-shlibdeps is missing (dpkg-dev)"

cpack --config "$BUILD/CPackConfig.cmake" -B "$TMP/out" >"$TMP/cpack.log" 2>&1 \
  || die "cpack failed: $(cat "$TMP/cpack.log")"
deb="$TMP/out/orvanel_${VERSION}_amd64.deb"
[ -f "$deb" ] || die "no $(basename "$deb"); cpack made: $(ls "$TMP/out")"

field() { dpkg-deb --field "$deb" "$1"; }
while read -r name value; do
  [ "$(field "$name")" = "$value" ] || fail "$name is '$(field "$name")', expected '$value'"
done <<FIELDS
Package orvanel
Version $VERSION
Architecture amd64
Section games
Priority optional
FIELDS
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"

# Depends: what dpkg-shlibdeps computes from the executable carries
# versions; the libraries opened with dlopen are listed by hand.
depends="$(field Depends)"
IFS=',' read -ra entries <<<"$depends"
has_entry() {
  local e
  for e in "${entries[@]}"; do
    e="${e# }"
    [[ "$e" == "$1" || "$e" == "$1 ("* ]] && return 0
  done
  return 1
}
for computed in libc6 libsdl2-2.0-0 libstdc++6; do
  [[ "$depends" == *"$computed (>= "* ]] || fail "Depends lacks computed '$computed (>= ...)': $depends"
done
for loaded in libasound2 libpulse0 libgl1 libegl1 libx11-6 libxext6 libxcursor1 libxi6 \
              libxrandr2 libxss1 libxkbcommon0 libxfixes3; do
  has_entry "$loaded" || fail "Depends lacks run-time library $loaded: $depends"
done

# The same files as the install, owned by root, the game executable and
# stripped.
dpkg-deb --contents "$deb" >"$TMP/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$TMP/contents" | LC_ALL=C sort >"$TMP/packaged"
expected_files >"$TMP/expected"
diff -u "$TMP/expected" "$TMP/packaged" >"$TMP/files.diff" \
  || fail "package files differ from expected_files.txt (- expected, + packaged):
$(cat "$TMP/files.diff")"
awk '$2 != "root/root" { print }' "$TMP/contents" | grep . && fail "entries not owned by root/root"
grep -qE '^-rwxr-xr-x .* \./usr/games/orvanel$' "$TMP/contents" || fail "/usr/games/orvanel is not mode 0755"
dpkg-deb -x "$deb" "$TMP/root"
file -b "$TMP/root/usr/games/orvanel" | grep -q ', stripped' || fail "the packaged executable is not stripped"

# The README's Install section names the file `make package` writes.
grep -qF "build/$(basename "$deb")" "$HERE/../../README.md" || fail "README.md's Install section does not name $(basename "$deb")"
finish
