#!/bin/sh
# Configures and builds the program (build/zorvu) and its tests.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build}"
[ $# -gt 0 ] && shift
scripts/deps.sh
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
ninja -C "$dir"
