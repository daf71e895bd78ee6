#!/usr/bin/env bash
# Fails when code of a folder includes a header of a folder on a higher floor. This is the one place
# that says which folder may use which: each floor may include its own folders and every floor below.
# Sub-folders belong to their top folder's floor (game/world/ to game, studio/draw/ to studio) unless FLOORS
# names them as rooms of their own (assets/import, engine/scene). tests/
# and bench/ may include anything. Usage: scripts/check-layers.sh [--list]  (--list prints every
# upward include, listed or not, and fails on none).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Lowest first. A floor lists folders, or rooms of a folder ("assets/import"): a room's files take the
# room's floor, the folder's other files the folder's.
FLOORS=(
  "base"             # the log, the run's settings and the switches the start-up sets
  # the importer, container readers and the conversions, in rooms
  "assets/containers"                       # container readers and the source interfaces
  "assets/files assets/formats"             # the manifest, file helpers, locks; icons, meshes, small formats
  "assets/ps1 assets/ps2 assets/bkw_copy"   # the console conversions; the sibling game's copy and files
  "assets/bkw_land"                         # the sibling game's islands, sea and terrain
  "assets/bkw_worlds"                       # the sibling game's worlds converted whole
  "assets/import"                           # the import and the data folder's state
  "assets/translations"                     # fan translations
  "host"             # the host runtime layer
  "studio"           # the studio core library and the 2D drawing library
  "platform"         # window, main loop, renderers
  # the 3D engine in rooms, and sound and films beside its top room
  "engine/core"                             # maths, transforms, clipping, system records, lights
  "engine/models"                           # V3E2 model records, their loader and checks; models into meshes
  "engine/draw"                             # textures and pictures, the drawing back end
  "engine/terrain"                          # terrain, sky, weather and the scene index over the cells
  "engine/scene sound"                      # the scene, sprites, the frame and start-up; sound and films
  "content"          # what is laid over the game's files at play start, and its drawing
  "game"             # the game shell and the game's rooms
  "online"           # the online lobby and the online service client
  "launcher"         # program entry, start-up, the launcher window, the updater
)

# Upward includes that stand today, "file header" a line; each is a call the layering does not
# want. A line here that no longer matches fails too, so the list only shrinks.
ALLOWED_UP=$(cat <<'EOF'
content/ps2_drawing.cpp game/view/camera.h
content/ps2_tracking.cpp game/sprites/screen_sprites.h
content/ps2_tracking.cpp game/sprites/sprite_script.h
game/economy/advisor_speech.cpp online/lobby_controllers.h
game/input/mouse_modes.cpp online/online_control.h
game/interface/UIInterface.cpp online/chat_panel.h
game/interface/UIInterface.cpp online/postcard_panel.h
game/panels/control_panel.cpp online/postcard_panel.h
game/panels/dialogs.cpp online/lobby.h
game/panels/error_queue.cpp online/loom_pump.h
game/panels/main_menus.cpp online/online_menu.h
game/panels/main_menus.cpp online/lobby.h
game/panels/main_menus.cpp online/online_system.h
game/panels/options_panel.cpp launcher/game_size.h
game/panels/pause_window.cpp online/chat_panel.h
game/panels/pause_window.cpp online/postcard_panel.h
game/panels/player_login_panel.cpp online/lobby.h
game/panels/player_login_panel.cpp online/lobby_advisor.h
game/panels/player_login_panel.cpp online/lobby_controllers.h
game/panels/player_login_panel.cpp online/lobby_screens.h
game/panels/player_login_panel.cpp online/lobby_theme_islands.h
game/panels/ui_main.cpp online/chat_panel.h
game/panels/ui_main.cpp online/postcard_panel.h
game/panels/ui_text.cpp online/lobby.h
game/save/master_save.h online/swear_filter.h
game/save/user_info.h online/outbox.h
game/shell/game_system.cpp online/lobby.h
game/shell/game_system.cpp online/online_control.h
game/shell/game_system.cpp online/online_system.h
game/shell/korvoland.cpp online/chat_panel.h
game/shell/korvoland.cpp online/online_system.h
game/shell/player_settings.cpp online/lobby.h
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
      rest=${file#*/}
      from=${FLOOR_OF[${file%%/*}/${rest%%/*}]:-${FLOOR_OF[${file%%/*}]:-}}
      rest=${header#*/}
      to=${FLOOR_OF[${header%%/*}/${rest%%/*}]:-${FLOOR_OF[${header%%/*}]:-}}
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
