#!/usr/bin/env bash
# Builds and runs the memo benchmark on a private X server (scripts/services.sh): the time per
# key in a 100,000-line SQL text with and without SQL highlighting (typing, Return, BackSpace,
# "/*" at the top, undoing a 100,000-line paste) and per click in a 64,000-character line, median
# and p90 of SAMPLES (200).
# Usage: scripts/bench-memo.sh [BUILD_DIR] (default build/); SAMPLES=200 can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target memobench >/dev/null
"$top/scripts/services.sh" "$dir/bench/memobench" "${SAMPLES:-200}"
