#!/usr/bin/env bash
# Sets up, builds and starts the desktop app on the embedded local cloud.
# Without a display it runs headless (Qt offscreen) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset dev >/dev/null
# Only the program: the test suites are scripts/test.sh's business.
cmake --build --preset dev --target vexlo -j "$(nproc)"
if [[ $(id -u) -eq 0 ]]; then
  # Chromium refuses its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# The embedded cloud also serves the phone client; the program prints its address at start-up.
echo "[run-app] Open the address after \"[Shell] Phone client:\" in a browser (phone-sized window) and sign in"
echo "[run-app] with the account you use on the desktop."
exec build/dev/src/shell/vexlo "$@"
