#!/usr/bin/env bash
# Builds the find benchmark (scripts/build.sh) and runs it on a private X server
# (scripts/services.sh): in a 100,000-line SQL text the time per key of finding as one types
# (plain text and a regular expression), of replace-all with a longer and a shorter text and its
# undo, and of typing next to a bracket with the gutter and bracket matching on against off,
# median and p90 of SAMPLES (200); it prints its own table.
# Usage: scripts/bench-find.sh [BUILD_DIR] (default build/); SAMPLES=200 can be set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
"$top/scripts/build.sh" "$dir" findbench >/dev/null
"$top/scripts/services.sh" "$dir/bench/findbench" "${SAMPLES:-200}"
