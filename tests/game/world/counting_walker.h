// A walker of any walker model that only counts: the turns it was given and the events it received.
// It joins the walker registry as visitors and staff do, so the world's turn loop and the event bus
// reach it; tests may hook its turn (to make things during a turn) and its deliveries.
#pragma once

#include "game/interface/MessageCentre.h"
#include "game/people/peep.h"
#include "game/people/walker_registry.h"

namespace kvl::test {

class CCountingWalker : public CPeep {
 public:
  CCountingWalker(MapId cell, uint8_t model) : CPeep(cell, model) {
    if (mId == 0) return;
    // It hears only what a test subscribes it to (the walker base takes the ride-deleted list).
    CMessageCentre::Get()->UnsubscribeAll(mId);
    PEOPLE_RegisterPeep(this, [](CPeep* p) { static_cast<CCountingWalker*>(p)->Turn(); },
                        PeepHooks{[](CPeep* p, CMsg* m) { static_cast<CCountingWalker*>(p)->Event(m); }, nullptr},
                        WalkerKind::Other);
  }
  void Turn() {
    ++mTurns;
    if (sTurnHook) sTurnHook(this);
  }
  void Event(CMsg* msg) {
    ++mEvents;
    mLastEvent = msg ? static_cast<int32_t>(msg->GetType()) : -1;
    if (sMessageHook) sMessageHook(this, msg);
  }

  uint32_t mTurns = 0;
  uint32_t mEvents = 0;
  int32_t mLastEvent = -1;
  static inline void (*sTurnHook)(CCountingWalker* walker) = nullptr;
  static inline void (*sMessageHook)(CCountingWalker* walker, CMsg* msg) = nullptr;
};

}  // namespace kvl::test
