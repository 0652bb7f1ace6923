#!/usr/bin/env bash
# Runs the local cloud's request fuzz target (libFuzzer, ASan + UBSan).
# Usage: scripts/fuzz-localcloud.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-localcloud. Builds the target with
# scripts/fuzz-build.sh unless FUZZ_BINARY names a built one. New crashes land
# in OUT_DIR as crash-*; replay one with BINARY OUT_DIR/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-localcloud}
binary=${FUZZ_BINARY:-$(scripts/fuzz-build.sh request_fuzz)}
mkdir -p "$OUT/corpus"
cp tests/localcloud/fuzz/seeds/* "$OUT/corpus/"
cd "$OUT"
exec "$binary" -max_total_time="$RUN_SECONDS" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
