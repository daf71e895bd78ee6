#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs one, or each in turn, or none:
#   scripts/fuzz.sh [TARGET|all|build|check] [SECONDS]
# "build" only builds every target. "check" (which scripts/test.sh runs) only asks, in
# build-fuzz-check/ (or KVL_FUZZ_CHECK_DIR), whether every target's unit still compiles under clang
# and every target links as a program of its own, so that neither a fault only clang sees in a
# target or the headers it includes nor a library a target leaves out (the GCC replay program hides
# that, linking every target into one) can come back. It takes the libraries from the GCC build
# (build/, or KVL_BUILD_DIR), which it builds first unless KVL_SETUP_DONE=1 says it is built, and
# compiles with no sanitizers, optimisation or debug information. It then compiles every library
# unit with clang, syntax only (scripts/clang-libraries.py), so that a fault only clang sees in
# library code fails it too.
# KVL_JOBS caps the build's parallel jobs.
# A target starts from its seeds in tests/fuzz/corpus/<name>/ (read only); what it finds on top goes
# to build-fuzz/corpus/<name>/. Any sanitizer report stops the run, so a pass is a clean run.
# A user who may not write the clone's folders builds in folders of their own (scripts/folders.sh);
# nothing is written into the clone's tree itself.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
KVL_BUILD_DIR=$(kvl_build_dir)
export KVL_BUILD_DIR
target=${1:-command_line_fuzz}
if [ "$target" = check ]; then
  [ "${KVL_SETUP_DONE:-0}" = 1 ] || "$ROOT/scripts/setup.sh"
else
  KVL_SETUP_ONLY_DEPS=1 "$ROOT/scripts/setup.sh"
fi
export DEBIAN_FRONTEND=noninteractive
mapfile -t missing_clang < <(kvl_missing_debs "${KVL_CLANG_PACKAGES[@]}")
if [ ${#missing_clang[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz: missing: the Debian packages ${missing_clang[*]}; run scripts/fuzz.sh as root once to install them" >&2
    exit 1
  fi
  apt-get update -q && apt-get install -y -q --no-install-recommends "${missing_clang[@]}"
fi
if [ "$target" = check ]; then
  BUILD=${KVL_FUZZ_CHECK_DIR:-$(kvl_folder build-fuzz-check)}
  PREBUILT=$(cd "$KVL_BUILD_DIR" && pwd)
  # NDEBUG as in the GCC build, so that the targets see the same code as the libraries they link.
  BUILD_TYPE=None
  FLAGS="-O0 -g0 -DNDEBUG"
  # GNU gold, leaving out the libraries' debug information, links in a fifth of the time of the
  # default linker keeping it.
  LINK_FLAGS="-fuse-ld=gold -Wl,--strip-debug"
else
  BUILD=${KVL_FUZZ_BUILD_DIR:-$(kvl_folder build-fuzz)}
  PREBUILT=""
  BUILD_TYPE=RelWithDebInfo
  FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
  LINK_FLAGS="-fsanitize=address,undefined"
fi
# The cache setup.sh keeps, with paths inside the clone hashed relative to it, so that a clone
# elsewhere reuses it.
kvl_use_ccache
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A few targets make their input with the content kit, which comes with the tests (only what the
# targets need is built).
# Under scripts/test.sh (KVL_WARNINGS_AS_ERRORS=1) a warning of clang's fails the check, as one of GCC's
# fails the build.
WERROR=OFF
[ "${KVL_WARNINGS_AS_ERRORS:-0}" = 1 ] && WERROR=ON
if [ ! -f "$BUILD/build.ninja" ] ||
   ! grep -qxF "KVL_FUZZ_PREBUILT:PATH=$PREBUILT" "$BUILD/CMakeCache.txt" ||
   ! grep -qxF "KVL_WARNINGS_AS_ERRORS:BOOL=$WERROR" "$BUILD/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_PREFIX_PATH=/opt/kvl-deps/sdl3-3.2.10 \
    -DKVL_BUILD_TESTS=ON -DKVL_FUZZ=ON -DKVL_FUZZ_PREBUILT="$PREBUILT" -DKVL_WARNINGS_AS_ERRORS="$WERROR" "${LAUNCHER[@]}" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS"
fi
if ! cmake --build "$BUILD" --target kvl_fuzz_targets ${KVL_JOBS:+-j "$KVL_JOBS"}; then
  [ "$target" = check ] && echo "fuzz check: a fuzz target does not build with clang (see above)" >&2
  exit 1
fi
if [ "$target" = check ] && ! "$ROOT/scripts/clang-libraries.py" "$BUILD" "${KVL_JOBS:-$(nproc)}"; then
  echo "fuzz check: a library unit does not compile with clang (see above)" >&2
  exit 1
fi
case $target in build|check) exit 0 ;; esac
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
