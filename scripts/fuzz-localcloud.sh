#!/usr/bin/env bash
# Builds the local cloud's request fuzz target with clang's libFuzzer (ASan +
# UBSan) and runs it. Usage: scripts/fuzz-localcloud.sh [SECONDS] [OUT_DIR]
# Default: 10 minutes in build/fuzz-localcloud. New crashes land in OUT_DIR as
# crash-*; replay one with OUT_DIR/request_fuzz OUT_DIR/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-600}
OUT=${2:-build/fuzz-localcloud}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/corpus" "$OUT/obj" "$OUT/include"
# The host's base layer only, as the build gives it to the local cloud.
ln -sfn "$PWD/src/base" "$OUT/include/base"

# Everything but the socket server and the program's main: requests enter at CloudCore::route.
sources=(tests/localcloud/fuzz/request_fuzz.cpp)
for s in localcloud/src/*.cpp; do
  case $(basename "$s") in http_server.cpp | server.cpp | main.cpp) ;; *) sources+=("$s") ;; esac
done
read -r -a packages <<<"$(pkg-config --cflags --libs libsodium sqlite3)"
flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -I"$OUT/include" -Ilocalcloud/include
       -Ilocalcloud/src)

# One object per source, rebuilt when it or any header is newer; two compilers at a time.
objects=()
for s in "${sources[@]}"; do
  o=$OUT/obj/$(basename "${s%.cpp}").o
  objects+=("$o")
  if [[ ! -f $o || $s -nt $o || -n $(find localcloud/src localcloud/include src/base -name '*.h' -newer "$o" -print -quit) ]]; then
    while (($(jobs -rp | wc -l) >= 2)); do wait -n; done
    "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$s" -o "$o" &
  fi
done
while (($(jobs -rp | wc -l) > 0)); do wait -n; done
"$CXX" "${flags[@]}" -fsanitize=fuzzer "${objects[@]}" "${packages[@]}" -o "$OUT/request_fuzz"

cp tests/localcloud/fuzz/seeds/* "$OUT/corpus/"
cd "$OUT"
exec ./request_fuzz -max_total_time="$RUN_SECONDS" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
