#!/usr/bin/env bash
# Runs a command the way a second, independent builder would: 400 days
# later (faketime; SOURCE_DATE_EPOCH, if set, stays as it is), on the other
# side of the world's time zones, in another locale and with another umask.
# A build that gives the same bytes under it does not depend on any of them.
# Only the clock moves: files are read and touched with their true times
# (NO_FAKE_STAT, FAKE_UTIME=1), else some would be dated 400 days on for
# real and others not, and ninja would find its build files forever out of
# date.
# Usage: vary_environment.sh COMMAND [ARGUMENT ...]
set -euo pipefail
command -v faketime >/dev/null || { echo "vary_environment: faketime is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
umask 002
exec faketime -f '+400d' env NO_FAKE_STAT=1 FAKE_UTIME=1 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANGUAGE= "$@"
