#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test against a private X server, openbox and
# PostgreSQL, which are stopped afterwards. Exits non-zero when anything fails.
#   scripts/test.sh          the normal build in build/ (what CI runs)
#   scripts/test.sh --asan   a build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                            build-asan/, leak detection on (scripts/lsan.supp lists the libraries'
#                            own one-time allocations); any report fails the test that made it
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
if [ "$mode" != "--asan" ]; then
  "$top/scripts/build.sh" "$top/build"
  cd "$top/build"
  "$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)"
  exit
fi

dir="$top/build-asan"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
"$top/scripts/build.sh" "$dir" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Left out in this mode only: the test that runs the image decoder under an address-space limit
# (the sanitizers reserve terabytes of shadow memory, so no limit leaves them room to start).
export GTEST_FILTER='-FileTest.OutOfMemoryIsReported'
cd "$dir"
"$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)"
