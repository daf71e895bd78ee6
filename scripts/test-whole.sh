#!/usr/bin/env bash
# Runs every unit-test program whole, its tests in shuffled order, each from an empty folder of its
# own with a home folder of its own. CTest runs each test in a process of its own, which hides a test
# that leaves state behind for another or that depends on where it runs.
#   scripts/test-whole.sh [SEED]
# A seed of 0 (the default) takes a new order every run; a failure prints the seed that shows it.
# KVL_JOBS caps the programs run at once (default: the number of cores).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KVL_BUILD_DIR:-$ROOT/build}
LIST=$BUILD/unit_test_programs.txt
[ -f "$LIST" ] || { echo "test-whole: no $LIST (configure and build first)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export WORK SEED=${1:-0}

run_one() {
  local program=$1
  local name dir
  name=$(basename "$program")
  dir=$WORK/$name
  mkdir -p "$dir/home" "$dir/run"
  if (cd "$dir/run" && HOME=$dir/home timeout 900 "$program" --gtest_shuffle --gtest_random_seed="$SEED" \
      >"$dir/log" 2>&1); then
    return 0
  fi
  {
    echo "test-whole: $name failed run whole and shuffled ($(grep -m1 -o 'seed of [0-9]*' "$dir/log" || echo 'no seed'));"
    echo "  again: $program --gtest_shuffle --gtest_random_seed=N"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$dir/log" | sort -u || true
    tail -n 40 "$dir/log"
  } >&2
  return 1
}
export -f run_one

started=$(date +%s)
count=$(grep -c . "$LIST")
if xargs -a "$LIST" -P "${KVL_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {}; then
  echo "test-whole: $count programs passed whole and shuffled in $(($(date +%s) - started)) s"
else
  echo "test-whole: some of the $count programs failed whole and shuffled (above)" >&2
  exit 1
fi
