#!/usr/bin/env bash
# Runs every test of a build folder. Tests that need a window start their own
# Xvfb, so this works the same with or without a display; the Windows
# build's run under Wine on theirs.
#
# Then the short reliability runs: the rules tests and a played session under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), the rules
# fuzzer for FUZZ_SECONDS (build-fuzz), and a soak of the sanitizer-built game
# for SOAK_SECONDS. ORVANEL_QUICK_TESTS=1 skips them.
set -euo pipefail
BUILD="${1:-build}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The Windows build's tests need its executable and packages: the set-up
# for them and their build, done once and quick after (make windows-package).
make --no-print-directory windows-package BUILD="$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600

if [ "${ORVANEL_QUICK_TESTS:-0}" = 1 ]; then exit 0; fi

stamp() { date +%s; }
t0=$(stamp)
echo "== sanitizer build (build-asan): rules tests and a played session"
cmake -S . -B build-asan -G Ninja -DORVANEL_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target rules_tests orvanel >/dev/null
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600 \
  -R '^reliability_sanitizer_'
t1=$(stamp)
echo "== rules fuzzer (build-fuzz)"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash scripts/fuzz.sh
t2=$(stamp)
echo "== soak of the sanitizer build"
SOAK_SECONDS="${SOAK_SECONDS:-45}" bash scripts/soak.sh
t3=$(stamp)
echo "reliability runs: sanitizer $((t1 - t0))s, fuzz $((t2 - t1))s, soak $((t3 - t2))s"
