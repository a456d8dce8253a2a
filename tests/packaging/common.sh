# Shared by the packaging tests: failure reporting, a scratch folder removed
# on exit, and installing the build into a private prefix.
set -euo pipefail

APP_ID=io.github.orvanel.orvanel
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "all checks passed"
}

# Processes to stop on exit, by id.
cleanup_pids=()
TMP="$(mktemp -d)"
cleanup() {
  for pid in "${cleanup_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

# The expected file list without its comments, sorted.
expected_files() { grep -v '^#' "$HERE/expected_files.txt" | grep . | LC_ALL=C sort; }

# install_into BUILD PREFIX: cmake --install into PREFIX, quietly.
install_into() {
  cmake --install "$1" --prefix "$2" >"$TMP/install.log" 2>&1 \
    || die "cmake --install failed: $(cat "$TMP/install.log")"
}

# desktop_key FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_key() {
  awk -F= -v key="$2" '
    /^\[/ { in_entry = ($0 == "[Desktop Entry]") }
    in_entry && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}
