#!/bin/sh
# Installs what building and testing need, through apt-get, when it is missing.
# Usage: scripts/deps.sh [--fuzz | --package]
#   --fuzz adds clang and its sanitizer runtimes; --package what building the Debian package
#   needs (dpkg-shlibdeps and file, which reads the programs' shared libraries).
set -eu

need=""
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd g++ || need="$need g++"
have_cmd cmake || need="$need cmake"
have_cmd ninja || need="$need ninja-build"
have_cmd bison || need="$need bison"
have_pkg zlib1g-dev || need="$need zlib1g-dev"
have_pkg libgtest-dev || need="$need libgtest-dev"
have_cmd dot || need="$need graphviz"          # zorvu-graph's SVG, in the tests and the main job
have_cmd groff || need="$need groff-base"      # the manual pages' test
if [ "${1:-}" = "--fuzz" ]; then
  have_cmd clang++ || need="$need clang"
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
    || need="$need libclang-rt-dev"
fi
if [ "${1:-}" = "--package" ]; then
  have_cmd dpkg-shlibdeps || need="$need dpkg-dev"
  have_cmd file || need="$need file"
fi

[ -z "$need" ] && exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then
  have_cmd sudo || { echo "missing:$need (run as root or install sudo)" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $need
