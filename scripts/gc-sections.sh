#!/usr/bin/env bash
# Lists the functions the program can never call: the program is built in a folder of its own with
# every function in a section of its own and nothing inlined, and the linker is asked to drop each
# section that nothing reaches and to say which it dropped. Prints one function a line, demangled,
# after the source folder (or file) it came from, sorted. Not part of CI: it is a full build of the
# libraries with other flags.
#   scripts/gc-sections.sh [output file]   (without one, the list goes to standard output)
# A library member that nothing pulls into the link is not listed: the linker never loads it, so it
# drops nothing from it (with unity groups a member is a group of files).
# KVL_GC_BUILD_DIR sets the build folder (default build-gc); KVL_GC_UNITY=OFF compiles one object a
# source file, so that each line names its file rather than its folder (slower).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KVL_GC_BUILD_DIR:-$ROOT/build-gc}
UNITY=${KVL_GC_UNITY:-ON}
OUT=${1:-}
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

# The whole program is built first; then it alone is linked once more, so that the log holds its link
# only (build tools such as the manifest generator link with the same flags).
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true
nice ninja -C "$BUILD" -j"${KVL_GC_JOBS:-4}" kvl_launcher >"$BUILD/gc-build.log" 2>&1 || {
  tail -n 40 "$BUILD/gc-build.log" >&2
  exit 1
}
rm -f "$BUILD/kvl_launcher"
log=$BUILD/gc-link.log
ninja -C "$BUILD" kvl_launcher >"$log" 2>&1 || {
  tail -n 40 "$log" >&2
  exit 1
}

# GNU ld:  "removing unused section '.text._Z...' in file 'path/lib.a(member.o)'"
# gold:    "removing unused section from '.text._Z...' in file 'path/lib.a(member.o)'"
# Only code sections name functions; the section's name is the function's after its prefix. The
# standard library's own templates, instanced in the program's files, are left out unless
# KVL_GC_ALL=1: they say nothing of the program's code.
grep -E "removing unused section (from )?'\.text\." "$log" |
  sed -E "s/^.*section (from )?'\.text\.([^']*)' in file '([^']*)'.*$/\2\t\3/" |
  python3 -c '
import os, re, sys
build = os.path.realpath(sys.argv[1])
for line in sys.stdin:
    symbol, path = line.rstrip("\n").split("\t", 1)
    for prefix in ("unlikely.", "hot.", "startup.", "exit."):
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    member = ""
    m = re.match(r"^(.*)\((.*)\)$", path)
    if m:
        path, member = m.group(1), m.group(2)
    full = os.path.realpath(path if os.path.isabs(path) else os.path.join(build, path))
    where = path
    if full.startswith(build + "/"):
        rel = full[len(build) + 1:]
        folder = rel.split("/CMakeFiles/")[0] if "/CMakeFiles/" in rel else os.path.dirname(rel)
        obj = member or (rel.split(".dir/", 1)[1] if ".dir/" in rel else "")
        if obj and not obj.startswith("Unity/") and not obj.startswith("unity_"):
            where = folder + "/" + os.path.basename(obj[:-2] if obj.endswith(".o") else obj)
        else:
            where = folder
    print(where + "\t" + symbol)
' "$BUILD" |
  c++filt |
  python3 -c '
import os, sys
keep_all = os.environ.get("KVL_GC_ALL") == "1"
def scope(name):
    # The function s qualified name: the text before its parameters, template arguments and a
    # decltype return type removed, after the return type.
    depth, out, i = 0, [], 0
    if name.startswith("decltype ("):
        paren, i = 0, len("decltype ")
        while i < len(name):
            paren += {"(": 1, ")": -1}.get(name[i], 0)
            i += 1
            if paren == 0:
                break
    for ch in name[i:]:
        if ch == "<": depth += 1
        elif ch == ">": depth -= 1
        elif ch == "(" and depth == 0: break
        elif depth == 0: out.append(ch)
    return "".join(out).strip().split(" ")[-1]
library = ("std::", "__gnu_cxx::", "__cxxabiv1::")
for line in sys.stdin:
    where, name = line.rstrip("\n").split("\t", 1)
    # Placement new and the threads test come from the standard headers too.
    if not keep_all and (scope(name).startswith(library) or name.startswith(("operator new(unsigned long, void*)",
                                                                            "__gthread_active_p()"))):
        continue
    print(where + "\t" + name)
' |
  sort -u >"$BUILD/gc-dropped.txt"
if [ -n "$OUT" ]; then cp "$BUILD/gc-dropped.txt" "$OUT"; else cat "$BUILD/gc-dropped.txt"; fi
