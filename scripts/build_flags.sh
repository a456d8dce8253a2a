#!/usr/bin/env bash
# Prints the compiler and linker flags of the ordinary build, one NAME=flags
# a line (CPPFLAGS, CFLAGS, CXXFLAGS, LDFLAGS). scripts/setup.sh builds raylib
# with them and cmake/hardening.cmake the game, so both get the same ones.
# Usage: build_flags.sh [noopt]   (noopt: for a build without optimisation)
#
# They are Debian's own, from dpkg-buildflags with every hardening feature
# on, so the game is built the way Debian builds its packages. Its
# reproducible-builds feature maps the folder it runs in (the top of this
# repository) to "." in the file names the compiler writes, so where the
# repository was checked out does not end up in the executable.
#
# -g and -O2 are left out: the CMake build type already chooses the debug
# information and the optimisation. "noopt" tells dpkg-buildflags there is
# no optimisation, and it then leaves out FORTIFY_SOURCE, which needs it.
#
# dpkg older than 1.22 (Debian 12's) has no stack clash and no branch
# protection feature; later dpkg turns both on by default. Where this dpkg
# lacks them, the flags that later dpkg uses on this architecture are added.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

command -v dpkg-buildflags >/dev/null \
  || { echo "build_flags: dpkg-buildflags is missing: install dpkg-dev (bash scripts/setup.sh)" >&2; exit 1; }

export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+all"
export DEB_CFLAGS_MAINT_STRIP="-g -O2 -O0" DEB_CXXFLAGS_MAINT_STRIP="-g -O2 -O0"
if [ "${1:-}" = noopt ]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noopt"
fi

features="$(dpkg-buildflags --query-features hardening)"
knows_feature() { grep -qx "Feature: $1" <<<"$features"; }

extra=()
if [ "$(dpkg-architecture -qDEB_HOST_ARCH)" = amd64 ]; then
  knows_feature stackclash || extra+=(-fstack-clash-protection)
  knows_feature branch || extra+=(-fcf-protection)
fi

for name in CPPFLAGS CFLAGS CXXFLAGS LDFLAGS; do
  flags="$(dpkg-buildflags --get "$name")"
  case "$name" in CFLAGS | CXXFLAGS) flags="$flags${extra[*]:+ ${extra[*]}}" ;; esac
  echo "$name=$flags"
done
