#!/usr/bin/env bash
# Builds the Debian package orvanel_<version>_amd64.deb into the build folder
# with CPack: bash scripts/make_package.sh [BUILD]
# (`make package` builds first.) The screenshots the metadata describes are
# retaken separately with make screenshots after the art changes.
set -euo pipefail
BUILD="${1:-build}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

die() { echo "make_package: $*" >&2; exit 1; }
[ -f "$BUILD/CPackConfig.cmake" ] || die "$BUILD is not configured: run make first"
# CPack works out the shared-library dependencies with dpkg-shlibdeps.
command -v dpkg-shlibdeps >/dev/null || die "dpkg-shlibdeps is missing: install dpkg-dev (bash scripts/setup.sh)"

# cpack copies the modes of the folders and archive members it creates from
# the umask; a fixed one keeps the package the same whoever builds it.
umask 022
out="$(realpath "$BUILD")"
cmake --build "$out" >"$out/package-build.log" 2>&1 \
  || { tail -n 30 "$out/package-build.log" >&2; die "the build failed"; }
cpack --config "$out/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; die "cpack failed"; }
deb="$(ls -t "$out"/orvanel_*_amd64.deb | head -n1)"
echo "make_package: built $deb"
dpkg-deb --field "$deb" Package Version Depends
