#!/usr/bin/env bash
# Sets the machine up when needed, builds the program (only it: the tests, the kit and the benchmarks
# are scripts/test.sh's), and runs it with the given options. The set-up's checks are stamped in the
# build folder, so a later run goes straight to the program.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
KVL_BUILD_DIR=$(kvl_build_dir)
export KVL_BUILD_DIR
KVL_SETUP_TARGETS=kvl_launcher "$ROOT/scripts/setup.sh" >&2
exec "$KVL_BUILD_DIR/kvl_launcher" "$@"
