// The visitor or staff member under the pointer: the sprite drawing picks the sprite nearest the
// pointer's hot point, and the walker whose sprite script shows it, on the pointed cell or around it,
// is the one pointed at.
#include <cstdint>

#include "engine/scene/sprite_manager.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/people/peep.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/world.h"

namespace {

struct Offset {
  int dx, dy;
};
// The pointed cell first, then its eight neighbours row by row.
constexpr Offset kPointedOffsets[9] = {{0, 0},  {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                       {1, 0},  {-1, 1},  {0, 1},  {1, 1}};

}  // namespace

uint16_t LLCC_SystemGetPointedPeepThing() {
  int16_t x = 0, y = 0;
  UI_GetMouseXY(&x, &y);
  // The next drawing picks the sprite under this point (projected screen units, -1 to 1).
  if (gUIUnitWidth > 0) gSpriteHotX = 2.0f / static_cast<float>(gUIUnitWidth) * x - 1.0f;
  if (gUIUnitHeight > 1) gSpriteHotY = static_cast<float>(y) / ((static_cast<float>(gUIUnitHeight) - 1.0f) * 0.5f) - 1.0f;
  if (!gHotSprite) return 0;
  const int32_t script = SCR_WhichScriptHasThisSprite(gHotSprite);
  if (script == 0 || !gWorldMap) return 0;
  const uint16_t pointed = gIntrface.mPointedCell;
  if (pointed == 0) return 0;
  const int cx = (pointed - 1) % 128, cy = (pointed - 1) / 128;
  for (const Offset& o : kPointedOffsets) {
    const CMapCell* cell = gWorldMap->GetMapCell(cx + o.dx, cy + o.dy);
    if (!cell) continue;
    for (CThing* thing = GetThing(cell->GetWho()); thing; thing = GetThing(thing->mMapChild)) {
      if (!CThing::IsWalker(thing->GetModel())) continue;
      if (static_cast<const CPeep*>(thing)->mSpriteScript.mSpriteScript == script) return thing->GetThingId();
    }
  }
  return 0;
}
