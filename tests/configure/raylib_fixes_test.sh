#!/usr/bin/env bash
# Configures the game against raylibs that lack the fixes its sound needs,
# and checks that configure stops with one line naming what is missing; and
# against one built to the set-up's recipe, which configures.
#
# Each raylib is a copy of the set-up's installed one whose audio module
# (raudio.c, with the miniaudio it includes: all the code both fixes touch)
# is compiled again from Debian's source with some of our patches left out
# or another device rate, and put in place of the original in the copy's
# libraylib.a. The check then links against it and reads it as it would any
# raylib. A whole raylib from Debian's source would take a minute or more per
# case on two cores; the audio module alone takes a few seconds.
# Usage: raylib_fixes_test.sh SOURCE RAYLIB_SOURCE RAYLIB_PREFIX
set -euo pipefail
SOURCE="$1" RAYLIB_SOURCE="$2" RAYLIB_PREFIX="$3"
PATCHES="$SOURCE/scripts/patches/raylib"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What the line says of each fix when it is missing.
SINK="the fix for a PulseAudio device query answered with an error"
RATE="the fixed 48 kHz device rate"
HOW_TO="build raylib 6 with scripts/patches/raylib/*.patch applied and -DAUDIO_DEVICE_SAMPLE_RATE=48000 in its C flags, as scripts/setup.sh does, or leave RAYLIB_DIR unset and the set-up builds one"

# The audio module built from Debian's source less our patches NAMES ("all":
# every one), at the device rate RATE ("none": no rate given, as raylib
# builds by default), into the libraylib.a of a copy of the set-up's raylib
# in DIR/raylib.
raylib_without() {
  local dir="$1" rate="$2" names="$3" name flags=()
  mkdir -p "$dir/src/src/external"
  cp -a "$RAYLIB_PREFIX" "$dir/raylib"
  cp "$RAYLIB_SOURCE/src/raudio.c" "$dir/src/src/"
  cp "$RAYLIB_SOURCE/src/external/miniaudio.h" "$dir/src/src/external/"
  if [ "$names" = all ]; then
    # Every patch of the audio module; the others (the gamepads') change
    # files that are not rebuilt here.
    names=""
    for name in $(cd "$PATCHES" && ls -r -- *.patch); do
      grep '^+++ ' "$PATCHES/$name" | grep -qvE '^\+\+\+ b/src/(raudio\.c|external/miniaudio\.h)' \
        || names="$names ${name%.patch}"
    done
  fi
  for name in $names; do
    patch -d "$dir/src" -p1 -R -s <"$PATCHES/$name.patch" \
      || { fail "$name.patch does not come off the set-up's source"; return 1; }
  done
  [ "$rate" = none ] || flags+=("-DAUDIO_DEVICE_SAMPLE_RATE=$rate")
  # The copies are found first (next to raudio.c); the rest of what it
  # includes comes from the set-up's source. Unoptimised: four times faster
  # to build, and what is checked is the same.
  cc -std=gnu99 -fPIC -O0 -w -DPLATFORM_DESKTOP_SDL -DGRAPHICS_API_OPENGL_33 \
     -DSUPPORT_SCREEN_CAPTURE=0 -DSUPPORT_FILEFORMAT_MOD=0 "${flags[@]}" \
     -I"$RAYLIB_SOURCE/src" -c "$dir/src/src/raudio.c" -o "$dir/raudio.c.o" \
    && ar r "$dir/raylib/lib/libraylib.a" "$dir/raudio.c.o" \
    || { fail "could not build the audio module at $rate without '$names'"; return 1; }
}

# check_case TITLE RATE "PATCHES LEFT OUT" NAMED...: configures the game
# against that raylib; with nothing NAMED it must configure, else stop with
# one line that names exactly the NAMED fixes, each with its detail.
cases=0
check_case() {
  local title="$1" rate="$2" names="$3"
  shift 3
  cases=$((cases + 1))
  local dir="$TMP/case$cases" out status line before=$failures
  raylib_without "$dir" "$rate" "$names" || return 0
  status=0
  cmake -S "$SOURCE" -B "$dir/build" -G Ninja -DRAYLIB_DIR="$dir/raylib" -DBUILD_TESTING=OFF \
    >"$dir/configure.out" 2>"$dir/configure.err" || status=$?
  out="$(cat "$dir/configure.err")"
  if [ "$#" -eq 0 ]; then
    [ "$status" -eq 0 ] || { fail "$title: configure stopped: $out"; return 0; }
    grep -qF -- "-- raylib $dir/raylib/lib/libraylib.a: the sink query's fix and the fixed 48 kHz device rate are in" \
      "$dir/configure.out" \
      || { fail "$title: configure did not check the raylib it was given: $(cat "$dir/configure.out")"; return 0; }
    echo "ok: $title: configures"
    return 0
  fi
  [ "$status" -ne 0 ] || { fail "$title: configure went on"; return 0; }
  # CMake's own heading, the one line, and nothing after it but the blank
  # line CMake ends its errors with.
  line="$(awk '/^CMake Error at CMakeLists.txt:[0-9]+ \(message\):$/ { getline; print; if ((getline) > 0 && $0 != "") print "and more: " $0; exit }' <<<"$out")"
  [[ "$line" == "   raylib $dir/raylib/lib/libraylib.a lacks "* ]] \
    || { fail "$title: configure did not stop with the line about the fixes: $out"; return 0; }
  [[ "$line" != *"and more: "* ]] || fail "$title: the reason takes more than one line: $out"
  [[ "$line" == *": $HOW_TO" ]] || fail "$title: the line does not say how to build a raylib with the fixes: $line"
  local fix
  for fix in "$SINK" "$RATE"; do
    if [[ " $* " != *"$fix"* && "$line" == *"$fix"* ]]; then
      fail "$title: the line names $fix, which this raylib has: $line"
    fi
  done
  for fix in "$@"; do
    [[ "$line" == *"$fix"* ]] || fail "$title: the line does not name '$fix': $line"
  done
  line="${line#*lacks }"
  [ "$failures" -ne "$before" ] || echo "ok: $title: lacks ${line%%": $HOW_TO"}"
}

# name | device rate | our patches left out | what the line names
check_case "the set-up's recipe" 48000 ""
check_case "without the sink fix" 48000 "miniaudio-pulse-info-error" \
  "$SINK (miniaudio-pulse-info-error.patch)"
check_case "without the rate's patch" 48000 "raudio-device-sample-rate" \
  "$RATE (it does not tell its rate: raudio-device-sample-rate.patch)"
check_case "without the fixed rate" none "" \
  "$RATE (it was built to take each device's own)"
check_case "at another fixed rate" 44100 "" \
  "$RATE (it was built for 44100 Hz)"
check_case "Debian's raylib as it is" none all \
  "$SINK (miniaudio-pulse-info-error.patch) and $RATE (it does not tell its rate: raudio-device-sample-rate.patch)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
