// How ride scripts draw and hide the visitors they hold: through the park's walkers.
#include "game/people/peep.h"
#include "game/people/walker_registry.h"
#include "game/rides/rsse.h"

namespace {

void DrawPeep(uint32_t id, float x, float y, float z, int32_t facing, int32_t script) {
  if (CPeep* peep = PEOPLE_PeepOf(static_cast<ThingId>(id))) peep->DrawMySpriteAt(x, y, z, facing & 7, script);
}

void HidePeep(uint32_t id) {
  if (CPeep* peep = PEOPLE_PeepOf(static_cast<ThingId>(id))) peep->HideMySprite();
}

}  // namespace

void (*gRsseDrawPeep)(uint32_t, float, float, float, int32_t, int32_t) = DrawPeep;
void (*gRsseHidePeep)(uint32_t) = HidePeep;
