#!/usr/bin/env bash
# Builds the game and its package a second time from a copy of the source in
# another folder, into a build folder of another name, at another time and
# in another time zone, locale and umask (scripts/vary_environment.sh), and
# compares the executable and the .deb with those of the build under test
# byte for byte (scripts/compare_builds.sh: diffoscope reports any difference).
#
# The copy reuses the installed raylib, copied along with the source (so the
# second build is about half a minute): that the library carries no folder
# name of its own is checked here too. `make repro` builds everything twice
# from two fresh clones, raylib included.
# Usage: reproducible_test.sh SOURCE BUILD DEB RAYLIB_LIBRARY
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SOURCE="$(realpath "$1")" BUILD="$(realpath "$2")" DEB="$(realpath "$3")" RAYLIB_LIBRARY="$(realpath "$4")"
for tool in git diffoscope; do
  command -v "$tool" >/dev/null || die "$tool is missing (bash scripts/setup.sh installs it)"
done
git -C "$SOURCE" rev-parse --git-dir >/dev/null 2>&1 || die "$SOURCE is not a git checkout"

# Neither the source folder nor the build folder may appear in what is built.
for file in "$BUILD/orvanel" "$RAYLIB_LIBRARY"; do
  for folder in "$SOURCE" "$BUILD"; do
    grep -qaF "$folder" "$file" && fail "$file contains the folder name $folder"
  done
done

# The source as it is now (committed or not, ignored files left out).
copy="$TMP/another-checkout"
mkdir -p "$copy"
(cd "$SOURCE" && git ls-files -z --cached --others --exclude-standard \
  | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
  | xargs -0 cp --parents -t "$copy")
# raylib at the same place relative to the source when it lives there (the
# set-up's .deps/raylib), else the same install.
prefix="$(dirname "$(dirname "$RAYLIB_LIBRARY")")"
options=()
if [[ "$prefix" == "$SOURCE"/* ]]; then
  mkdir -p "$copy/$(dirname "${prefix#"$SOURCE"/}")"
  cp -a "$prefix" "$copy/${prefix#"$SOURCE"/}"
else
  options+=("-DRAYLIB_DIR=$prefix")
fi
# The build under test's own choices (build type, packaging settings).
while IFS= read -r setting; do
  options+=("-D$setting")
done < <(grep -E '^(CMAKE_BUILD_TYPE|ORVANEL_[A-Z_]+):' "$BUILD/CMakeCache.txt")

# Outside git, a builder gives SOURCE_DATE_EPOCH, as reproducible-builds.org
# asks; the build under test found the same date in git itself.
epoch="$(git -C "$SOURCE" log -1 --format=%ct)"
echo "second build in $copy"
(cd "$copy" && SOURCE_DATE_EPOCH="$epoch" bash scripts/vary_environment.sh bash -c '
  cmake -S . -B other-build -G Ninja -DBUILD_TESTING=OFF "$@" \
    && cmake --build other-build -j "$(nproc)" --target orvanel orvanel_desktop_files \
    && (umask 022 && cpack --config other-build/CPackConfig.cmake -B other-build)' _ "${options[@]}") \
  >"$TMP/second-build.log" 2>&1 || die "the second build failed: $(tail -n 30 "$TMP/second-build.log")"

bash "$SOURCE/scripts/compare_builds.sh" \
  "$BUILD/orvanel" "$copy/other-build/orvanel" \
  "$DEB" "$copy/other-build/$(basename "$DEB")" \
  || fail "the second build differs from the first"
finish
