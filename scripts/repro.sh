#!/usr/bin/env bash
# Checks that the current commit builds reproducibly, from scratch: two fresh
# clones in two folders each run `make package`, raylib included, the second
# into another build folder and in another environment
# (scripts/vary_environment.sh: 400 days later, another time zone, locale and
# umask). Their executables and .deb files must be byte-identical
# (scripts/compare_builds.sh prints the checksums, or diffoscope's report).
# Uncommitted changes are not in the clones; commit first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$ROOT" rev-parse HEAD)"
[ -z "$(git -C "$ROOT" status --porcelain)" ] \
  || echo "repro: uncommitted changes are left out; checking commit $commit"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanel-repro.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for side in one another-place; do
  git clone -q --no-local "$ROOT" "$work/$side"
  git -C "$work/$side" checkout -q --detach "$commit"
  # raylib's Debian source package as already fetched (apt checked its
  # signature then): each clone still builds its own raylib from it.
  if compgen -G "$ROOT/.deps/raylib-src/raylib-*/src/raylib.h" >/dev/null; then
    mkdir -p "$work/$side/.deps" && cp -a "$ROOT/.deps/raylib-src" "$work/$side/.deps/"
  fi
done

echo "repro: first build in $work/one"
(cd "$work/one" && make package) >"$work/one.log" 2>&1 \
  || { tail -n 30 "$work/one.log" >&2; echo "repro: the first build failed" >&2; exit 1; }
echo "repro: second build in $work/another-place, into another build folder, 400 days later"
(cd "$work/another-place" && bash scripts/vary_environment.sh make package BUILD=other-build) \
  >"$work/another-place.log" 2>&1 \
  || { tail -n 30 "$work/another-place.log" >&2; echo "repro: the second build failed" >&2; exit 1; }

deb="$(basename "$(ls "$work"/one/build/orvanel_*.deb)")"
if bash "$ROOT/scripts/compare_builds.sh" \
     "$work/one/build/orvanel" "$work/another-place/other-build/orvanel" \
     "$work/one/build/$deb" "$work/another-place/other-build/$deb"; then
  echo "repro: commit $commit builds reproducibly"
else
  echo "repro: FAILED: the two builds of commit $commit differ" >&2
  exit 1
fi
