#!/usr/bin/env bash
# Makes a fresh Debian 12 machine ready to build, run and test Orvanel.
# Idempotent: packages already installed are not touched, and raylib is built
# once into .deps/raylib and reused for as long as the way it is built (its
# options and flags, recorded in a stamp file beside it) stays the same.
#
# raylib is not packaged for Debian 12, so we take Debian's own source package
# from the unstable suite with apt-get source (apt checks its signature and
# checksums) through a private source list and state folder under .deps/apt;
# the machine's apt set-up is never changed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"
RAYLIB_PREFIX="$DEPS/raylib"
RAYLIB_STAMP="$RAYLIB_PREFIX/.orvanel-raylib-ok"

die() { echo "setup: $*" >&2; exit 1; }

# Everything the build, the game and the tests need, from Debian 12 itself.
PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config make git ca-certificates
  dpkg-dev patch
  libsdl2-dev libgl-dev libegl-dev libx11-dev libxrandr-dev libxi-dev
  libxcursor-dev libxinerama-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev libvorbis-dev vorbis-tools
  xvfb xauth xdotool x11-utils imagemagick libgl1-mesa-dri mesa-utils
  # Wayland: a compositor to test under (with XWayland, as desktops run it),
  # the title bar SDL draws there, and the client libraries the game asks
  # about the outputs' scale and the room for a window (libdecor frames
  # its probe window as SDL frames the game's)
  weston xwayland libdecor-0-plugin-1-cairo libwayland-dev libdecor-0-dev
  # a real window manager on X11, for the window at other sizes, and
  # wmctrl, which changes the window's state as the desktop's own menu does
  openbox wmctrl
  pulseaudio pulseaudio-utils sox libsox-fmt-all strace python3
  # the sound server's client headers (the game asks the server about its
  # stream through libpulse, loaded at run time), and PipeWire's Pulse
  # service, which most desktops run, to test the sound under as well
  libpulse-dev pipewire pipewire-pulse wireplumber dbus-daemon
  # working folders on FUSE, which has no unnamed files, for the capture
  # faults: a plain one, and one that hangs as a share gone away does
  bindfs python3-fusepy
  # the tests that compare pictures and recordings sample by sample
  python3-numpy
  # packaging: desktop entry, metainfo and man page checks, the .deb
  desktop-file-utils appstream man-db groff-base fakeroot file
  # reliability: sanitizers and libFuzzer (clang 16: the first here whose
  # C++20 library support has std::source_location), callgrind
  clang-16 libclang-rt-16-dev valgrind
  # release checks: lintian, hardening-check (devscripts), faketime for the
  # second build at another time, and diffoscope to show where two differ
  lintian devscripts diffoscope-minimal faketime
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else die "installing packages needs root: run as root or give this user passwordless sudo"
  fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -q >/dev/null \
    || die "apt-get update failed: check the network and the machine's apt sources"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null \
    || die "apt-get install of ${missing[*]} failed: run it by hand to see why"
}

# The URI of the machine's configured main Debian archive: the one whose
# Release file says Origin Debian and Label Debian (not the security archive).
debian_mirror() {
  apt-cache policy 2>/dev/null | awk '
    /^ *[0-9]+ [a-z]+:\/\// { uri = $2; next }
    /release / && /o=Debian,/ && /l=Debian,/ && uri != "" { print uri; exit }
    { uri = "" }'
}

# How raylib is configured: static, against SDL2, with the game's own build
# flags (scripts/build_flags.sh: Debian's hardening, and the repository's
# folder mapped away). The game takes F12 and Ctrl+F12 itself, so the
# library's own screenshot key is compiled out. So is the MOD tracker loader:
# the game plays Ogg and WAV from memory only, and that loader is the one
# place in raylib where the hardening flags find a warning (an fread whose
# result it ignores). The device's sample rate is fixed: the library
# converts music and sounds for the device's rate once, as they load, so a
# device reopened at another rate (a sound server restarted at 48 kHz after
# 44.1 kHz) would play them at the wrong pitch; at a fixed rate the audio
# layer resamples for whatever device it gets. CUSTOMIZE_BUILD stays off: on
# 6.0 it switches on every option of config.h, custom frame control
# included, which breaks the FPS cap.
raylib_options() {
  local flags
  flags="$(bash "$ROOT/scripts/build_flags.sh")" || die "cannot work out the build flags"
  flag() { sed -n "s/^$1=//p" <<<"$flags"; }
  RAYLIB_OPTIONS=(
    -DPLATFORM=SDL -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    "-DCMAKE_C_FLAGS=$(flag CPPFLAGS) $(flag CFLAGS) -DSUPPORT_SCREEN_CAPTURE=0 -DSUPPORT_FILEFORMAT_MOD=0 -DAUDIO_DEVICE_SAMPLE_RATE=48000"
    "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)"
    "-DCMAKE_SHARED_LINKER_FLAGS=$(flag LDFLAGS)"
    "-DCMAKE_INSTALL_PREFIX=$RAYLIB_PREFIX")
}

# Our fixes to raylib's source (scripts/patches/raylib), applied in order.
RAYLIB_PATCHES="$ROOT/scripts/patches/raylib"

# What a raylib build is made from besides the source: its options, and the
# patches, so a new or changed patch rebuilds it.
raylib_patches_digest() { cat "$RAYLIB_PATCHES"/*.patch | sha256sum | cut -d' ' -f1; }

# The stamp holds the options and patches raylib was built with: a copy built
# another way (older flags, another checkout folder, fewer fixes) is rebuilt.
raylib_recipe() { printf '%s\n' "${RAYLIB_OPTIONS[@]}" "patches $(raylib_patches_digest)"; }

raylib_is_ready() {
  [ -f "$RAYLIB_STAMP" ] && [ -f "$RAYLIB_PREFIX/lib/libraylib.a" ] \
    && grep -q '#define RAYLIB_VERSION  *"6\.' "$RAYLIB_PREFIX/include/raylib.h" \
    && [ "$(cat "$RAYLIB_STAMP")" = "$(raylib_recipe)" ]
}

# Fetches Debian's source package NAME from SUITE and unpacks it into DEST,
# through a private source list and state folder under .deps/apt/SUITE.
fetch_debian_source() {
  local suite="$1" name="$2" dest="$3" apt_dir="$DEPS/apt/$1" mirror
  mirror="$(debian_mirror)"
  if [ -z "$mirror" ]; then
    as_root apt-get update -q >/dev/null || true
    mirror="$(debian_mirror)"
  fi
  [ -n "$mirror" ] || die "no Debian mirror is configured in apt: add the Debian archive to /etc/apt/sources.list.d and run apt-get update"
  rm -rf "$apt_dir" "$dest"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest"
  cat >"$apt_dir/sources.list.d/debian-$suite-src.sources" <<SOURCES
Types: deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local opts=(-o "Dir::Etc::SourceList=/dev/null"
              -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
              -o "Dir::State::Lists=$apt_dir/lists"
              -o "Dir::Cache=$apt_dir/cache"
              -o "APT::Sandbox::User=$(id -un)" -q)
  apt-get "${opts[@]}" --error-on=any update >"$apt_dir/update.log" 2>&1 \
    || die "cannot reach the Debian archive for $name's source (see $apt_dir/update.log): check the network"
  (cd "$dest" && apt-get "${opts[@]}" source "$name" >"$apt_dir/source.log" 2>&1) \
    || die "apt-get source $name failed (see $apt_dir/source.log): the $suite suite may not carry $name any more"
}

# The folder a source package unpacked into under DIR, if any.
unpacked() { find "$1" -mindepth 1 -maxdepth 1 -type d -name "$2-*" 2>/dev/null | head -1 || true; }

# raylib's unpacked source, fetched unless it already is: a rebuild with
# other flags, and the web build, use the same.
raylib_source() {
  local src
  src="$(unpacked "$DEPS/raylib-src" raylib)"
  if [ -z "$src" ] || [ ! -f "$src/src/raylib.h" ]; then
    fetch_debian_source unstable raylib "$DEPS/raylib-src"
    src="$(unpacked "$DEPS/raylib-src" raylib)"
  fi
  [ -n "$src" ] && [ -f "$src/src/raylib.h" ] || die "raylib's source package did not unpack (see $DEPS/apt/unstable/source.log)"
  if ! patch_raylib "$src"; then
    # Patched by an earlier version of one of our patches: Debian's source
    # again, from the files apt-get source left beside it, and every patch
    # on that.
    unpack_raylib_again "$src"
    patch_raylib "$src" \
      || die "$RAYLIB_PATCH_FAILED does not apply to raylib's source in $src: Debian's source may have changed; remove $DEPS/raylib-src to fetch it again, or update the patch"
  fi
  echo "$src"
}

# Applies each of our patches the unpacked source does not have yet: a
# source unpacked before a patch was added gets it too. Each is tried first,
# so one that does not apply (its earlier version is in the source) changes
# nothing; its name is left in RAYLIB_PATCH_FAILED.
patch_raylib() {
  local p
  for p in "$RAYLIB_PATCHES"/*.patch; do
    patch -d "$1" -p1 -R -s -f --dry-run <"$p" >/dev/null 2>&1 && continue
    if ! patch -d "$1" -p1 -N -s -f --dry-run <"$p" >/dev/null 2>&1; then
      RAYLIB_PATCH_FAILED="$(basename "$p")"
      return 1
    fi
    patch -d "$1" -p1 -N -s <"$p" >&2 || die "$(basename "$p") did not apply to $1 after a trial that did"
  done
}

# Unpacks Debian's source package into the folder SRC once more, from the
# .dsc and tarballs beside it (apt checked them when it fetched them).
unpack_raylib_again() {
  local dsc log="$DEPS/raylib-unpack.log"
  dsc="$(find "$DEPS/raylib-src" -maxdepth 1 -name 'raylib_*.dsc' | head -1)"
  [ -n "$dsc" ] || die "raylib's source in $1 holds an earlier version of $RAYLIB_PATCH_FAILED and its .dsc is gone: remove $DEPS/raylib-src to fetch it again"
  rm -rf "$1"
  (cd "$DEPS/raylib-src" && dpkg-source -x "$(basename "$dsc")" "$(basename "$1")") >"$log" 2>&1 \
    || die "dpkg-source could not unpack $dsc again (see $log): remove $DEPS/raylib-src to fetch it again"
}

build_raylib() {
  local src build
  src="$(raylib_source)"
  grep -q '#define RAYLIB_VERSION  *"6\.' "$src/src/raylib.h" \
    || die "Debian's raylib source is $(grep -o 'RAYLIB_VERSION  *"[^"]*"' "$src/src/raylib.h"), this game needs 6.x: point RAYLIB_DIR at a raylib 6 install"
  build="$DEPS/raylib-build"
  rm -rf "$build" "$RAYLIB_PREFIX"
  cmake -S "$src" -B "$build" -G Ninja "${RAYLIB_OPTIONS[@]}" >"$DEPS/raylib-build.log" 2>&1 \
    && cmake --build "$build" >>"$DEPS/raylib-build.log" 2>&1 \
    && cmake --install "$build" >>"$DEPS/raylib-build.log" 2>&1 \
    || die "building raylib failed (see $DEPS/raylib-build.log): fix the cause and run make again"
  raylib_recipe >"$RAYLIB_STAMP"
  echo "setup: raylib $(grep -o '"6\.[^"]*"' "$RAYLIB_PREFIX/include/raylib.h") installed in $RAYLIB_PREFIX"
}

# The Debian release this machine runs (bookworm), whose source packages
# the cross builds take where the machine's own libraries come from it.
debian_codename() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || die "cannot tell this machine's Debian release from /etc/os-release"
  echo "$codename"
}

# giflib's files that write a GIF: the cross builds (web, Windows) take only
# these, since the game writes recordings and never reads one.
GIFLIB_WRITE_FILES=(egif_lib gif_err gif_hash gifalloc openbsd-reallocarray)

# giflib's unpacked source, from the Debian release this machine runs (the
# version the Linux build links), fetched unless it already is.
giflib_source() {
  local src
  src="$(unpacked "$DEPS/giflib-src" giflib)"
  if [ -z "$src" ] || [ ! -f "$src/gif_lib.h" ]; then
    fetch_debian_source "$(debian_codename)" giflib "$DEPS/giflib-src"
    src="$(unpacked "$DEPS/giflib-src" giflib)"
  fi
  [ -n "$src" ] && [ -f "$src/gif_lib.h" ] || die "giflib's source package did not unpack (see $DEPS/apt/*/source.log)"
  echo "$src"
}

# scripts/setup_web.sh and scripts/setup_windows.sh take the functions above and goes on by itself.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

install_packages
if [ -n "${RAYLIB_DIR:-}" ]; then
  exit 0  # the developer brings their own raylib 6
fi
raylib_options
raylib_is_ready || build_raylib
