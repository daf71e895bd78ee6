#!/usr/bin/env bash
# Runs the benchmarks (bench/), built with the rest of the build (KVL_BENCH, on by default):
#   scripts/bench.sh [quick] [NAME...]
# "quick" (which scripts/test.sh runs) runs each one once on a small size (KVL_BENCH_QUICK=1), several
# at once, and fails when any of them fails, its own check of its work included: it shows that every
# benchmark still builds, runs and measures what it says. Its figures mean little. Without "quick"
# each runs at its real size, one after the other on an otherwise idle machine, and every line it
# prints is shown after its name: one line a figure. NAMEs (such as sha256_bench) pick some.
# The benchmarks that need a display run under tests/support/xvfb-run.sh. Each runs in an empty
# folder of its own, which is also its TMPDIR, removed afterwards. KVL_JOBS caps the quick
# benchmarks run at once (default: the number of cores); KVL_BUILD_DIR names the build folder (by
# default this user's, scripts/folders.sh). It writes nothing outside that build and a temporary folder.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
BUILD=$(kvl_build_dir)
quick=0
if [ "${1:-}" = quick ]; then
  quick=1
  shift
fi
[ -f "$BUILD/CMakeCache.txt" ] || { echo "bench: no $BUILD (run scripts/setup.sh first)" >&2; exit 1; }
# A build folder configured before the benchmarks were built by default keeps KVL_BENCH off.
if ! grep -qx 'KVL_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  cmake -DKVL_BENCH=ON "$BUILD" >/dev/null
fi
# Every benchmark has a source bench/NAME.cpp; the build tool beside them is no benchmark.
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in "$ROOT"/bench/*_bench.cpp; do
    names+=("$(basename "$source" .cpp)")
  done
fi
for name in "${names[@]}"; do
  [ -f "$ROOT/bench/$name.cpp" ] || { echo "bench: no benchmark $name (bench/$name.cpp)" >&2; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Only the benchmarks asked for (and what they need), built as setup.sh builds; the build's own lines
# are kept apart and shown when it fails.
kvl_use_ccache
if ! cmake --build "$BUILD" ${KVL_JOBS:+-j "$KVL_JOBS"} --target "${names[@]}" >"$WORK/build.log" 2>&1; then
  tail -n 40 "$WORK/build.log" >&2
  echo "bench: the benchmarks did not build (above: the last lines of the build)" >&2
  exit 1
fi
export WORK BUILD QUICK=$quick XVFB_RUN=$ROOT/tests/support/xvfb-run.sh
# The benchmarks that open a window.
export WINDOWED=" lobby_frame_bench opengl_texture_bench park_frame_bench "

# Runs one benchmark into $WORK/NAME.log; its status and seconds into $WORK/NAME.status.
run_one() {
  local name=$1 wrap=() limit=1800 started status
  [[ "$WINDOWED" == *" $name "* ]] && wrap=("$XVFB_RUN")
  [ "$QUICK" = 1 ] && limit=120
  mkdir -p "$WORK/$name.tmp"
  started=$(date +%s%N)
  status=0
  (cd "$WORK/$name.tmp" && TMPDIR=$WORK/$name.tmp KVL_BENCH_QUICK=$QUICK timeout -k 10 "$limit" \
      "${wrap[@]}" "$BUILD/bench/$name" >"$WORK/$name.log" 2>&1 </dev/null) || status=$?
  rm -rf "$WORK/$name.tmp"
  local tenths=$((($(date +%s%N) - started) / 100000000))
  echo "$status $((tenths / 10)).$((tenths % 10))" >"$WORK/$name.status"
}
export -f run_one

started=$(date +%s)
if [ "$quick" = 1 ]; then
  printf '%s\n' "${names[@]}" | xargs -d '\n' -P "${KVL_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {}
fi
passed=0
failed=0
for name in "${names[@]}"; do
  [ "$quick" = 1 ] || run_one "$name"
  read -r status seconds <"$WORK/$name.status"
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    if [ "$quick" = 1 ]; then
      printf 'bench: %-28s ok      %6.1f s\n' "$name" "$seconds"
    else
      sed "s/^/$name: /" "$WORK/$name.log"
    fi
  else
    failed=$((failed + 1))
    [ "$status" = 124 ] && status="timed out"
    printf 'bench: %-28s FAILED  %6.1f s (%s); its output:\n' "$name" "$seconds" "$status" >&2
    tail -n 40 "$WORK/$name.log" | sed 's/^/  /' >&2
  fi
done
echo "bench: $passed passed, $failed failed in $(($(date +%s) - started)) s$([ "$quick" = 1 ] && echo ' (quick)')"
[ "$failed" = 0 ]
