// The game's event bus: things post typed messages (CMsg) and the bus hands each one at once to every
// thing subscribed to its type, in ascending thing-id order. The subscriptions are saved with a park.
#pragma once

#include <cstdint>
#include <vector>

#include "game/economy/advisor_request.h"
#include "game/world/thing.h"

class CMsg {
 public:
  explicit CMsg(int type) : mType(type) {}
  virtual ~CMsg() = default;
  // 1 to 28.
  virtual int GetType() const { return mType; }
  int mType;
};

class CMsgDeath : public CMsg {
 public:
  explicit CMsgDeath(ThingId id) : CMsg(27), mThingId(id) {}
  ThingId mThingId;
};

// Event codes: 0 new level, 2 long overdrawn, 3 park opened, 4 park closed, 5 and 6 research lab
// active and inactive, 8 postcard in the outbox, 10 a first easy game.
class CMsgEvent : public CMsg {
 public:
  explicit CMsgEvent(int eventType) : CMsg(19), mEventType(eventType) {}
  int mEventType;
};

// A tag the advisor asks for; a negative display time takes the tag table's.
class CMsgTagObj : public CMsg {
 public:
  CMsgTagObj(int tagId, ThingId thingId, int32_t displayTime, int32_t number)
      : CMsg(24), mTagId(tagId), mThingId(thingId), mDisplayTime(displayTime), mNumber(number) {}
  int mTagId;
  ThingId mThingId;
  int32_t mDisplayTime;
  int32_t mNumber;
};

// A challenge's offer, progress or verdict: its text row, the advisor's message (352 none), the offer
// flag, and the numbers prize, time allowed, target, days left and current value.
class CMsgChallenge : public CMsg {
 public:
  CMsgChallenge(int tagId, const int32_t numbers[5], ObjectId ride1, ObjectId ride2, int32_t staffType,
                int32_t advisorMessage = 352, bool offer = false)
      : CMsg(25), mTagId(tagId), mRide1(ride1), mRide2(ride2), mStaffType(staffType),
        mAdvisorMessage(advisorMessage), mOffer(offer) {
    for (int i = 0; i < 5; ++i) mNumbers[i] = numbers[i];
  }
  enum { PRIZE, TIME, TARGET, DAYS_LEFT, CURRENT };
  int mTagId;
  int32_t mNumbers[5];
  ObjectId mRide1;
  ObjectId mRide2;
  int32_t mStaffType;
  int32_t mAdvisorMessage;
  bool mOffer;
};

// A request for the advisor to speak, offered as it is when valid.
class CMsgAdvisor : public CMsg {
 public:
  explicit CMsgAdvisor(const CAdvisorRequest& request) : CMsg(5), mRequest(request) {}
  CAdvisorRequest mRequest;
};

class CMsgEndOfDay : public CMsg {
 public:
  CMsgEndOfDay() : CMsg(11) {}
};
class CMsgEndOfMonth : public CMsg {
 public:
  CMsgEndOfMonth() : CMsg(12) {}
};
class CMsgEndOfYear : public CMsg {
 public:
  CMsgEndOfYear() : CMsg(13) {}
};
class CMsgCheatMode : public CMsg {
 public:
  explicit CMsgCheatMode(bool on) : CMsg(21), mOn(on) {}
  bool mOn;
};

// The attraction messages: 6 new ride, 7 broken down, 8 condemned, 9 wants an upgrade, 10 deleted,
// 20 blocked exit; each names the attraction.
class CMsgRide : public CMsg {
 public:
  CMsgRide(int type, ThingId id) : CMsg(type), mThingId(id) {}
  ThingId mThingId;
};
class CMsgNewRide : public CMsgRide {
 public:
  explicit CMsgNewRide(ThingId id) : CMsgRide(6, id) {}
};
class CMsgRideBrokenDown : public CMsgRide {
 public:
  explicit CMsgRideBrokenDown(ThingId id) : CMsgRide(7, id) {}
};
class CMsgRideCondemned : public CMsgRide {
 public:
  explicit CMsgRideCondemned(ThingId id) : CMsgRide(8, id) {}
};
class CMsgRideWantsUpgrade : public CMsgRide {
 public:
  explicit CMsgRideWantsUpgrade(ThingId id) : CMsgRide(9, id) {}
};
class CMsgRideDeleted : public CMsgRide {
 public:
  explicit CMsgRideDeleted(ThingId id) : CMsgRide(10, id) {}
};
class CMsgBlockedExit : public CMsgRide {
 public:
  explicit CMsgBlockedExit(ThingId id) : CMsgRide(20, id) {}
};

class CMsgPeepArrived : public CMsg {
 public:
  explicit CMsgPeepArrived(ThingId id) : CMsg(28), mThingId(id) {}
  ThingId mThingId;
};
// An idle visitor played a prank of a kind.
class CMsgPersonIdle : public CMsg {
 public:
  CMsgPersonIdle(ThingId id, int32_t kind) : CMsg(14), mThingId(id), mKind(kind) {}
  ThingId mThingId;
  int32_t mKind;
};
// A staff member reached the staff room (flag 1) or stopped resting there (0).
class CMsgStaffRoomEvent : public CMsg {
 public:
  CMsgStaffRoomEvent(ThingId id, int32_t flag) : CMsg(15), mThingId(id), mFlag(flag) {}
  ThingId mThingId;
  int32_t mFlag;
};
class CMsgResearchCompleted : public CMsg {
 public:
  CMsgResearchCompleted(ObjectId object, int32_t category) : CMsg(17), mObjectId(object), mCategory(category) {}
  ObjectId mObjectId;
  int32_t mCategory;
};
class CMsgResearchCategoryUpdated : public CMsg {
 public:
  explicit CMsgResearchCategoryUpdated(int32_t category) : CMsg(18), mCategory(category) {}
  int32_t mCategory;
};
class CMsgStaffInfo : public CMsg {
 public:
  CMsgStaffInfo(int32_t staffType, int32_t situation) : CMsg(23), mStaffType(staffType), mSituation(situation) {}
  int32_t mStaffType;
  int32_t mSituation;
};
class CMsgAddToChallenge : public CMsg {
 public:
  CMsgAddToChallenge(int32_t kind, int32_t amount, ObjectId object, ThingId thing)
      : CMsg(26), mKind(kind), mAmount(amount), mObjectId(object), mThingId(thing) {}
  int32_t mKind;
  int32_t mAmount;
  ObjectId mObjectId;
  ThingId mThingId;
};

inline constexpr int kMessageTypes = 29;

// The message types each thing model subscribes to, ended by -1.
extern const int8_t kTypes[20][9];

// One subscription list: the ids of one message type, each once, ascending.
class CSubscriptionHeader {
 public:
  bool Add(ThingId id);
  bool Remove(ThingId id);
  bool Contains(ThingId id) const;
  // The first id above `after` as the list stands now, 0 for none.
  ThingId Next(ThingId after) const;
  uint32_t Count() const { return static_cast<uint32_t>(mIds.size()); }
  void Clear() { mIds.clear(); }
  // 0, or -1 when a value did not move.
  int Save(void* stream) const;
  int Load(void* stream);
  std::vector<ThingId> mIds;
};

class CMessageCentre {
 public:
  // The one bus, made on first use.
  static CMessageCentre* Get();
  // Drops the bus (a new game or a test starts afresh).
  static void Destroy();

  // False for a type above 28 or an id already in the list.
  bool Subscribe(ThingId id, int type);
  bool Subscribe(const CThing* thing, int type) { return thing && Subscribe(thing->GetThingId(), type); }
  // The number of lists the id stood in.
  int UnsubscribeAll(ThingId id);
  bool IsSubscribed(ThingId id, int type) const;
  bool PostMessage(CMsg* msg);

  // The module of a saved game: 0, or -1.
  int Save(void* stream) const;
  int Load(void* stream);

  CSubscriptionHeader mLists[kMessageTypes];

  // The latest posts, for tests and debugging: the type and its main value (the event code, tag
  // id, thing id or flag). Old entries are dropped as it grows.
  struct Posted {
    int type;
    int value;
  };
  std::vector<Posted> posted;
};

extern CMessageCentre* gMessageCentre;

// Rebuilds the subscriptions of every live thing from kTypes (parks of the early format).
void PortSubscribeLoadedThings(CMessageCentre* centre);
