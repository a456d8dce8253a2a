#!/usr/bin/env bash
# Makes this machine ready for the Windows build and its tests, after
# scripts/setup.sh: Debian's mingw-w64 cross-compilers, NSIS for the
# installer, Wine to run the game under, and SDL2, raylib and giflib
# cross-built for 64-bit Windows into .deps/windows/.
# Idempotent, like scripts/setup.sh: each library is stamped with the recipe
# it was built from (its source, options, flags and compiler), and built
# again only when that changes.
#
# Only `make windows` and the tests run this: SDL2's build is the longest
# step of any set-up (about 9 minutes on a busy 2-core machine), and a
# Linux or browser build needs none of it.
#
# Every library comes from Debian's own source packages, fetched with
# apt-get source as raylib's is (apt checks signatures and checksums):
# SDL2 and giflib from the release this machine runs (bookworm's SDL 2.26
# and giflib 5.2), raylib from the same patched source the Linux build uses.
# raylib takes the SDL backend here too: Debian's raylib source carries no
# GLFW, so SDL is the one backend both desktops share.
set -euo pipefail

# die, as_root, install_packages, fetch_debian_source, raylib_source,
# raylib_patches_digest, giflib_source, unpacked, ROOT, DEPS, ...
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

WINDOWS_DEPS="$DEPS/windows"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
MINGW=x86_64-w64-mingw32

install_windows_packages() {
  # The posix-threads flavour of the compilers: the game's threads
  # (std::thread, std::mutex) need its winpthreads. wine64 runs the game;
  # wine brings the `wine` command and wineserver. GoogleTest's source is
  # built for Windows for the tests of the captures' folder there.
  PACKAGES=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
            mingw-w64-x86-64-dev nsis wine64 wine googletest)
  install_packages
}

# What every library built here depends on besides its own source: the
# toolchain file (compilers, flags) and the compiler itself.
toolchain_recipe() {
  sha256sum "$TOOLCHAIN" | cut -d' ' -f1
  "$MINGW-gcc-posix" --version | head -1
}

# A stamp records what a build was made from, so a changed recipe rebuilds.
recipe_digest() { sha256sum | cut -d' ' -f1; }
is_built() { [ -f "$1/.orvanel-recipe" ] && [ "$(cat "$1/.orvanel-recipe")" = "$2" ]; }

# Runs "$@" with its output in LOG; on failure points at the log.
logged() {
  local log="$1" what="$2"
  shift 2
  "$@" >>"$log" 2>&1 || die "$what failed (see $log): fix the cause and run make windows again"
}

# SDL2 2.26 from bookworm, static. Its Direct3D renderers are off: their
# matrix helpers (MatrixIdentity, MatrixMultiply) are global functions that
# clash with raylib's of the same names in one static link, and the game
# never uses SDL's renderer (raylib draws with OpenGL). Its own test
# library and SDL2main's install stay as upstream builds them: raylib's
# Windows programs start in SDL2main's WinMain.
SDL2_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  -DSDL_RENDER_D3D=OFF)

sdl2_source() {
  local src
  src="$(unpacked "$WINDOWS_DEPS/sdl2-src" libsdl2)"
  if [ -z "$src" ] || [ ! -f "$src/include/SDL_version.h" ]; then
    fetch_debian_source "$(debian_codename)" libsdl2 "$WINDOWS_DEPS/sdl2-src"
    src="$(unpacked "$WINDOWS_DEPS/sdl2-src" libsdl2)"
  fi
  [ -n "$src" ] && [ -f "$src/include/SDL_version.h" ] \
    || die "SDL2's source package did not unpack (see $DEPS/apt/*/source.log)"
  grep -q '#define SDL_MAJOR_VERSION  *2$' "$src/include/SDL_version.h" \
    || die "Debian's libsdl2 source in $src is not SDL 2"
  echo "$src"
}

sdl2_recipe() {
  { basename "$1"; printf '%s\n' "${SDL2_OPTIONS[@]}"; toolchain_recipe; } | recipe_digest
}

build_sdl2() {
  local src recipe prefix="$WINDOWS_DEPS/sdl2" build="$WINDOWS_DEPS/sdl2-build"
  local log="$WINDOWS_DEPS/sdl2-build.log" start=$SECONDS
  src="$(sdl2_source)"
  recipe="$(sdl2_recipe "$src")"
  is_built "$prefix" "$recipe" && return 0
  echo "setup: building SDL2 for Windows (several minutes; once)"
  rm -rf "$build" "$prefix" "$log"
  logged "$log" "configuring SDL2 for Windows" \
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      "${SDL2_OPTIONS[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
  logged "$log" "building SDL2 for Windows" cmake --build "$build"
  logged "$log" "installing SDL2 for Windows" cmake --install "$build"
  echo "$recipe" >"$prefix/.orvanel-recipe"
  echo "setup: SDL2 for Windows installed in $prefix ($((SECONDS - start)) s)"
}

# raylib as the Linux build has it (scripts/setup.sh's raylib_options): the
# SDL backend, static, our patches, the library's screenshot key and MOD
# loader compiled out, and the device's sample rate fixed at 48 kHz. And
# one setting of Windows' own: miniaudio's WASAPI mixer waits for the
# device's next request for sound up to 5 s by default, and a device that
# stopped asking (its endpoint unplugged, its driver gone quiet) holds the
# mixer that long before the audio layer lets it go; a second is well
# inside the shutdown's bound and still far longer than any period a
# working device takes (10 ms).
raylib_windows_options() {
  RAYLIB_WINDOWS_OPTIONS=(
    -DPLATFORM=SDL -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release)
  RAYLIB_WINDOWS_FEATURES="-DSUPPORT_SCREEN_CAPTURE=0 -DSUPPORT_FILEFORMAT_MOD=0 -DAUDIO_DEVICE_SAMPLE_RATE=48000"
  RAYLIB_WINDOWS_FEATURES+=" -DMA_WASAPI_WAIT_TIMEOUT_MILLISECONDS=1000"
}

build_raylib_windows() {
  local src recipe prefix="$WINDOWS_DEPS/raylib" build="$WINDOWS_DEPS/raylib-build"
  local log="$WINDOWS_DEPS/raylib-build.log" start=$SECONDS
  src="$(raylib_source)"
  raylib_windows_options
  recipe="$({ basename "$src"; printf '%s\n' "${RAYLIB_WINDOWS_OPTIONS[@]}" "$RAYLIB_WINDOWS_FEATURES"
              raylib_patches_digest
              cat "$WINDOWS_DEPS/sdl2/.orvanel-recipe"; toolchain_recipe; } | recipe_digest)"
  is_built "$prefix" "$recipe" && return 0
  rm -rf "$build" "$prefix" "$log"
  # The features go in through CFLAGS, which CMake puts before the
  # toolchain file's flags; a CMAKE_C_FLAGS of our own would replace those.
  logged "$log" "configuring raylib for Windows" \
    env CFLAGS="$RAYLIB_WINDOWS_FEATURES" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      "${RAYLIB_WINDOWS_OPTIONS[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
  logged "$log" "building raylib for Windows" cmake --build "$build"
  logged "$log" "installing raylib for Windows" cmake --install "$build"
  echo "$recipe" >"$prefix/.orvanel-recipe"
  echo "setup: raylib for Windows installed in $prefix ($((SECONDS - start)) s)"
}

# giflib's writing half, as the browser build takes it: the game writes
# recordings and never reads a GIF.
build_giflib_windows() {
  local src recipe prefix="$WINDOWS_DEPS/giflib" log="$WINDOWS_DEPS/giflib-build.log" file
  local start=$SECONDS
  src="$(giflib_source)"
  recipe="$({ basename "$src"; echo "${GIFLIB_WRITE_FILES[*]}"; toolchain_recipe; } | recipe_digest)"
  is_built "$prefix" "$recipe" && return 0
  rm -rf "$prefix" "$log"
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix/obj"
  local objects=()
  for file in "${GIFLIB_WRITE_FILES[@]}"; do
    # The same flags as the toolchain file gives the libraries built with
    # CMake: optimised, the source's folder mapped away, the stack guarded.
    logged "$log" "building giflib for Windows" \
      "$MINGW-gcc-posix" -O2 -fstack-protector-strong "-ffile-prefix-map=$src=." \
        -c "$src/$file.c" -o "$prefix/obj/$file.o"
    objects+=("$prefix/obj/$file.o")
  done
  # D: no times, owners or modes in the archive, so it is the same every time.
  logged "$log" "archiving giflib for Windows" "$MINGW-ar" rcsD "$prefix/lib/libgif.a" "${objects[@]}"
  cp "$src/gif_lib.h" "$prefix/include/"
  echo "$recipe" >"$prefix/.orvanel-recipe"
  echo "setup: giflib for Windows installed in $prefix ($((SECONDS - start)) s)"
}

mkdir -p "$WINDOWS_DEPS"
install_windows_packages
build_sdl2
build_raylib_windows
build_giflib_windows
