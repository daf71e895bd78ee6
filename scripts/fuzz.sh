#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs one, or each in turn, or none:
#   scripts/fuzz.sh [TARGET|all|build] [SECONDS]
# "build" only builds every target (CI does, so a fault only clang sees cannot come back).
# KVL_JOBS caps the build's parallel jobs.
# A target starts from its seeds in tests/fuzz/corpus/<name>/ (read only); what it finds on top goes
# to build-fuzz/corpus/<name>/. Any sanitizer report stops the run, so a pass is a clean run.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KVL_SETUP_ONLY_DEPS=1 "$ROOT/scripts/setup.sh"
export DEBIAN_FRONTEND=noninteractive
dpkg-query -W -f='${Status}\n' clang libclang-rt-dev 2>/dev/null | grep -c 'install ok installed' | grep -qx 2 ||
  { apt-get update -q && apt-get install -y -q --no-install-recommends clang libclang-rt-dev; }
BUILD=${KVL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SANITIZE="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_PREFIX_PATH=/opt/kvl-deps/sdl3-3.2.10 \
    -DKVL_BUILD_TESTS=OFF -DKVL_FUZZ=ON "${LAUNCHER[@]}" \
    -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
target=${1:-command_line_fuzz}
cmake --build "$BUILD" --target kvl_fuzz_targets ${KVL_JOBS:+-j "$KVL_JOBS"}
[ "$target" = build ] && exit 0
seconds=${2:-60}
# The program defines the global operator delete for its arena; ASan would take that for a mismatch.
export ASAN_OPTIONS=${ASAN_OPTIONS:-alloc_dealloc_mismatch=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
run() {
  local name=${1%_fuzz}
  local seeds=()
  mkdir -p "$BUILD/corpus/$name"
  [ -d "$ROOT/tests/fuzz/corpus/$name" ] && seeds=("$ROOT/tests/fuzz/corpus/$name")
  echo "== ${name}_fuzz for ${seconds}s"
  "$BUILD/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
    -artifact_prefix="$BUILD/findings-$name-" "$BUILD/corpus/$name" "${seeds[@]}"
}
if [ "$target" = all ]; then
  for source in "$ROOT"/tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    run "$name"
  done
else
  run "$target"
fi
