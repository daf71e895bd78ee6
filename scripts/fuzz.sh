#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs one: scripts/fuzz.sh [TARGET] [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KVL_SETUP_ONLY_DEPS=1 "$ROOT/scripts/setup.sh"
export DEBIAN_FRONTEND=noninteractive
dpkg-query -W -f='${Status}' clang libclang-rt-dev 2>/dev/null | grep -c 'install ok installed' | grep -q 2 ||
  { apt-get update -q && apt-get install -y -q --no-install-recommends clang libclang-rt-dev; }
BUILD=$ROOT/build-fuzz
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_PREFIX_PATH=/opt/kvl-deps/sdl3-3.2.10 \
    -DKVL_BUILD_TESTS=OFF -DKVL_FUZZ=ON \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$BUILD"
target=${1:-command_line_fuzz}
seconds=${2:-60}
mkdir -p "$BUILD/corpus/$target"
# The program defines the global operator delete for its arena; ASan would take that for a mismatch.
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0}
"$BUILD/tests/fuzz/$target" -max_total_time="$seconds" "$BUILD/corpus/$target"
