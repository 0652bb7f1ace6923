#!/usr/bin/env bash
# Runs the runner's stream-json decoder fuzz target (libFuzzer, ASan + UBSan).
# Usage: scripts/fuzz-runner.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-runner. Builds the target with
# scripts/fuzz-build.sh unless FUZZ_BINARY names a built one. New crashes land
# in OUT_DIR as crash-*; add each as a test input once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-runner}
binary=${FUZZ_BINARY:-$(scripts/fuzz-build.sh stream_decoder_fuzz)}
mkdir -p "$OUT/corpus"

# Seeds: the golden transcripts, each behind a chunk-size byte.
for f in tests/runner/fixtures/*.jsonl; do
  { printf 'A'; cat "$f"; } >"$OUT/corpus/seed-$(basename "$f")"
done

cd "$OUT"
exec "$binary" -max_total_time="$RUN_SECONDS" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
