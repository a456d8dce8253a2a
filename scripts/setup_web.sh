#!/usr/bin/env bash
# Makes this machine ready for the browser build and its tests, after
# scripts/setup.sh: Debian's emscripten, Chromium, Firefox ESR and node,
# raylib and giflib built for the web into .deps, and the web tests' npm
# packages.
# Idempotent, like scripts/setup.sh: finished steps are not repeated.
#
# raylib's web build comes from the same Debian source package as the
# desktop's; giflib (for Ctrl+F12 recordings) from the Debian release this
# machine runs, the same version the desktop build links.
set -euo pipefail

# die, as_root, install_packages, fetch_debian_source, raylib_source,
# unpacked, ROOT, DEPS, ...
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

RAYLIB_WEB="$DEPS/raylib-web"
GIFLIB_WEB="$DEPS/giflib-web"
WEB_TESTS="$ROOT/tests/web"
# Debian's node modules, where emcc finds acorn when it links.
export NODE_PATH=/usr/share/nodejs

# The desktop's raylib features (setup.sh): the game takes F12 itself and
# plays no MOD tracker files. Debian's emscripten has the GLFW 3.2 API; the
# header supplies the two 3.3 calls raylib makes.
RAYLIB_WEB_FLAGS="-DSUPPORT_SCREEN_CAPTURE=0 -DSUPPORT_FILEFORMAT_MOD=0 -include $ROOT/web/glfw_compat.h"

# A stamp records what a build was made from, so a changed recipe rebuilds.
recipe_of() { { echo "$*"; cat "$ROOT/web/glfw_compat.h"; } | sha256sum | cut -d' ' -f1; }
is_built() { [ -f "$1/.orvanel-recipe" ] && [ "$(cat "$1/.orvanel-recipe")" = "$2" ]; }

install_web_packages() {
  # Firefox ESR plays the page in the tests as a second browser.
  PACKAGES=(emscripten nodejs node-acorn chromium firefox-esr)
  # npm comes with nodejs from elsewhere (whose package then conflicts with
  # Debian's npm): only add Debian's when there is no npm at all.
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
  install_packages
}

build_raylib_web() {
  local src recipe build="$DEPS/raylib-web-build" log="$DEPS/raylib-web-build.log"
  src="$(raylib_source)"
  recipe="$(recipe_of raylib "$src" "$RAYLIB_WEB_FLAGS" "$(raylib_patches_digest)")"
  is_built "$RAYLIB_WEB" "$recipe" && return 0
  rm -rf "$build" "$RAYLIB_WEB"
  # ES 3.0 is WebGL 2, which GLSL ES 3.00 shaders need.
  emcmake cmake -S "$src" -B "$build" -G Ninja \
      -DPLATFORM=Web -DOPENGL_VERSION="ES 3.0" -DBUILD_EXAMPLES=OFF \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS="$RAYLIB_WEB_FLAGS" \
      -DCMAKE_INSTALL_PREFIX="$RAYLIB_WEB" >"$log" 2>&1 \
    && cmake --build "$build" >>"$log" 2>&1 \
    && cmake --install "$build" >>"$log" 2>&1 \
    || die "building raylib for the web failed (see $log): fix the cause and run make web again"
  echo "$recipe" >"$RAYLIB_WEB/.orvanel-recipe"
  echo "setup: raylib for the web installed in $RAYLIB_WEB"
}

build_giflib_web() {
  local src recipe
  recipe="$(recipe_of giflib "${GIFLIB_WRITE_FILES[*]}")"
  is_built "$GIFLIB_WEB" "$recipe" && return 0
  src="$(giflib_source)"
  rm -rf "$GIFLIB_WEB"
  mkdir -p "$GIFLIB_WEB/lib" "$GIFLIB_WEB/include" "$GIFLIB_WEB/obj"
  for file in "${GIFLIB_WRITE_FILES[@]}"; do
    emcc -Os -c "$src/$file.c" -o "$GIFLIB_WEB/obj/$file.o" 2>>"$DEPS/giflib-web-build.log" \
      || die "building giflib for the web failed (see $DEPS/giflib-web-build.log)"
  done
  emar rcs "$GIFLIB_WEB/lib/libgif.a" "$GIFLIB_WEB"/obj/*.o
  cp "$src/gif_lib.h" "$GIFLIB_WEB/include/"
  echo "$recipe" >"$GIFLIB_WEB/.orvanel-recipe"
  echo "setup: giflib for the web installed in $GIFLIB_WEB"
}

# puppeteer-core, at the versions of the committed lock file. It drives the
# machine's Chromium and downloads no browser of its own.
install_web_test_packages() {
  local recipe
  recipe="$(sha256sum "$WEB_TESTS/package-lock.json" | cut -d' ' -f1)"
  is_built "$WEB_TESTS/node_modules" "$recipe" && return 0
  (cd "$WEB_TESTS" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >"$DEPS/npm-ci.log" 2>&1) \
    || die "npm ci in tests/web failed (see $DEPS/npm-ci.log): check the network to the npm registry"
  echo "$recipe" >"$WEB_TESTS/node_modules/.orvanel-recipe"
}

install_web_packages
build_raylib_web
build_giflib_web
install_web_test_packages
