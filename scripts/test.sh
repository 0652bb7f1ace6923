#!/usr/bin/env bash
# Sets up, builds and runs every test suite of the project; ends with one line
# "N passed, N failed". `.ci/run` calls exactly this.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

PRESET=${VEXLO_TEST_PRESET:-ci}
BUILD_DIR=$ROOT/build/$PRESET
cmake --preset "$PRESET" >"$ROOT/build-configure.log" 2>&1 || {
  cat "$ROOT/build-configure.log"; echo "configure failed"; echo "0 passed, 1 failed"; exit 1; }
if ! cmake --build --preset "$PRESET" -j "$(nproc)"; then
  echo "build failed"; echo "0 passed, 1 failed"; exit 1
fi
rm -f "$ROOT/build-configure.log"

mkdir -p "$ROOT/test-artifacts"
ctest --test-dir "$BUILD_DIR" -j 2 --output-on-failure --timeout 900 \
  --output-junit "$ROOT/test-artifacts/ctest-junit.xml" 2>&1 | tee "$ROOT/test-artifacts/ctest.log"
ctest_status=${PIPESTATUS[0]}

summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ROOT/test-artifacts/ctest.log" | tail -1)
if [[ -z "$summary" ]]; then
  echo "no test summary from ctest"
  echo "0 passed, 1 failed"
  exit 1
fi
failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
echo "$((total - failed)) passed, $failed failed"
[[ $ctest_status -eq 0 && $failed -eq 0 ]]
