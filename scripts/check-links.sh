#!/usr/bin/env bash
# Fails when a built library calls up: every symbol a project library (build/**/libkvl_*.a) leaves
# undefined, weak references included, must be defined by a library of its own room, of a room beside
# it, or of a lower one, in the order of FLOORS in scripts/check-layers.sh (read from it, never
# copied). The include check reads the text; this one reads the link, so it also sees a file that
# declares a higher floor's function itself, or a call the include check cannot see.
#   A library's room is the folder its archive was built in (build/game/world/ for game/world/).
#   A symbol no project library defines comes from the system or an outside library: no tie.
#   A symbol several libraries define weak (an inline function, a template's instance, a vtable) is
#   fine when any of them is on the caller's floor or below. A strong definition wins over weak ones,
#   so a weak definition that a higher library defines strong (a do-nothing default overridden from
#   above) is an upward call of the library that holds the weak one.
#   The replaceable global operator new and delete are the C++ runtime's, whichever library
#   replaces them for the program: no tie either.
# Usage: scripts/check-links.sh [BUILD_DIR]  (default: KVL_BUILD_DIR, else this user's build, scripts/folders.sh); KVL_LINKS_ALL=1
# lists every symbol of every upward tie rather than the first few of each.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/folders.sh
. "$ROOT/scripts/folders.sh"
BUILD=$(cd "${1:-$(kvl_build_dir)}" && pwd)
SHOW=${KVL_LINKS_ALL:+100000}
SHOW=${SHOW:-5}

rooms=$("$ROOT/scripts/check-layers.sh" --rooms)
# The libraries the build tree's configuration makes (build/library_sources.txt, which CMake writes):
# an archive a removed or renamed library left behind is no longer the program's.
libraries=""
[ -f "$BUILD/library_sources.txt" ] && libraries=" $(cut -f1 "$BUILD/library_sources.txt" | sort -u | tr '\n' ' ')"
mapfile -t archives < <(cd "$BUILD" && find . -name 'libkvl_*.a' -not -path './tests/*' -not -path './bench/*' \
  | sed 's|^\./||' | sort | while read -r archive; do
      name=${archive##*/lib}
      [ -z "$libraries" ] || [[ "$libraries" == *" ${name%.a} "* ]] && echo "$archive"
    done)
if [ "${#archives[@]}" = 0 ]; then
  echo "links: no libkvl_*.a under $BUILD; build first (scripts/setup.sh)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One nm a library, a few at once; each writes its own file so that no two outputs interleave.
for i in "${!archives[@]}"; do
  printf '%s\0%s\0' "$BUILD/${archives[$i]}" "$work/$i.nm"
done | xargs -0 -n 2 -P 4 sh -c 'nm -A -P -g --no-sort "$0" > "$1" 2> "$1.err" || { cat "$1.err" >&2; exit 255; }'

# Lines out: "unknown <archive>" or "up <from archive> <to archive> <symbol>".
for i in "${!archives[@]}"; do echo "archive $i ${archives[$i]}"; done > "$work/list"
cat "$work"/*.nm | awk -v rooms="$rooms" -v list="$work/list" -v build="$BUILD/" '
  BEGIN {
    n = split(rooms, lines, "\n")
    for (i = 1; i <= n; i++) if (split(lines[i], w, " ") == 3) rank[w[3]] = w[1] + 0
    while ((getline line < list) > 0) {
      split(line, w, " "); path = w[3]
      dir = path; sub(/\/[^\/]*$/, "", dir); if (dir == path) dir = "."
      if (dir in rank) own[path] = rank[dir]
      else { print "unknown", path; bad[path] = 1 }
    }
  }
  {
    # "<BUILD>/host/libkvl_host.a[member.o]: symbol type value size"
    split($1, p, "["); path = substr(p[1], length(build) + 1)
    if (path in bad) next   # reported above; its symbols place no one
    sym = $2; type = $3
    # A weak reference ("w", "v") is a call all the same: the link fills it when any library defines it.
    if (type ~ /^[Uwv]$/) { used[path, sym] = 1; next }
    if (type ~ /^[WV]$/) {
      weak[path, sym] = 1
      if (!(sym in lowest_weak) || own[path] < lowest_weak[sym]) { lowest_weak[sym] = own[path]; lowest_weak_in[sym] = path }
      next
    }
    if (type !~ /^[TDBRGSCiu]$/) next   # local symbols, debug notes
    if (!(sym in lowest) || own[path] < lowest[sym]) { lowest[sym] = own[path]; lowest_in[sym] = path }
  }
  END {
    # A strong definition wins the link over every weak one: a symbol with one resolves there, and only
    # a symbol defined weak everywhere (an inline function, an instance of a template) resolves to its
    # lowest weak definition.
    for (sym in lowest_weak)
      if (!(sym in lowest)) { lowest[sym] = lowest_weak[sym]; lowest_in[sym] = lowest_weak_in[sym] }
    for (k in used) {
      split(k, w, SUBSEP); path = w[1]; sym = w[2]
      if (!(sym in lowest)) continue
      if (sym ~ /^_Z(nw|na|dl|da)/) continue
      if (lowest[sym] > own[path]) print "up", path, lowest_in[sym], sym
    }
    # A weak definition that a higher library overrides: the library that holds it runs the higher
    # one in its place, an upward call however it is called.
    for (k in weak) {
      split(k, w, SUBSEP); path = w[1]; sym = w[2]
      if (sym ~ /^_Z(nw|na|dl|da)/) continue
      if ((sym in lowest) && lowest[sym] > own[path]) print "up", path, lowest_in[sym], sym
    }
  }' > "$work/found"

status=0
if grep -q '^unknown ' "$work/found"; then
  echo "links: these libraries were built in a folder that is no room of FLOORS in scripts/check-layers.sh:"
  sed -n 's/^unknown /  /p' "$work/found"
  status=1
fi
if grep -q '^up ' "$work/found"; then
  echo "links: these libraries call a library above their own (see FLOORS in scripts/check-layers.sh):"
  # Each tie once, with its count and its first symbols, readable.
  grep '^up ' "$work/found" | sort -k2,2 -k3,3 -k4,4 | awk -v show="$SHOW" '
    { key = $2 " -> " $3
      if (key != last) { if (last != "") flush(); last = key; count = 0; names = "" }
      if (count < show) names = names "\n    " $4
      count++ }
    function flush() { printf "  %s: %d symbol%s%s\n", last, count, count == 1 ? "" : "s", names }
    END { if (last != "") flush() }' | c++filt
  status=1
fi
[ "$status" = 0 ] && echo "links: every library calls down or sideways (${#archives[@]} libraries)"
exit $status
