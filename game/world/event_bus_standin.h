// Until the interface toolkit's event bus lands: game events posted to subscribed things, and the
// record of every event posted (tests read it).
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"

class CMsg {
 public:
  explicit CMsg(int type) : mType(type) {}
  int GetType() const { return mType; }
  int mType;
};

class CMsgDeath : public CMsg {
 public:
  explicit CMsgDeath(ThingId id) : CMsg(27), mThingId(id) {}
  ThingId mThingId;
};

class CMsgEvent : public CMsg {
 public:
  explicit CMsgEvent(int eventType) : CMsg(19), mEventType(eventType) {}
  int mEventType;
};

// Tag messages: a negative display time takes the tag table's.
class CMsgTag : public CMsg {
 public:
  CMsgTag(int tagId, ThingId thingId, int32_t displayTime, int32_t number)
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

// Progress toward a challenge: its kind, the amount, the ride type and the thing concerned.
class CMsgAddToChallenge : public CMsg {
 public:
  CMsgAddToChallenge(int32_t kind, int32_t amount, ObjectId type, ThingId thing)
      : CMsg(26), mKind(kind), mAmount(amount), mObjectType(type), mThingId(thing) {}
  int32_t mKind;
  int32_t mAmount;
  ObjectId mObjectType;
  ThingId mThingId;
};

// A research project completed: the ride type and its research category (0 ride ... 4 upgrade).
class CMsgResearchCompleted : public CMsg {
 public:
  CMsgResearchCompleted(ObjectId type, int32_t category) : CMsg(17), mObjectType(type), mCategory(category) {}
  ObjectId mObjectType;
  int32_t mCategory;
};

// Staff news: the staff type and the situation (0 unhappy, 1 very unhappy, 2 striking, 3 happier,
// 4 strike ended badly).
class CMsgStaffInfo : public CMsg {
 public:
  CMsgStaffInfo(int32_t staffType, int32_t situation) : CMsg(23), mStaffType(staffType), mSituation(situation) {}
  int32_t mStaffType;
  int32_t mSituation;
};

// A request for the advisor to speak; score -1 lets its scorer score it.
struct CAdvisorRequest {
  int32_t mMessage = 352;
  ThingId mThingId = 0;
  int32_t mSecondary = 0;
  int32_t mResponse = -1;
  bool mOverrideOnlyOnce = false;
  int32_t mScore = -1;
};
class CMsgAdvisor : public CMsg {
 public:
  explicit CMsgAdvisor(const CAdvisorRequest& request) : CMsg(5), mRequest(request) {}
  CAdvisorRequest mRequest;
};

// Calendar, ride and cheat messages: the type number says it all, a ride message names the ride.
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
// Types 6 new ride, 7 broken down, 8 condemned, 9 wants upgrade, 10 deleted, 20 blocked exit.
class CMsgRide : public CMsg {
 public:
  CMsgRide(int type, ThingId id) : CMsg(type), mThingId(id) {}
  ThingId mThingId;
};

// A visitor arrived (28); an idle visitor played a prank (14), with its id mod 3.
class CMsgPeepArrived : public CMsg {
 public:
  explicit CMsgPeepArrived(ThingId id) : CMsg(28), mThingId(id) {}
  ThingId mThingId;
};
class CMsgPersonIdle : public CMsg {
 public:
  CMsgPersonIdle(ThingId id, int32_t kind) : CMsg(14), mThingId(id), mKind(kind) {}
  ThingId mThingId;
  int32_t mKind;
};

class CMessageCentre {
 public:
  // The bus, made on first use.
  static CMessageCentre* Get();
  static void Destroy();
  void PostMessage(CMsg* msg);
  void Subscribe(ThingId id, int type);
  void UnsubscribeAll(ThingId id);
  bool IsSubscribed(ThingId id, int type) const;

  struct Posted {
    int type;
    int value;  // the event type, the tag id or the dead thing's id
  };
  std::vector<Posted> posted;
  std::vector<std::pair<ThingId, int>> subscriptions;
};
