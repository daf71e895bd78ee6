#!/usr/bin/env bash
# Runs every test program whole, its tests in shuffled order, each from an empty folder of its own
# with a home folder of its own; a GUI program under an Xvfb of its own (tests/support/xvfb-run.sh).
# A unit-test program first runs each of its tests alone in a process of its own, as CTest runs it
# (KVL_TEST_ISOLATED=1, tests/support/test_main.cpp: each a child forked before any test ran), which
# shows a test that passes only after another left something behind; scripts/test.sh runs the unit
# tests here only, rather than once more each under CTest. Then each program runs its tests twice
# over in the one process (the second pass in another shuffled order), which shows a test that
# leaves state behind for another or passes only once a process; a GUI program of one test runs too,
# since CTest never runs its test twice in one process.
# A GUI program marked ONE_PASS (tests/CMakeLists.txt) passes once: its tests only play the game in
# child processes, which start fresh every time, and a second pass would take minutes to play the
# same runs again.
#   scripts/test-whole.sh [SEED]
# A seed of 0 (the default) takes a new order every run; a failure prints the seed that shows it.
# KVL_JOBS caps the programs run at once (default: the number of cores). KVL_WHOLE_GUI=0 leaves the
# GUI programs out (KVL_WHOLE_GUI=all, which scripts/test.sh gives, is the default's same run).
# KVL_WHOLE_REPEAT sets the passes (default 2; 1 for a quicker run that shows no once-a-process test);
# KVL_WHOLE_ONE_PASS=0 gives the ONE_PASS programs as many. KVL_WHOLE_ISOLATED=0 leaves out the runs
# of each unit test alone (CTest makes them too, `ctest -L unit`). KVL_WHOLE_PROGRAMS, an extended
# regular expression, runs only the programs whose names it matches (a narrowed run, as for a check of
# the scripts themselves).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
BUILD=$(kvl_build_dir)
LIST=$BUILD/unit_test_programs.txt
GUI_LIST=$BUILD/gui_test_programs.txt
for list in "$LIST" "$GUI_LIST"; do
  [ -f "$list" ] || { echo "test-whole: no $list (configure and build first)" >&2; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export WORK SEED=${1:-0} XVFB_RUN=$ROOT/tests/support/xvfb-run.sh REPEAT=${KVL_WHOLE_REPEAT:-2}
[[ $REPEAT =~ ^[1-9][0-9]?$ ]] || { echo "test-whole: KVL_WHOLE_REPEAT must be 1 to 99 passes" >&2; exit 1; }

# One line a program: "unit PATH", or "gui PATH<tab>FILTER<tab>[once]<tab>SHARD/SHARDS" where FILTER
# leaves out the tests the program only runs as children of its own (or, for a shard, names the
# tests the shard runs), "once" marks a ONE_PASS program, and the shard is the part of its tests this
# run takes.
run_one() {
  local kind=${1%% *} program=${1#* }
  local name dir listed filter once shard=0/1
  local wrap=() args=() passes=$REPEAT
  if [ "$kind" = gui ]; then
    # Split by hand: read would take two tabs in a row (an empty filter) for one.
    local rest=${program#*$'\t'}
    program=${program%%$'\t'*}
    filter=${rest%%$'\t'*}
    rest=${rest#*$'\t'}
    once=${rest%%$'\t'*}
    shard=${rest#*$'\t'}
    [ -z "$filter" ] || args=("--gtest_filter=$filter")
    [ "$once" != once ] || [ "${KVL_WHOLE_ONE_PASS:-1}" = 0 ] || passes=1
  fi
  args+=("--gtest_repeat=$passes")
  # A GUI program plays the game in several scripted runs, each up to a few minutes on two loaded
  # cores, and every pass plays them again. A unit program's tests each alone take about a pass more.
  local limit=$((900 * passes)) isolated=0
  if [ "$kind" = unit ] && [ "${KVL_WHOLE_ISOLATED:-1}" != 0 ]; then
    isolated=1
    limit=$((900 * (passes + 1)))
  fi
  name=$(basename "$program")
  dir=$WORK/$name
  if [ "${shard#*/}" != 1 ]; then
    name="$name (shard ${shard%/*} of ${shard#*/})"
    dir=$WORK/$(basename "$program").${shard%/*}
  fi
  if [ "$kind" = gui ]; then
    if ! listed=$("$program" --gtest_list_tests "${args[@]}" 2>&1); then
      printf 'test-whole: %s could not list its tests:\n%s\n' "$name" "$listed" >&2
      return 1
    fi
    wrap=("$XVFB_RUN")
    limit=$((1800 * passes))
  fi
  mkdir -p "$dir/home" "$dir/run"
  if (cd "$dir/run" && HOME=$dir/home KVL_TEST_ISOLATED=$isolated timeout "$limit" "${wrap[@]}" "$program" "${args[@]}" --gtest_shuffle \
      --gtest_random_seed="$SEED" >"$dir/log" 2>&1); then
    return 0
  fi
  local seed
  seed=$(grep -m1 -o 'seed of [0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
  {
    echo "test-whole: $name failed run whole and shuffled, $passes pass(es) (seed of ${seed:-none printed});"
    echo "  again: KVL_TEST_ISOLATED=$isolated ${wrap[*]} $program ${args[*]} --gtest_shuffle --gtest_random_seed=${seed:-$SEED}"
    # A test that failed only alone is named by the isolated run's own lines.
    grep -E '^\[  FAILED  \] [A-Za-z]|^\[ ISOLATED \] (FAILED|stopped|could)' "$dir/log" | sort -u || true
    echo "  its failed assertions:"
    failures "$dir/log"
    echo "  the last lines of its log:"
    tail -n 40 "$dir/log"
  } >&2
  return 1
}
# Each failed assertion's text as gtest gives it ("FILE:LINE: Failure", or "unknown file: Failure" for
# an exception, and the lines after it up to gtest's next "[ ... ]" line), under the test it failed in;
# the same text from another pass or the run alone once, at most 30 texts of 40 lines.
failures() {
  awk '
    function flush() {
      if (text != "" && !(text in shown)) {
        shown[text] = 1
        if (++count <= 30) printf "%s", text
      }
      text = ""; on = 0; lines = 0
    }
    /^\[ RUN      \] / { flush(); test = substr($0, 14); next }
    /^\[ *[A-Z]+ *\] / { flush(); next }
    /^(unknown file|[^ ].*:[0-9]+): (Failure|error: )/ {
      flush(); on = 1; text = "  [" test "] " $0 "\n"; next
    }
    on && ++lines <= 40 { text = text "    " $0 "\n" }
    END {
      flush()
      if (count == 0) print "  (none printed: see the log below)"
      if (count > 30) printf "  ... and %d more\n", count - 30
    }' "$1"
}
export -f run_one failures

# A GUI program of many tests runs in shards of at most 6 tests, each under an Xvfb and a time limit
# of its own: the longest program (51 runs of the game) takes longer on two loaded cores than any one
# limit should allow a hang, and its shards share the cores that are free.
gui_shards() {
  local line program filter once count shards i
  local args tests
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    program=${line%%$'\t'*}
    filter=""
    once=""
    if [ "$line" != "$program" ]; then
      filter=${line#*$'\t'}
      [ "${filter%$'\t'once}" = "$filter" ] || once=once
      filter=${filter%$'\t'once}
    fi
    args=()
    [ -z "$filter" ] || args=("--gtest_filter=$filter")
    # The shard's tests are named in its filter rather than through gtest's sharding variables,
    # which every child the tests start (the program itself among them) would inherit.
    mapfile -t tests < <("$program" --gtest_list_tests "${args[@]}" 2>/dev/null |
      awk '/^[^ ]/ { suite = $1; next } /^  [^ ]/ { print suite $1 }')
    count=${#tests[@]}
    shards=$(((count + 5) / 6))
    if [ "$shards" -le 1 ]; then
      printf 'gui %s\t%s\t%s\t0/1\n' "$program" "$filter" "$once"
      continue
    fi
    for ((i = 0; i < shards; i++)); do
      local names=() j
      for ((j = i; j < count; j += shards)); do names+=("${tests[j]}"); done
      printf 'gui %s\t%s\t%s\t%d/%d\n' "$program" "$(IFS=:; echo "${names[*]}")" "$once" "$i" "$shards"
    done
  done <"$GUI_LIST"
}

started=$(date +%s)
# The GUI programs are the longest: they start first, so none of them is left running alone at the end.
{
  [ "${KVL_WHOLE_GUI:-1}" = 0 ] || gui_shards
  sed -n 's/^./unit &/p' "$LIST"
} | { if [ -n "${KVL_WHOLE_PROGRAMS:-}" ]; then
        awk -F'\t' -v want="${KVL_WHOLE_PROGRAMS}" '{ n = split($1, p, "/"); if (p[n] ~ want) print }'
      else cat; fi; } >"$WORK/programs"
[ -s "$WORK/programs" ] || { echo "test-whole: no test program matches KVL_WHOLE_PROGRAMS=${KVL_WHOLE_PROGRAMS:-}" >&2; exit 1; }
count=$(grep -c . "$WORK/programs")
if xargs -a "$WORK/programs" -d '\n' -P "${KVL_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$1"' _ {}; then
  once=" (ONE_PASS GUI programs one)"
  [ "${KVL_WHOLE_ONE_PASS:-1}" != 0 ] || once=""
  alone=""
  [ "${KVL_WHOLE_ISOLATED:-1}" = 0 ] || alone=", every unit test also alone first"
  echo "test-whole: $count programs passed whole and shuffled, $REPEAT pass(es) each$once$alone, in" \
    "$(($(date +%s) - started)) s"
else
  echo "test-whole: some of the $count programs failed whole and shuffled (above)" >&2
  exit 1
fi
