/*
 * Delivers game messages to the things subscribed to their type and records every post.
 * PostMessage reduces a message to one number for the record, then hands the message itself to
 * those subscribers that GetThing still finds. Get makes the single centre that holds both the
 * record and the subscriptions, and Destroy drops them with it.
 */
#include "game/world/event_bus_standin.h"

#include <algorithm>

namespace {
CMessageCentre* gCentre = nullptr;
}

CMessageCentre* CMessageCentre::Get() {
  if (!gCentre) gCentre = new CMessageCentre;
  return gCentre;
}

void CMessageCentre::Destroy() {
  delete gCentre;
  gCentre = nullptr;
}

void CMessageCentre::PostMessage(CMsg* msg) {
  // Types without a case are recorded with 0. Each cast relies on the type number matching the
  // class the message was built as.
  int value = 0;
  switch (msg->GetType()) {
    case 19: value = static_cast<CMsgEvent*>(msg)->mEventType; break;
    case 24: value = static_cast<CMsgTag*>(msg)->mTagId; break;
    case 25: value = static_cast<CMsgChallenge*>(msg)->mTagId; break;
    case 5: value = static_cast<CMsgAdvisor*>(msg)->mRequest.mMessage; break;
    case 26: value = static_cast<CMsgAddToChallenge*>(msg)->mKind; break;
    case 27: value = static_cast<CMsgDeath*>(msg)->mThingId; break;
    case 6: case 7: case 8: case 9: case 10: case 20: value = static_cast<CMsgRide*>(msg)->mThingId; break;
    case 21: value = static_cast<CMsgCheatMode*>(msg)->mOn; break;
    default: break;
  }
  posted.push_back(Posted{msg->GetType(), value});
  // A copy in thing-id order: delivery goes by id, and a receiver may subscribe or unsubscribe
  // while it is told.
  std::vector<std::pair<ThingId, int>> now = subscriptions;
  std::stable_sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, type] : now)
    if (type == msg->GetType())
      if (CThing* thing = GetThing(id)) thing->ReceiveMessage(msg);
}

void CMessageCentre::Subscribe(ThingId id, int type) {
  // A repeated pair would have the thing told twice of one post.
  if (id == 0 || IsSubscribed(id, type)) return;
  subscriptions.emplace_back(id, type);
}

void CMessageCentre::UnsubscribeAll(ThingId id) {
  std::erase_if(subscriptions, [id](const auto& s) { return s.first == id; });
}

bool CMessageCentre::IsSubscribed(ThingId id, int type) const {
  return std::find(subscriptions.begin(), subscriptions.end(), std::make_pair(id, type)) != subscriptions.end();
}
