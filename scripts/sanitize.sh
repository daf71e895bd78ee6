#!/usr/bin/env bash
# A sanitizer build beside the normal one and its tests: scripts/sanitize.sh [thread|address] [ctest args...]
# Not part of CI. The program defines the global operator delete (it sends arena blocks back to the
# arena and the rest to free), so AddressSanitizer must not check that new and delete match.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-thread}
shift || true
BUILD=$ROOT/build-$kind
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH=/opt/kvl-deps/sdl3-3.2.10 -DKVL_SANITIZE="$kind"
fi
cmake --build "$BUILD" -j4
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
# Divide traps are real processor faults that the sanitizers' own signal handling may take first.
if [ $# -eq 0 ]; then set -- -E DivideTrap; fi
ctest --test-dir "$BUILD" --output-on-failure -j4 "$@"
