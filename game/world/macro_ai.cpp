#include "game/world/macro_ai.h"

#include "game/economy/golden_tickets.h"
#include "game/people/people_standin.h"
#include "game/world/world.h"

void CMacroAI::Init() {
  *this = CMacroAI();
  mArrival.Init();
  CStaffDB_Init();
  mParkTime.Init();
}

void CMacroAI::Update() {
  mArrival.Update();
  CStaffDB_Update();
  mParkTime.Update();
  if (gWorld && gWorld->mGameTick % 100 == 0) GoldenTicketControl().CheckForTickets();
}

int CMacroAI::Serialise(void* stream, int saving, int detail, uint32_t version) {
  if (CStaffDB_Serialise(stream, saving, detail, version)) return 1;
  if (mParkTime.Serialise(stream, saving, detail)) return 1;
  return mArrival.Serialise(stream, saving, detail, version);
}
