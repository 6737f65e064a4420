#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test against a private X server, openbox and
# PostgreSQL, which are stopped afterwards. Exits non-zero when anything fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build"
cd "$top/build"
"$top/scripts/services.sh" ctest --output-on-failure -j"$(nproc)"
