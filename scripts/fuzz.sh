#!/usr/bin/env bash
# Builds the script fuzz target with clang, libFuzzer and the address and
# undefined-behaviour sanitizers into build-fuzz/, and runs it for a
# bounded time (default 300 s) on a corpus kept in build-fuzz/.
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUN_SECONDS=${1:-300}
shift || true
JOBS=${JOBS:-6}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVALE_FUZZ=ON -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target script_fuzz -j "$JOBS"

# Absolute paths: the target makes a temporary folder its current one.
corpus=$ROOT/build-fuzz/script-corpus
mkdir -p "$corpus"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$ROOT/build-fuzz/bin/script_fuzz" -max_total_time="$RUN_SECONDS" -timeout=20 -rss_limit_mb=4096 \
  -max_len=8192 -dict="$ROOT/fuzz/script.dict" -artifact_prefix="$ROOT/build-fuzz/" "$@" "$corpus" "$ROOT/fuzz/corpus"
