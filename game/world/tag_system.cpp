#include "game/world/tag_system.h"

#include "game/world/event_bus_standin.h"

CTagSystem::CTagSystem() : CThing(1, MODEL_TAGSYSTEM) { Init(); }

void CTagSystem::Init() {
  if (mId == 0) return;
  for (int type : {7, 12, 20, 24, 25, 19}) CMessageCentre::Get()->Subscribe(mId, type);
}

void CTagSystem::ReceiveMessage(CMsg*) {}

int CTagSystem::FormatTagText(const TagTableElement*, ThingId, int32_t, const CMsgChallenge*) { return 0; }

const TagTableElement* CTagTable::GetElement(int) { return nullptr; }
