#!/bin/sh
# The main job: builds the program, makes the example game in example/run/game and
# installs the example mod into it.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/build.sh build
zorvu="$root/build/zorvu"

rm -rf example/run
mkdir -p example/run/game
cd example/run/game
export TERM=xterm

echo "== the program"
"$zorvu" --nogame --log "$root/example/run/zorvu.log" </dev/null

echo "== done: see example/run"
