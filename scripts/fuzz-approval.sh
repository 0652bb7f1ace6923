#!/usr/bin/env bash
# Builds the approval door's fuzz target (the `vexlo mcp-approve` helper's
# JSON-RPC input and the private socket's records) with clang's libFuzzer
# (ASan + UBSan) and runs it. Usage: scripts/fuzz-approval.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-approval. New crashes land in OUT_DIR as
# crash-*; add each as a test input once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-approval}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/corpus" "$OUT/include"
# The layers' include roots, as the build makes them.
ln -sfn "$PWD/src/approval" "$OUT/include/approval"
ln -sfn "$PWD/src/base" "$OUT/include/base"
ln -sfn "$PWD/src/core" "$OUT/include/core"

sources=(tests/approval/fuzz/mcp_approve_fuzz.cpp src/approval/mcp_protocol.cpp src/approval/approval_record.cpp
         src/base/utf8.cpp)
binary=$OUT/mcp_approve_fuzz
stale=0
[[ -x $binary ]] || stale=1
for s in "${sources[@]}" src/approval/*.h src/base/*.h; do
  [[ $s -nt $binary ]] && stale=1
done
if ((stale)); then
  "$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$OUT/include" \
    "${sources[@]}" -o "$binary"
fi

cp tests/approval/fuzz/seeds/* "$OUT/corpus/"
cd "$OUT"
exec ./mcp_approve_fuzz -max_total_time="$RUN_SECONDS" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
