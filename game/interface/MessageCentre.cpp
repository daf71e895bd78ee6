#include "game/interface/MessageCentre.h"

#include <algorithm>
#include <cstdio>

#include "game/save/save_load.h"
#include "game/save/save_vars.h"
#include "studio/QdFile.h"

CMessageCentre* gMessageCentre = nullptr;

const int8_t kTypes[20][9] = {
    {-1},                            // 0 none
    {10, -1},                        // 1 visitor
    {-1},                            // 2 deleted
    {11, -1},                        // 3 ride or shop object
    {10, 12, -1},                    // 4 mechanic
    {10, 12, -1},                    // 5 handyman
    {10, 12, -1},                    // 6 entertainer
    {10, 12, 27, -1},                // 7 guard
    {10, 12, -1},                    // 8 researcher
    {12, 14, -1},                    // 9 staff headquarters
    {7, -1},                         // 10 mechanics headquarters
    {5, 17, 19, 23, 14, 8, 25, -1},  // 11 advisor
    {7, 12, 20, 24, 25, 19, -1},     // 12 tag system
    {12, 17, 19, -1},                // 13 park analyser
    {17, -1},                        // 14 research lab
    {1, 2, -1},                      // 15 weather
    {12, 19, 13, -1},                // 16 bank account
    {18, 10, 7, 8, 27, 15, 19, 28, -1},  // 17 interface message receiver
    {-1},                            // 18 online visitor
    {26, 11, 17, -1},                // 19 challenge office
};

namespace {

constexpr size_t kPostedKept = 1024;

int MainValue(const CMsg* msg) {
  switch (msg->GetType()) {
    case 19: return static_cast<const CMsgEvent*>(msg)->mEventType;
    case 24: return static_cast<const CMsgTagObj*>(msg)->mTagId;
    case 25: return static_cast<const CMsgChallenge*>(msg)->mTagId;
    case 5: return static_cast<const CMsgAdvisor*>(msg)->mRequest.mMessage;
    case 26: return static_cast<const CMsgAddToChallenge*>(msg)->mKind;
    case 27: return static_cast<const CMsgDeath*>(msg)->mThingId;
    case 28: return static_cast<const CMsgPeepArrived*>(msg)->mThingId;
    case 6: case 7: case 8: case 9: case 10: case 20: return static_cast<const CMsgRide*>(msg)->mThingId;
    case 15: return static_cast<const CMsgStaffRoomEvent*>(msg)->mThingId;
    case 18: return static_cast<const CMsgResearchCategoryUpdated*>(msg)->mCategory;
    case 21: return static_cast<const CMsgCheatMode*>(msg)->mOn;
    default: return 0;
  }
}

bool WriteBytes(void* stream, const void* bytes, uint32_t size) {
  return serialise::SaveBytes(stream, bytes, size, "", 1) == 0;
}
bool ReadBytes(void* stream, void* bytes, uint32_t size) { return serialise::LoadBytes(stream, bytes, size, "", 1) == 0; }

}  // namespace

// ---- One list ----

bool CSubscriptionHeader::Add(ThingId id) {
  auto at = std::lower_bound(mIds.begin(), mIds.end(), id);
  if (at != mIds.end() && *at == id) return false;
  mIds.insert(at, id);
  return true;
}

bool CSubscriptionHeader::Remove(ThingId id) {
  auto at = std::lower_bound(mIds.begin(), mIds.end(), id);
  if (at == mIds.end() || *at != id) return false;
  mIds.erase(at);
  return true;
}

bool CSubscriptionHeader::Contains(ThingId id) const { return std::binary_search(mIds.begin(), mIds.end(), id); }

ThingId CSubscriptionHeader::Next(ThingId after) const {
  auto at = std::upper_bound(mIds.begin(), mIds.end(), after);
  return at == mIds.end() ? 0 : *at;
}

int CSubscriptionHeader::Save(void* stream) const {
  const uint32_t count = Count();
  if (!WriteBytes(stream, &count, 4)) return -1;
  for (ThingId id : mIds)
    if (!WriteBytes(stream, &id, 2)) return -1;  // "Warning! Something went wrong while saving the message subscriptions!"
  return 0;
}

int CSubscriptionHeader::Load(void* stream) {
  uint32_t count = 0;
  if (!ReadBytes(stream, &count, 4)) return -1;
  // Saved games come from anywhere: a count the stream cannot hold is refused before reading.
  const int32_t size = QdFile_GetSize(stream), position = QdFile_GetPosition(stream);
  if (size < 0 || position < 0 || position > size || count > static_cast<uint32_t>(size - position) / 2) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    ThingId id = 0;
    if (!ReadBytes(stream, &id, 2)) return -1;  // "Warning! Something went wrong while loading the message subscriptions!"
    if (id == 0 || id >= kThingArraySize) return -1;
    if (!Add(id)) return -1;
  }
  return 0;
}

// ---- The bus ----

CMessageCentre* CMessageCentre::Get() {
  if (!gMessageCentre) gMessageCentre = new CMessageCentre;
  return gMessageCentre;
}

void CMessageCentre::Destroy() {
  delete gMessageCentre;
  gMessageCentre = nullptr;
}

bool CMessageCentre::Subscribe(ThingId id, int type) {
  if (type < 0 || type >= kMessageTypes || id == 0) return false;
  return mLists[type].Add(id);
}

int CMessageCentre::UnsubscribeAll(ThingId id) {
  int count = 0;
  for (CSubscriptionHeader& list : mLists) count += list.Remove(id) ? 1 : 0;
  return count;
}

bool CMessageCentre::IsSubscribed(ThingId id, int type) const {
  return type >= 0 && type < kMessageTypes && mLists[type].Contains(id);
}

bool CMessageCentre::PostMessage(CMsg* msg) {
  const int type = msg->GetType();
  if (posted.size() >= kPostedKept) posted.erase(posted.begin(), posted.begin() + kPostedKept / 2);
  posted.push_back(Posted{type, MainValue(msg)});
  if (type < 0 || type >= kMessageTypes) return true;
  // The dying thing leaves every list first: it hears nothing more, not even its own death.
  if (type == 27) UnsubscribeAll(static_cast<CMsgDeath*>(msg)->mThingId);
  // The walk goes on from the id just told to the next larger one in the list as it stands then, so
  // receivers may subscribe and unsubscribe (themselves included) while they are told.
  const CSubscriptionHeader& list = mLists[type];
  for (ThingId id = list.Next(0); id != 0; id = list.Next(id)) {
    CThing* thing = GetThing(id);
    if (!thing) continue;  // an empty slot (a loaded id whose thing is gone)
    thing->ReceiveMessage(msg);
  }
  return true;
}

int CMessageCentre::Save(void* stream) const {
  const uint32_t types = kMessageTypes;
  if (!WriteBytes(stream, &types, 4)) return -1;
  for (const CSubscriptionHeader& list : mLists)
    if (list.Save(stream) != 0) return -1;
  return 0;
}

int CMessageCentre::Load(void* stream) {
  for (CSubscriptionHeader& list : mLists) list.Clear();
  uint32_t types = 0;
  if (!ReadBytes(stream, &types, 4)) return -1;
  if (gPortEarlySave) {
    uint32_t recorded[kMessageTypes] = {};
    for (uint32_t& count : recorded)
      if (!ReadBytes(stream, &count, 4)) return -1;
    PortSubscribeLoadedThings(this);
    for (int type = 0; type < kMessageTypes; ++type) {
      if (recorded[type] == 0) {
        mLists[type].Clear();
      } else if (mLists[type].Count() != recorded[type]) {
        std::fprintf(stderr, "port: message type %d has %u subscriptions, the early park recorded %u\n", type,
                     mLists[type].Count(), recorded[type]);
      }
    }
    return 0;
  }
  for (CSubscriptionHeader& list : mLists)
    if (list.Load(stream) != 0) return -1;
  // Ids whose thing did not come back with the park are dropped.
  for (CSubscriptionHeader& list : mLists)
    std::erase_if(list.mIds, [](ThingId id) {
      const CThing* thing = GetThing(id);
      return !thing || thing->IsDead();
    });
  return 0;
}

void PortSubscribeLoadedThings(CMessageCentre* centre) {
  for (CThingArrayEntry* entry = gUsedThingHead; entry; entry = entry->nextUsed) {
    const CThing* thing = entry->thing;
    if (!thing || thing->IsDead() || thing->GetModel() > CThing::MODEL_LAST) continue;
    for (int8_t type : kTypes[thing->GetModel()]) {
      if (type < 0) break;
      centre->Subscribe(thing->GetThingId(), type);  // above 28 is refused there
    }
  }
}
