#!/usr/bin/env bash
# Builds one fuzz target of tests/fuzz/targets (clang's libFuzzer with ASan and
# UBSan) and prints the binary's path. Usage: scripts/fuzz-build.sh TARGET
# Builds in build/fuzz (FUZZ_BUILD_DIR) with clang++ (FUZZ_CXX). The test build
# makes the same targets in build/<preset>/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET=${1:?usage: fuzz-build.sh TARGET}
BUILD=${FUZZ_BUILD_DIR:-build/fuzz}
if [[ ! -f $BUILD/build.ninja ]]; then
  cmake -S tests/fuzz/targets -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >&2
fi
cmake --build "$BUILD" --target "$TARGET" >&2
realpath "$BUILD/$TARGET"
