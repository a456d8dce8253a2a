#!/usr/bin/env bash
# Packs the Windows release: an NSIS installer and a zip, both holding the
# game and its licence, both the same bytes for the same inputs.
# Usage: make_package.sh ORVANEL.EXE ORVANEL.ICO OUTPUT_DIR VERSION RELEASE_DATE
# writes OUTPUT_DIR/orvanel-VERSION-setup.exe and orvanel-VERSION-windows.zip.
set -euo pipefail

[ "$#" -eq 5 ] || { echo "usage: $0 ORVANEL.EXE ORVANEL.ICO OUTPUT_DIR VERSION RELEASE_DATE" >&2; exit 2; }
exe="$(realpath "$1")" ico="$(realpath "$2")" out="$3" version="$4" date="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
license="$(realpath "$here/../../LICENSE")"
mkdir -p "$out"
out="$(realpath "$out")"

# makensis prints its whole script as it reads it: only a failure's say.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
makensis -V2 -NOCD -INPUTCHARSET UTF8 "-DVERSION=$version" "-DEXE=$exe" "-DLICENSE=$license" "-DICON=$ico" \
  "-DOUTFILE=$out/orvanel-$version-setup.exe" "$here/orvanel.nsi" >"$log" 2>&1 \
  || { cat "$log" >&2; echo "make_package: makensis failed" >&2; exit 1; }

python3 "$here/make_zip.py" "$out/orvanel-$version-windows.zip" "$date" \
  "orvanel.exe=$exe" "LICENSE.txt=$license"
