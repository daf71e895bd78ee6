// A walker's thoughts: the last one asked for, the bubble over its head (a short-lived sprite
// script) and a ring of its 32 latest events for the debug report.
#pragma once

#include <cstdint>
#include <string>

#include "game/world/thing.h"

class CThoughts {
 public:
  using ThoughtType = int32_t;
  using EventType = uint16_t;
  struct EventHistType {
    EventType event;
    ThingId thing;
  };
  static constexpr int kHistory = 32;
  static constexpr int kThoughts = 23;
  struct ThoughtRow {
    int32_t script;  // bubble script, -1 none
    uint32_t delay;  // in units of 20 turns
  };
  static const ThoughtRow kThoughtTable[kThoughts];

  void ShowThoughtBubble(ThoughtType thought, int force);
  void ProcessThoughtBubbles();
  void RemoveThoughtBubble();
  void RecordEvent(EventType event, ThingId thing);
  const EventHistType& GetRecentEvent(uint32_t n) const { return mEventHistory[(mActionHistIndex - n) % kHistory]; }
  void FinalDestroy() { RemoveThoughtBubble(); }
  // The debug report's lines, oldest first, framed by the dashed lines.
  std::string Report() const;
  int Serialise(void* stream, int saving, int kind, int version);

  ThoughtType mLastThought = 0;
  EventHistType mEventHistory[kHistory]{};
  int32_t mThoughtScript = 0;
  uint32_t mActionHistIndex = 0;
  uint32_t mTimeBubbleShown = 0;
};

// The script code address of thought-bubble script n.
uint32_t ThoughtBubbleCode(int32_t n);

// How many thought bubbles came up over walkers' heads; the level's exit tells it and sets it back
// to 0.
extern uint32_t gThoughtBubblesShown;
