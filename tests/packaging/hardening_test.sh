#!/usr/bin/env bash
# hardening-check (devscripts) on the executable in the package: every
# protection Debian's hardening flags give is found in it. The one line that
# may say no is explained below and checked, not just allowed.
# Usage: hardening_test.sh DEB OBJECT_OR_ARCHIVE...
#   the objects and static libraries (raylib's included) linked into the game
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
DEB="$1"; shift
command -v hardening-check >/dev/null || die "hardening-check is missing (devscripts; bash scripts/setup.sh installs it)"
dpkg-deb -x "$DEB" "$TMP/root"
exe="$TMP/root/usr/games/orvanel"
[ -f "$exe" ] || die "no usr/games/orvanel in $DEB"

report="$(hardening-check "$exe" || true)"
echo "$report"

cet_marked() { readelf -n "$1" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; }

# Control flow integrity: the executable is marked as built for Intel CET
# (IBT and SHSTK) only when every object linked into it is. Ours and raylib's
# are (-fcf-protection), but the C library's start-up files (Scrt1.o, crti.o,
# crtn.o) of Debian 12 are not, so the linker rightly leaves the mark off and
# no program built on Debian 12 has it. Accepted only while that is so, and
# only if every object of ours carries the mark; on a system whose start-up
# files carry it, a "no" fails. On other architectures CET does not exist.
cet_blocked_by_libc() {
  case "$(dpkg-architecture -qDEB_HOST_ARCH)" in
    amd64 | i386) ;;
    *) echo "  explained: IBT and SHSTK are x86 features, not of this architecture"; return 0 ;;
  esac
  local unmarked=() f member before="$failures"
  for f in Scrt1.o crti.o crtn.o; do
    f="$(gcc -print-file-name="$f")"
    cet_marked "$f" || unmarked+=("$f")
  done
  [ "${#unmarked[@]}" -gt 0 ] || { fail "the C library's start-up files carry the CET mark, yet the game has none"; return 1; }
  # readelf -n on an archive prints "File: lib.a(member.o)" before each
  # member's notes.
  for f in "$@"; do
    while read -r member; do
      fail "$member is built without -fcf-protection"
    done < <(readelf -n "$f" | awk '
      /^File: / { if (name != "" && !marked) print name; name = $2; marked = 0 }
      /x86 feature: IBT, SHSTK/ { marked = 1 }
      END { if (name != "" && !marked) print name }')
    if [[ "$f" == *.o ]] && ! cet_marked "$f"; then fail "$f is built without -fcf-protection"; fi
  done
  [ "$failures" -eq "$before" ] || return 1
  echo "  explained: our objects and raylib's are all marked for CET; only the C library's start-up files are not: $(realpath "${unmarked[@]}" | tr "\n" " ")"
}

while IFS= read -r line; do
  [[ "$line" =~ ^\ ([^:]+):\ (.*)$ ]] || continue
  name="${BASH_REMATCH[1]}" result="${BASH_REMATCH[2]}"
  [[ "$result" == yes* ]] && continue
  if [ "$name" = "Control flow integrity" ] && cet_blocked_by_libc "$@"; then
    continue
  fi
  fail "$name: $result"
done <<<"$report"
finish
