#!/usr/bin/env bash
# Fails when code of a folder includes a header of a folder on a higher floor. This is the one place
# that says which folder may use which: each floor may include its own folders and every floor below.
# Sub-folders belong to their top folder's floor (game/world/ to game, studio/draw/ to studio). tests/
# and bench/ may include anything. Usage: scripts/check-layers.sh [--list]  (--list prints every
# upward include, listed or not, and fails on none).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Lowest first.
FLOORS=(
  "base"             # the log, the run's settings and the switches the start-up sets
  "assets"           # the importer, container readers and the conversions
  "host"             # the host runtime layer
  "studio"           # the studio core library and the 2D drawing library
  "platform"         # window, main loop, renderers
  "online"           # the online service client: frames, transports, lines, requests, the reply pump
  "engine sound"     # the 3D engine; sound and films
  "content"          # what is laid over the game's files at play start, and its drawing
  "game"             # the game shell and the game's rooms (the online screens among them)
  "launcher"         # program entry, start-up, the launcher window, the updater
)

# Upward includes that stand today, "file header" a line; each is a call the layering does not
# want. A line here that no longer matches fails too, so the list only shrinks.
ALLOWED_UP=$(cat <<'EOF'
content/ps2_drawing.cpp game/view/camera.h
content/ps2_tracking.cpp game/sprites/screen_sprites.h
content/ps2_tracking.cpp game/sprites/sprite_script.h
engine/sprite_manager.cpp content/Ps2Characters.h
game/panels/options_panel.cpp launcher/game_size.h
host/code_pages.cpp studio/XnIUnicodeToMB.h
host/content_overlays.h content/bkw_content.h
host/dir_listing.cpp content/content_overlay.h
host/dir_listing.cpp content/saffron_rides.h
host/file_handles.cpp platform/handoff.h
host/game_paths.cpp content/content_overlay.h
host/game_paths.cpp content/saffron_rides.h
host/kells_core.cpp online/loom_pump.h
host/kells_core.cpp platform/gamework.h
host/kells_core.cpp platform/window.h
host/msl_glue.cpp studio/XnITable.h
host/msl_glue.cpp studio/XnIUnicodeToMB.h
host/msl_glue.cpp studio/XnTimeStamp.h
host/msl_glue.h studio/XnDynamicStringTemplate.h
host/msl_park_theme_tree.h studio/XnDynamicStringTemplate.h
host/old_text_tables.cpp studio/XnIFont.h
host/old_text_tables.cpp studio/XnIUnicodeToMB.h
host/old_text_tables.h studio/XnITable.h
host/old_text_tables.h studio/XnTextResourceManager.h
host/online_records.h studio/XnDynamicStringTemplate.h
platform/gamework.cpp online/loom_pump.h
studio/draw/QdSurface.h platform/ddraw.h
EOF
)

declare -A FLOOR_OF
for i in "${!FLOORS[@]}"; do
  for folder in ${FLOORS[$i]}; do FLOOR_OF[$folder]=$i; done
done

cd "$ROOT"
LIST=0
[ "${1:-}" = "--list" ] && LIST=1
sources() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc' '*.inc'
  else
    find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.inc' \) | sed 's|^\./||'
  fi
}
found=$(sources | grep -v '^tests/\|^bench/\|^build' \
  | xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  | sed 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1 \2/' \
  | while read -r file header; do
      from=${FLOOR_OF[${file%%/*}]:-}
      to=${FLOOR_OF[${header%%/*}]:-}
      [ -n "$from" ] && [ -n "$to" ] && [ "$to" -gt "$from" ] && echo "$file $header"
    done || true)

if [ "$LIST" = 1 ]; then
  [ -n "$found" ] && echo "$found"
  exit 0
fi
status=0
new=$(comm -23 <(echo "$found" | sed '/^$/d' | sort -u) <(echo "$ALLOWED_UP" | sed '/^$/d' | sort -u))
stale=$(comm -13 <(echo "$found" | sed '/^$/d' | sort -u) <(echo "$ALLOWED_UP" | sed '/^$/d' | sort -u))
if [ -n "$new" ]; then
  echo "layers: these files include a folder on a higher floor (see FLOORS in scripts/check-layers.sh):"
  echo "$new" | sed 's/ / includes /; s/^/  /'
  status=1
fi
if [ -n "$stale" ]; then
  echo "layers: these upward includes are gone; take them off ALLOWED_UP in scripts/check-layers.sh:"
  echo "$stale" | sed 's/^/  /'
  status=1
fi
[ "$status" = 0 ] && echo "layers: every include runs down or sideways"
exit $status
