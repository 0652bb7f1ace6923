#!/usr/bin/env bash
# Runs the approval door's fuzz target (the `vexlo mcp-approve` helper's
# JSON-RPC input and the private socket's records; libFuzzer, ASan + UBSan).
# Usage: scripts/fuzz-approval.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-approval. Builds the target with
# scripts/fuzz-build.sh unless FUZZ_BINARY names a built one. New crashes land
# in OUT_DIR as crash-*; add each as a test input once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-approval}
binary=${FUZZ_BINARY:-$(scripts/fuzz-build.sh mcp_approve_fuzz)}
mkdir -p "$OUT/corpus"
cp tests/approval/fuzz/seeds/* "$OUT/corpus/"
cd "$OUT"
exec "$binary" -max_total_time="$RUN_SECONDS" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
