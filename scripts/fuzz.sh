#!/usr/bin/env bash
# Builds a script fuzz target with clang, libFuzzer and the address and
# undefined-behaviour sanitizers into build-fuzz/, and runs it for a
# bounded time (default 300 s) on a corpus kept in build-fuzz/.
# Usage: scripts/fuzz.sh [seconds] [demo|usb] [extra libFuzzer options...]
#   demo  scripts in demonstration mode (target script_fuzz, the default)
#   usb   scripts connected over USB to the simulated receiver (script_fuzz_usb)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUN_SECONDS=${1:-300}
shift || true
VARIANT=demo
if [[ $# -gt 0 && $1 != -* ]]; then
  VARIANT=$1
  shift
fi
case $VARIANT in
  demo) target=script_fuzz ;;
  usb) target=script_fuzz_usb ;;
  *) echo "unknown variant '$VARIANT' (demo or usb)" >&2; exit 2 ;;
esac
JOBS=${JOBS:-6}

# Both variants may be started side by side: one builds at a time.
mkdir -p build-fuzz
(
  flock 9
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVALE_FUZZ=ON -DQUORVALE_BUILD_TESTS=OFF -DQUORVALE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target "$target" -j "$JOBS"
) 9>build-fuzz/.build-lock

# Absolute paths: the target makes a temporary folder its current one.
# The seeds hold scripts far longer than the line table, hence -max_len.
corpus=$ROOT/build-fuzz/$VARIANT-corpus
mkdir -p "$corpus"
export QT_QPA_PLATFORM=offscreen
# Allocation and free stacks keep two frames: the allocation and the code
# that asked for it. The sanitizer follows frame pointers, which the
# system's libraries (Qt, the C++ library) do not keep, so a deeper frame
# reached through them is whatever the stack held; nearly every such stack
# is new, and the sanitizer keeps every new stack for good: a long session
# grew by tens of kilobytes an input. For whole stacks (of a crash or a
# leak), run its input again with ASAN_OPTIONS=fast_unwind_on_malloc=0.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:malloc_context_size=2}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$ROOT/build-fuzz/bin/$target" -max_total_time="$RUN_SECONDS" -timeout=20 -rss_limit_mb=4096 \
  -max_len=300000 -dict="$ROOT/fuzz/script.dict" -artifact_prefix="$ROOT/build-fuzz/$VARIANT-" \
  -print_final_stats=1 "$@" "$corpus" "$ROOT/fuzz/corpus"
