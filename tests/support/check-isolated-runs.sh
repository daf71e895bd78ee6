#!/usr/bin/env bash
# The CTest test check_isolated_runs: the isolation probe (support/isolation_probe.cpp) passes run
# whole in its written order, and fails when its tests first run each alone, naming the one test
# that needs the other.
#   tests/support/check-isolated-runs.sh PROBE
set -euo pipefail
probe=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! KVL_TEST_ISOLATED=0 "$probe" >"$out" 2>&1; then
  cat "$out"
  echo "check-isolated-runs: the probe failed run whole in order" >&2
  exit 1
fi
if KVL_TEST_ISOLATED=1 "$probe" >"$out" 2>&1; then
  cat "$out"
  echo "check-isolated-runs: the probe passed its runs alone, where one of its tests needs the other" >&2
  exit 1
fi
if ! grep -qxF '[ ISOLATED ] FAILED alone: IsolationProbe.PassesOnlyAfterTheOther' "$out" ||
   grep -qF 'FAILED alone: IsolationProbe.LeavesAValueBehind' "$out"; then
  cat "$out"
  echo "check-isolated-runs: the runs alone did not name just the test that needs the other" >&2
  exit 1
fi
echo "check-isolated-runs: a test that passes only after another fails when run alone"
