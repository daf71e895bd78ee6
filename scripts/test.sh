#!/usr/bin/env bash
# Checks the include floors, sets the machine up when needed, builds, checks that the built libraries
# only call down, checks that every fuzz target builds with clang and every library unit compiles with
# it, runs every benchmark small (scripts/bench.sh quick), runs the CTest tests that are no test
# program's, then every test program whole and shuffled, twice over in one process, every unit test
# having run alone in a process of its own first (scripts/test-whole.sh). A test process of its own
# loads over a hundred shared libraries, which was most of what CTest spent on the unit tests: the
# whole run forks those from its one program instead (`ctest -L unit` still runs them one by one). The
# window tests are the longest, so they too run only in their programs' whole runs (`ctest -L gui`).
# Any user runs it once the machine is set up: one who may not write the clone's build folders builds
# in folders of their own (scripts/folders.sh, told in one line), and no check writes into the clone.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
# The clang check comes after the build, and only root installs clang: a user learns it now, not after
# a build of a quarter of an hour.
if [ "$(id -u)" -ne 0 ]; then
  mapfile -t missing_clang < <(kvl_missing_debs "${KVL_CLANG_PACKAGES[@]}")
  if [ ${#missing_clang[@]} -gt 0 ]; then
    echo "test: missing: the Debian packages ${missing_clang[*]}, for the clang check after the build" >&2
    echo "test: run scripts/test.sh (or scripts/setup.sh) as root once to install them, then again as any user" >&2
    exit 1
  fi
fi
KVL_BUILD_DIR=$(kvl_build_dir)
KVL_FUZZ_CHECK_DIR=${KVL_FUZZ_CHECK_DIR:-$(kvl_folder build-fuzz-check)}
export KVL_BUILD_DIR KVL_FUZZ_CHECK_DIR
"$ROOT/scripts/check-layers.sh"
# The include order of .clang-format; a fresh machine gets clang-format from setup.sh, so the check
# then waits for it.
includes() { "$ROOT/scripts/format-includes.py" --check; }
if command -v python3 >/dev/null && { command -v clang-format-14 || command -v clang-format; } >/dev/null; then
  includes
  includes=done
fi
# Every build of the test command fails on a compiler warning: setup.sh's, and the clang check's.
export KVL_WARNINGS_AS_ERRORS=1
"$ROOT/scripts/setup.sh"
[ "${includes:-}" = done ] || includes
# The built libraries' calls, against the same floors as the includes.
"$ROOT/scripts/check-links.sh"
# In a build folder of its own, against the libraries setup.sh has just built, and before the tests
# rather than beside them.
KVL_SETUP_DONE=1 "$ROOT/scripts/fuzz.sh" check
"$ROOT/scripts/bench.sh" quick
ctest --test-dir "$KVL_BUILD_DIR" --output-on-failure -j "$(nproc)" -LE '^(gui|unit)$'
KVL_WHOLE_GUI=all "$ROOT/scripts/test-whole.sh"
