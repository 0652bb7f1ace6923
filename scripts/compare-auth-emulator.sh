#!/usr/bin/env bash
# Runs the same Auth cases against vexlo-cloud and the Auth emulator of
# firebase-tools and prints where they differ; fails on a difference that
# tests/localcloud/auth-compare/kept-differences.json does not list (or lists
# but no longer sees). Node only: no Java, no Firebase login, no network but the
# npm registry for the first install (firebase-tools, about 250 MB, into
# tests/localcloud/auth-compare/node_modules). About 40 s once installed, so it
# runs on demand, not in the test command.
# Usage: scripts/compare-auth-emulator.sh [VEXLO_CLOUD_BIN]   (default: build/dev's)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-${VEXLO_CLOUD_BIN:-build/dev/localcloud/vexlo-cloud}}
if [[ ! -x $BIN ]]; then
  echo "compare-auth-emulator: no vexlo-cloud at $BIN; build it (cmake --build BUILD --target vexlo-cloud) or pass its path" >&2
  exit 2
fi
dir=tests/localcloud/auth-compare
if [[ ! -x $dir/node_modules/.bin/firebase ]]; then
  npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts
fi
exec node "$dir/compare.mjs" "$(realpath "$BIN")"
