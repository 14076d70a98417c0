#!/bin/sh
# The main job: builds the program, makes the example game in example/run/game and
# installs the example mod into it.  Every step is the program itself at work.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/build.sh build
zorvu="$root/build/zorvu"
export TERM=xterm

rm -rf example/run
mkdir -p example/run/game/data
cd example/run/game
step() { echo; echo "== $*"; }

step "the game's string table, from example/game/strings.txt"
# --strapp queues its texts newest first: give them last line first.
set --
while IFS= read -r line; do set -- --strapp "$line" "$@"; done < "$root/example/game/strings.txt"
"$zorvu" --nogame "$@" --tlkout dialog.tlk </dev/null

step "the game's archive and CHITIN.KEY, from example/game/resources"
cp -R "$root/example/game/resources" EXAMPLE
"$zorvu" --nogame --make-biff EXAMPLE </dev/null
rm -r EXAMPLE

step "the game as the program sees it"
"$zorvu" --game . --list-biffs --list-files --string 1 --log ../zorvu.log </dev/null

step "the example mod"
mkdir -p override
cp -R "$root/example/mod/examplemod" .
"$zorvu" --game . examplemod/gateguard.baf --out override --tlkout dialog.tlk </dev/null
if [ -s override/gateguard.bcs ]; then
  step "its script, read back from the game"
  "$zorvu" --game . GATEGUARD.BCS --out .. </dev/null
  cat ../GATEGUARD.BAF
  step "the printed script compiles back to the same bytes"
  "$zorvu" --game . ../GATEGUARD.BAF --out .. </dev/null >/dev/null
  cmp ../GATEGUARD.bcs override/gateguard.bcs && echo "same bytes"
else
  echo "(compiling scripts is not part of the program yet)"
fi

echo
echo "== done: the game is in example/run/game"
