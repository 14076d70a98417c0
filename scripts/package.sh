#!/bin/sh
# Builds the Debian package BUILD_DIR/zorvu_VERSION_ARCH.deb (its dependencies are read from
# the programs' shared libraries by dpkg-shlibdeps).
# Usage: scripts/package.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
dir="${1:-build}"
scripts/deps.sh --package
scripts/build.sh "$dir"
rm -f "$dir"/zorvu_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/zorvu_*.deb
