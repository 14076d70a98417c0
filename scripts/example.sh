#!/bin/sh
# The main job: builds the program, makes the example game in example/run/game, installs
# the example mod into it and draws its dialogue.  Every step is the program itself at work.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
# ZORVU (and ZORVU_GRAPH, else the zorvu-graph beside it) run installed programs instead.
if [ -n "${ZORVU:-}" ]; then
  zorvu=$ZORVU
  graph=${ZORVU_GRAPH:-$(dirname "$ZORVU")/zorvu-graph}
else
  scripts/build.sh build
  zorvu="$root/build/zorvu"
  graph="$root/build/zorvu-graph"
fi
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
mkdir override

step "the game as the program sees it"
"$zorvu" --game . --list-biffs --list-files --string 1 --log ../zorvu.log </dev/null

step "the example mod, installed as a player would: ./setup-examplemod"
cp -R "$root/example/mod/examplemod" "$root/example/mod/examplemod.tp2" .
# The mod's item: an empty item whose name the installer sets.
{ printf 'ITM V1  '; head -c 106 /dev/zero; } > examplemod/guard.itm
ln -s "$zorvu" setup-examplemod
./setup-examplemod --yes </dev/null

step "what it installed"
ls override
"$zorvu" --game . --string 4 --string 5 </dev/null | grep '^String'
"$zorvu" --game . GATEGUARD.BCS --out .. </dev/null >/dev/null
cat ../GATEGUARD.BAF
"$zorvu" --game . GATEGRD.DLG --out .. </dev/null >/dev/null
cat ../GATEGRD.D
cat Zorvu.log

step "the guard's dialogue as a graph (zorvu-graph, Graphviz DOT)"
"$graph" GATEGRD </dev/null
if command -v dot >/dev/null 2>&1; then
  "$graph" --svg ../GATEGRD.svg GATEGRD </dev/null >/dev/null
  echo "drawn by Graphviz: example/run/GATEGRD.svg ($(grep -c '<g id="node' ../GATEGRD.svg) nodes)"
else
  echo "(install Graphviz to have it drawn as SVG: zorvu-graph --svg FILE)"
fi

step "the printed script compiles back to the same bytes"
"$zorvu" --game . ../GATEGUARD.BAF --out .. </dev/null >/dev/null
cmp ../GATEGUARD.bcs override/gateguard.bcs && echo "same bytes"

step "and uninstalled again"
./setup-examplemod --uninstall </dev/null
echo "override/ now holds: [$(ls override)]"

echo
echo "== done: the game is in example/run/game"
