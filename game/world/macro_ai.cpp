/*
 * Passes each call on to the arrivals, staff pool and calendar objects, which keep their own state
 * between turns.
 */
#include "game/world/macro_ai.h"

#include "game/economy/golden_tickets.h"
#include "game/world/world.h"

void CMacroAI::Init() {
  *this = CMacroAI();
  mArrival.Init();
  mStaffDB.Init();
  mParkTime.Init();
}

void CMacroAI::Update() {
  mArrival.Update();
  mStaffDB.Update();
  mParkTime.Update();
  if (gWorld && gWorld->mGameTick % 100 == 0) GoldenTicketControl().CheckForTickets();
}

int CMacroAI::Serialise(void* stream, int saving, int detail, uint32_t version) {
  // The order of these calls is the record's layout, so saving and loading share it.
  if (mStaffDB.Serialise(stream, saving, detail, version)) return 1;
  if (mParkTime.Serialise(stream, saving, detail)) return 1;
  return mArrival.Serialise(stream, saving, detail, version);
}
