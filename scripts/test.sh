#!/bin/sh
# Installs what is missing, builds, and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh build
build/zorvu_tests --gtest_brief=1
