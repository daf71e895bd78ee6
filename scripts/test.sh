#!/usr/bin/env bash
# Checks the include floors, sets the machine up when needed, builds, runs every test, then every
# test program whole and shuffled.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/check-layers.sh"
"$ROOT/scripts/setup.sh"
ctest --test-dir "${KVL_BUILD_DIR:-$ROOT/build}" --output-on-failure -j "$(nproc)"
"$ROOT/scripts/test-whole.sh"
