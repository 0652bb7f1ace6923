#!/usr/bin/env bash
# Builds the runner's stream-json decoder fuzz target with clang's libFuzzer
# (ASan + UBSan) and runs it. Usage: scripts/fuzz-runner.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-runner. New crashes land in OUT_DIR as
# crash-*; add each as a test input once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-runner}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/corpus"

sources=(tests/runner/fuzz/stream_decoder_fuzz.cpp src/runner/stream_decoder.cpp src/runner/stderr_reader.cpp
         src/base/line_reader.cpp src/base/utf8.cpp)
binary=$OUT/stream_decoder_fuzz
stale=0
[[ -x $binary ]] || stale=1
for s in "${sources[@]}" src/runner/*.h src/base/*.h tests/support/*.h; do
  [[ $s -nt $binary ]] && stale=1
done
if ((stale)); then
  "$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc -Itests \
    "${sources[@]}" -o "$binary"
fi

# Seeds: the golden transcripts, each behind a chunk-size byte.
for f in tests/runner/fixtures/*.jsonl; do
  { printf 'A'; cat "$f"; } >"$OUT/corpus/seed-$(basename "$f")"
done

cd "$OUT"
exec ./stream_decoder_fuzz -max_total_time="$RUN_SECONDS" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
