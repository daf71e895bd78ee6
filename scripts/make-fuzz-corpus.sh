#!/usr/bin/env bash
# Writes the fuzz targets' seed corpus into tests/fuzz/corpus/ (run once; the seeds are kept in git).
# Builds the writer in the normal build folder: scripts/make-fuzz-corpus.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
BUILD=$(kvl_build_dir)
[ -f "$BUILD/build.ninja" ] || "$ROOT/scripts/setup.sh"
cmake --build "$BUILD" --target kvl_make_fuzz_corpus
"$BUILD/tests/fuzz/kvl_make_fuzz_corpus" "$ROOT/tests/fuzz/corpus" "$ROOT/tests/assets/fixtures"
