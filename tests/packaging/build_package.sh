#!/usr/bin/env bash
# Builds the Debian package once into a folder of its own for the release
# checks (lintian, hardening-check, the second build), the way
# scripts/make_package.sh does but without building first: ctest runs it
# against the build under test.
# Usage: build_package.sh BUILD OUT
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$(realpath "$1")" OUT="$2"
rm -rf "$OUT"
umask 022  # as scripts/make_package.sh: cpack takes folder modes from it
cpack --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$TMP/cpack.log" 2>&1 \
  || die "cpack failed: $(cat "$TMP/cpack.log")"
ls "$OUT"/orvanel_*.deb
