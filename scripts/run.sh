#!/usr/bin/env bash
# Sets the machine up when needed, builds, and runs the program with the given options.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup.sh" >&2
exec "${KVL_BUILD_DIR:-$ROOT/build}/kvl_launcher" "$@"
