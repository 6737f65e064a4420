#!/usr/bin/env bash
# Installs the missing packages (scripts/deps.sh), configures the project in build/ (or the folder
# given as $1) and builds it; every script that needs a build gets it here. Further arguments name
# the targets to build (default: all); those that start with -D are options for the configuration
# instead (for example -DCMAKE_CXX_FLAGS=...).
#   scripts/build.sh [BUILD_DIR] [TARGET | -DNAME=VALUE]...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
options=()
targets=()
for arg in "$@"; do
  case $arg in
    -D*) options+=("$arg") ;;
    *) targets+=(--target "$arg") ;;
  esac
done
"$top/scripts/deps.sh"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
