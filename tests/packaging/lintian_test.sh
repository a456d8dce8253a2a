#!/usr/bin/env bash
# lintian on the package, as a distribution's archive would run it: no error
# and no warning at the default level. At the pedantic and informational
# levels every tag must be explained here; the only one is raylib's: lintian
# spells-checks the strings of the executable, which carries raylib's own
# messages, and fixing those is raylib's business.
# Usage: lintian_test.sh DEB RAYLIB_LIBRARY SOURCE
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
DEB="$1" RAYLIB_LIBRARY="$2" SOURCE="$3"
[ -f "$DEB" ] || die "no package $DEB"
command -v lintian >/dev/null || die "lintian is missing (bash scripts/setup.sh installs it)"

# lintian warns on stderr that it runs as root; everything else it says is
# a tag on stdout.
run_lintian() {
  lintian --fail-on none "$@" "$DEB" 2>"$TMP/lintian.err" || die "lintian failed: $(cat "$TMP/lintian.err")"
}

echo "lintian (default level):"
run_lintian | tee "$TMP/default"
grep -E '^[EW]: ' "$TMP/default" && fail "lintian reports errors or warnings"

echo "lintian -I --pedantic:"
run_lintian -I --pedantic | tee "$TMP/pedantic"
while read -r level _ tag rest; do
  # I: orvanel: spelling-error-in-binary WORD CORRECTION [usr/games/orvanel]
  if [ "$tag" = spelling-error-in-binary ]; then
    word="${rest%% *}"
    if grep -rqw -- "$word" "$SOURCE/game" "$SOURCE/app" "$SOURCE/assets"; then
      fail "'$word' is misspelt in our own code: $level $tag $rest"
    elif grep -aqw -- "$word" "$RAYLIB_LIBRARY"; then
      echo "  explained: '$word' is in raylib's own messages, not ours"
    else
      fail "'$word' is misspelt and is neither ours nor raylib's: $level $tag $rest"
    fi
    continue
  fi
  fail "unexplained tag: $level $tag $rest"
done <"$TMP/pedantic"
finish
