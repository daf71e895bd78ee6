#!/usr/bin/env bash
# Lists the functions the program can never call: the program is built in a folder of its own with
# every function in a section of its own and nothing inlined, and the linker is asked to drop each
# section that nothing reaches and to say which it dropped. Prints one function a line, demangled,
# after the source folder (or file) it came from, sorted. Not part of CI: it is a full build of the
# libraries with other flags.
#   scripts/gc-sections.sh [output file]
# KVL_GC_BUILD_DIR sets the build folder (default build-gc); KVL_GC_UNITY=OFF compiles one object a
# source file, so that each line names its file rather than its folder (slower).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KVL_GC_BUILD_DIR:-$ROOT/build-gc}
UNITY=${KVL_GC_UNITY:-ON}
OUT=${1:-/dev/stdout}
FLAGS="-ffunction-sections -fno-inline"

if [ ! -f "$BUILD/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  fonts=()
  if [ -d /opt/kvl-deps/fonts-fredoka-0.4.1-nunito-0.4.2 ]; then
    fonts=(-DKVL_FONTS_DIR=/opt/kvl-deps/fonts-fredoka-0.4.1-nunito-0.4.2)
  fi
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH=/opt/kvl-deps/sdl3-3.2.10 "${fonts[@]}" "${launcher[@]}" \
    -DKVL_BUILD_TESTS=OFF -DKVL_BENCH=OFF -DKVL_LIBRARY_UNITY="$UNITY" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections,--print-gc-sections" >&2
fi

# The linker speaks only when it links, so the program is linked anew every run.
rm -f "$BUILD/kvl_launcher"
log=$BUILD/gc-link.log
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
nice ninja -C "$BUILD" -j"${KVL_GC_JOBS:-4}" kvl_launcher >"$log" 2>&1 || {
  tail -n 40 "$log" >&2
  exit 1
}

# GNU ld:  "removing unused section '.text._Z...' in file 'path/lib.a(member.o)'"
# gold:    "removing unused section from '.text._Z...' in file 'path/lib.a(member.o)'"
# Only code sections name functions; the section's name is the function's after its prefix.
grep -E "removing unused section (from )?'\.text\." "$log" |
  sed -E "s/^.*section (from )?'([^']*)' in file '([^']*)'.*$/\2\t\3/" |
  while IFS=$'\t' read -r section file; do
    symbol=${section#.text.}
    for prefix in unlikely. hot. startup. exit.; do symbol=${symbol#"$prefix"}; done
    # Where it came from, relative to the source tree: the object's path below the build folder
    # mirrors its source folder; a unity object names only the folder, a single one its file.
    where=$file
    case $file in
      "$BUILD"/* | [!/]*)
        rel=${file#"$BUILD"/}
        member=
        if [[ $rel == *"("*")" ]]; then member=${rel#*(}; member=${member%)}; rel=${rel%%(*}; fi
        dir=${rel%/*}
        [[ $rel == */* ]] || dir=.
        dir=${dir%%/CMakeFiles*}
        case $member in
          "" | unity_* ) where=$dir ;;
          *) where=$dir/${member%.o} ;;
        esac
        if [[ $rel == *CMakeFiles/*.dir/* && -z $member ]]; then
          src=${rel#*CMakeFiles/*.dir/}
          case $src in Unity/*) where=$dir ;; *) where=$dir/${src%.o} ;; esac
        fi
        ;;
    esac
    printf '%s\t%s\n' "$where" "$symbol"
  done |
  awk -F'\t' '{ print $1 "\t" $2 }' |
  c++filt |
  sort -u >"$OUT"
