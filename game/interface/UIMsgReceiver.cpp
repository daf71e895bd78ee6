/*
 * Listens for game messages as a thing in the world and turns them into calls on gUIInterface. The
 * constructor subscribes the thing's id to a list of message types, and ReceiveMessage has one
 * case for each of them. The two lists have to be kept in step.
 */
#include "game/interface/UIMsgReceiver.h"

#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"

CUIMsgReceiver::CUIMsgReceiver() : CThing(MapId{1}, MODEL_UIMSGRECEIVER) {
  // Subscriptions are made by id, so a thing that got no id, which shows as 0, has nothing to
  // subscribe with.
  if (mId == 0) return;
  for (int type : {18, 10, 7, 8, 27, 15, 19, 28}) CMessageCentre::Get()->Subscribe(mId, type);
}

void CUIMsgReceiver::ReceiveMessage(CMsg* msg) {
  // The type number decides which message class the pointer is cast to. The casts are unchecked,
  // so a number paired with the wrong class would read foreign memory.
  switch (msg->GetType()) {
    case 7: gUIInterface.RideBrokenDown(static_cast<CMsgRide*>(msg)->mThingId); break;
    case 8: gUIInterface.RideCondemned(static_cast<CMsgRide*>(msg)->mThingId); break;
    case 10: gUIInterface.RideDeleted(static_cast<CMsgRide*>(msg)->mThingId); break;
    case 15: {
      auto* event = static_cast<CMsgStaffRoomEvent*>(msg);
      gUIInterface.StaffRoomEvent(event->mThingId, event->mFlag);
      break;
    }
    case 18: gUIInterface.ResearchCategoryComplete(static_cast<CMsgResearchCategoryUpdated*>(msg)->mCategory); break;
    case 19: {
      // Only codes 5 and 6 of this message matter here; others pass without effect.
      const int code = static_cast<CMsgEvent*>(msg)->mEventType;
      if (code == 5) gUIInterface.EnableResearchButton(true);
      if (code == 6) gUIInterface.EnableResearchButton(false);
      break;
    }
    case 27: gUIInterface.ThingDeath(static_cast<CMsgDeath*>(msg)->mThingId); break;
    case 28: gUIInterface.KidArrived(static_cast<CMsgPeepArrived*>(msg)->mThingId); break;
    default: break;
  }
}

int CUIMsgReceiver::Serialise(void* stream, int saving, int recordVersion, int worldVersion) {
  // Any nonzero result of the base class is reduced to 1.
  return CThing::Serialise(stream, saving, recordVersion, worldVersion) != 0 ? 1 : 0;
}
