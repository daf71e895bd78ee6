#!/usr/bin/env bash
# Fails when code of a folder includes a header of a folder above it. This is the one place that
# says which folder may use which: FLOORS below, lowest first. A floor is one or more rooms, each a
# folder of the tree; "<" orders the rooms of a floor (a room may use the rooms before it), rooms
# not parted by "<" stand side by side and may use each other. A room may use every room of the
# floors below. Every folder that holds code must be a room, and no library may list CALLS_UP.
# Both kinds of include count, "game/x.h" and <game/x.h>, judged by the file they reach once "." and
# ".." are walked; an include through a macro, one out of the tree and a link among the code are
# refused, since the check cannot tell where they lead. tests/ and bench/ may include anything.
# scripts/check-links.sh reads the same order to check the built libraries' calls.
# Usage: scripts/check-layers.sh [--list | --rooms]
#   --list   prints every upward and refused include and fails on none
#   --rooms  prints "rank floor room" a line, rank counting the room's place from the ground (rooms
#            side by side share one), for scripts/check-links.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Lowest first.
FLOORS=(
  "base"                  # the log, the run's settings and the switches the start-up sets
  # the importer, container readers and the conversions: readers first, then what each
  # conversion reads and writes, then the import that runs them, then the translations
  "assets/containers < assets/files assets/formats < assets/ps1 assets/ps2 assets/bkw_copy < assets/bkw_land
   < assets/bkw_worlds < assets/import < assets/translations"
  "host"                  # the host runtime layer, the file lookup and what is laid over the game's files
  "online"                # the online service client: frames, lines, requests, replies, the park download
  "studio"                # the studio core library: files, resources, text tables, fonts
  "platform"              # window, main loop, renderers, the DirectDraw emulation
  "studio/draw"           # the 2D drawing library and the screen module, on the DirectDraw surfaces
  # the sound and film device; then the 3D engine's rooms, and sound and films beside its scene
  "sound/device < engine/core < engine/models < engine/draw < engine/terrain < engine/scene sound"
  "content"               # the content packs and mods, ride badges, the console characters and their drawing
  # the game: what its rooms share, and the rooms, which call each other
  "game game/shell game/view game/input game/sprites game/media game/world game/people
   game/economy game/rides game/coasters game/interface game/panels game/save
   game/lobby game/online game/postcards game/visits"
  "launcher launcher/ui"  # program entry, start-up, the launcher window, the updater
)

declare -A RANK_OF
rank=0
rooms_out=""
for i in "${!FLOORS[@]}"; do
  rank=$((rank + 1))
  for word in ${FLOORS[$i]}; do
    if [ "$word" = "<" ]; then
      rank=$((rank + 1))
      continue
    fi
    if [ -n "${RANK_OF[$word]:-}" ]; then
      echo "layers: $word stands twice in FLOORS" >&2
      exit 2
    fi
    RANK_OF[$word]=$rank
    rooms_out+="$rank $i $word"$'\n'
  done
done

if [ "${1:-}" = "--rooms" ]; then
  printf '%s' "$rooms_out"
  exit 0
fi

cd "$ROOT"
LIST=0
[ "${1:-}" = "--list" ] && LIST=1
sources() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc' '*.inc'
  else
    find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.inc' \) \
      -not -path './build*' | sed 's|^\./||'
  fi
}
cmake_lists() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -co --exclude-standard -- 'CMakeLists.txt' '*/CMakeLists.txt'
  else
    find . -type f -name CMakeLists.txt -not -path './build*' | sed 's|^\./||'
  fi
}
files=$(sources | grep -v '^tests/\|^bench/\|^build' || true)

status=0
# A folder that holds code and is no room: its includes would go unchecked.
unknown=$(echo "$files" | sed -n 's|/[^/]*$||p' | sort -u | while read -r dir; do
    [ -n "${RANK_OF[$dir]:-}" ] || echo "$dir"
  done)
if [ -n "$unknown" ] && [ "$LIST" = 0 ]; then
  echo "layers: these folders hold code but are no room of FLOORS in scripts/check-layers.sh:"
  echo "$unknown" | sed 's/^/  /'
  status=1
fi

# The top folders of the tree: an include naming one of them is the project's, whether written
# "game/x.h" or <game/x.h>; any other angle-bracket include is a system or outside library's. A
# header's room is its folder, else the nearest room above it. A path is judged once its "." and ".."
# steps are walked, so "base/../game/x.h" is game's; an include whose file only the preprocessor
# knows (#include NAME) or that climbs out of the tree cannot be judged and is refused. Lines out:
# "up FILE HEADER" or "refused FILE:LINE TEXT".
found=$(echo "$files" | xargs grep -HnE '^[[:space:]]*#[[:space:]]*(include|include_next|import)([^[:alnum:]_]|$)' \
  | awk -v rooms="$rooms_out" -v files="$files" '
      BEGIN {
        n = split(rooms, lines, "\n")
        for (i = 1; i <= n; i++) if (split(lines[i], w, " ") == 3) rank[w[3]] = w[1]
        n = split(files, f, "\n")
        for (i = 1; i <= n; i++) {
          known[f[i]] = 1
          if (index(f[i], "/")) { split(f[i], t, "/"); top[t[1]] = 1 }
        }
      }
      # A path with its "." and ".." steps walked; "" when it climbs out of the tree.
      function walked(path,    n, i, part, out, depth, stack) {
        n = split(path, part, "/")
        depth = 0
        for (i = 1; i <= n; i++) {
          if (part[i] == "" || part[i] == ".") continue
          if (part[i] == "..") { if (depth == 0) return ""; depth--; continue }
          stack[++depth] = part[i]
        }
        out = ""
        for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") stack[i]
        return out
      }
      function room(dir) {
        while (dir != "") {
          if (dir in rank) return dir
          if (!sub(/\/[^\/]*$/, "", dir)) return ""
        }
        return ""
      }
      {
        # "FILE:LINE:TEXT"
        colon = index($0, ":"); file = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
        colon = index(rest, ":"); where = file ":" substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
        spoken = text; sub(/^[ \t]*#[ \t]*/, "", spoken); sub(/[ \t]+$/, "", spoken)
        sub(/^[ \t]*#[ \t]*(include_next|include|import)[ \t]*/, "", text)
        if (text ~ /^"[^"]*"/) { header = substr(text, 2); sub(/".*/, "", header) }
        else if (text ~ /^<[^>]*>/) { header = substr(text, 2); sub(/>.*/, "", header) }
        else { print "refused", where, spoken; next }
        # The compiler looks beside the including file first: a header found there, or one written
        # with "./" or "../", is that file of the tree, whatever top folder its words begin with.
        # Any other is looked for from the top of the tree, and system folders after it.
        dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
        beside = walked((dir == "" ? "" : dir "/") header)
        if (beside in known || header ~ /^\.\.?\//) judged = beside
        else judged = walked(header)
        if (judged == "") { print "refused", where, spoken; next }
        if (!index(judged, "/")) next
        split(judged, t, "/"); if (!(t[1] in top)) next
        from = file; sub(/\/[^\/]*$/, "", from)
        to = judged; sub(/\/[^\/]*$/, "", to); to = room(to)
        if ((from in rank) && to != "" && rank[to] + 0 > rank[from] + 0)
          print "up", file, (judged == header ? header : header " (" judged ")")
      }' || true)
up=$(echo "$found" | sed -n 's/^up //p')
refused=$(echo "$found" | sed -n 's/^refused //p')

if [ "$LIST" = 1 ]; then
  [ -z "$up" ] || echo "$up"
  [ -z "$refused" ] || echo "$refused"
  exit 0
fi
if [ -n "$up" ]; then
  echo "layers: these files include a folder above their own (see FLOORS in scripts/check-layers.sh):"
  echo "$up" | sed 's/ / includes /; s/^/  /'
  status=1
fi
if [ -n "$refused" ]; then
  echo "layers: these includes name no file of the tree the check can judge (a macro, or a path out of the tree):"
  echo "$refused" | sed 's/^/  /'
  status=1
fi
# A link among the code would let a file of one folder stand for a file, or a folder, of another.
links=$(find . \( -path ./.git -o -path './build*' -o -path ./tests -o -path ./bench \) -prune -o -type l -print \
  | sed 's|^\./||' || true)
if [ -n "$links" ]; then
  echo "layers: these are links, which the include check cannot place in a folder; copy or move the file:"
  echo "$links" | sed 's/^/  /'
  status=1
fi

# An upward call listed in CMake links whatever the floors say; a higher floor installs a hook instead.
calls_up=$(cmake_lists | xargs -r grep -ln '^[^#]*\bCALLS_UP\b' | grep -v '^tests/\|^bench/' || true)
if [ -n "$calls_up" ]; then
  echo "layers: these libraries still list CALLS_UP (an upward call; a higher floor installs a hook instead):"
  echo "$calls_up" | sed 's/^/  /'
  status=1
fi
[ "$status" = 0 ] && echo "layers: every include runs down or sideways"
exit $status
