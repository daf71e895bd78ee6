/*
 * Drives the real calendar and merely counts turns and golden-ticket checks.
 */
#include "game/world/macro_ai_standin.h"

#include "game/save/save_vars.h"
#include "game/world/world.h"

void CMacroAI::Init() {
  *this = CMacroAI();
  mParkTime.Init();
}

void CMacroAI::Update() {
  ++mUpdates;
  mParkTime.Update();
  if (gWorld && gWorld->mGameTick % 100 == 0) ++mGoldenTicketChecks;
}

int CMacroAI::Serialise(void* stream, int direction, int recordVersion, uint32_t) {
  // The first failure ends the chain. mGoldenTicketChecks is not part of the record, so a load
  // leaves it unchanged.
  return mParkTime.Serialise(stream, direction, recordVersion) || MOVEVAR(stream, mArrival.mPeopleLeftToDropOff, "mPeopleLeftToDropOff", direction) ||
                 MOVEVAR(stream, mUpdates, "mUpdates", direction)
             ? 1
             : 0;
}
