#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test against a private X server, openbox and
# PostgreSQL, which are stopped afterwards (the tests of replicated servers start a cluster of
# their own each, through scripts/cluster.sh). Exits non-zero when anything fails.
#   scripts/test.sh          the normal build in build/ (what CI runs)
#   scripts/test.sh --asan   a build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                            build-asan/, leak detection on (scripts/lsan.supp lists the libraries'
#                            own one-time allocations); any report fails the test that made it
#   scripts/test.sh --tsan   a build with ThreadSanitizer in build-tsan/, running the tests of the
#                            database, the grids and the program (whose fetch runs on a worker
#                            thread); the reports of every process, the program's too, are
#                            collected in build-tsan/tsan-reports/ and any report fails the run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
if [ "$mode" = "--tsan" ]; then
  dir="$top/build-tsan"
  "$top/scripts/build.sh" "$dir" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  reports="$dir/tsan-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  export TSAN_OPTIONS="log_path=$reports/report suppressions=$top/scripts/tsan.supp"
  cd "$dir"
  status=0
  "$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)" -R '^(db_|wggrid|wgdbgrid|app_e2e)' \
    || status=$?
  if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    echo "test.sh: ThreadSanitizer reported the races above" >&2
    exit 1
  fi
  exit "$status"
fi
if [ "$mode" != "--asan" ]; then
  "$top/scripts/build.sh" "$top/build"
  cd "$top/build"
  "$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)"
  exit
fi

dir="$top/build-asan"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# With the sanitizers' instrumentation GCC 12 reports std::regex's own std::function members as
# maybe uninitialized (inside libstdc++); the warning says nothing about this code there.
flags+=" -Wno-maybe-uninitialized"
"$top/scripts/build.sh" "$dir" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
# The sanitizers of GCC 12 misread the dynamic thread-local blocks of glibc 2.36 (Debian 12): once a
# driver library has one, the leak check at exit walks a block of nonsense bounds and crashes.
# Those blocks are left unscanned (intercept_tls_get_addr=0); the static ones still are.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$top/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Left out in this mode only: the test that runs the image decoder under an address-space limit
# (the sanitizers reserve terabytes of shadow memory, so no limit leaves them room to start), and
# the one that preloads a failing allocator into the program (the sanitizer's runtime must come
# first of all libraries, so the program would not start), and the tests that bound the resident
# memory a long value costs (the sanitizers' allocator keeps memory of its own beside it).
export GTEST_FILTER='-FileTest.OutOfMemoryIsReported:App.AResultThatCannotBeBuiltLeavesTheFormUsable:*BigValueApp.*:*BatchBigValue.OneLongValueCostsAboutItsSize*:Clipboard.ALongTextAndItsEncodingGoWhenAnotherClientTakesTheSelection'
cd "$dir"
"$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)"
