#!/usr/bin/env bash
# Builds the memo benchmark (scripts/build.sh) and runs it on a private X server
# (scripts/services.sh): the time per key in a 100,000-line SQL text with and without SQL
# highlighting (typing, Return, BackSpace, "/*" at the top, undoing a 100,000-line paste) and per
# click in a 64,000-character line, median and p90 of SAMPLES (200); it prints its own table.
# Usage: scripts/bench-memo.sh [BUILD_DIR] (default build/); SAMPLES=200 can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" memobench >/dev/null
"$top/scripts/services.sh" "$dir/bench/memobench" "${SAMPLES:-200}"
