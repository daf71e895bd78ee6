// One piece of advice offered to the advisor: the message, what it is about, which response to say
// and how urgent it is. Carried by the event bus too, so it stands apart from the advisor itself.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

// Advisor messages are 0 to 350; 351 and 352 are none (352 what lookups answer for "nothing").
using AdvisorMessage = int32_t;
// Spoken lines 0 to 612; 614 is none.
using AdvisorResponse = int32_t;
inline constexpr AdvisorMessage kAdvisorMessages = 351;
inline constexpr AdvisorMessage kNoAdvisorMessage = 352;
inline constexpr AdvisorResponse kNoAdvisorResponse = 614;

class CAdvisorRequest {
 public:
  // An empty, invalid slot.
  CAdvisorRequest() = default;
  // A negative score is replaced by the message's score now (not overridden); any other is kept
  // and marks the score as the caller's.
  CAdvisorRequest(AdvisorMessage message, ThingId thing = 0, uint32_t secondary = 0, int32_t response = -1,
                  bool overrideOnlyOnce = false, int32_t score = -1);
  CAdvisorRequest(const CAdvisorRequest&) = default;
  CAdvisorRequest& operator=(const CAdvisorRequest&) = default;

  void SetScore(int32_t score) {
    mScore = score;
    mScoreOverridden = true;
  }
  // Says the request after the last-minute check (Play) or as it stands; 1 when a response was
  // started, with its length in ms and the response index used.
  int Play(uint32_t& length, int32_t response);
  int PlayWithoutScore(uint32_t& length, int32_t response);
  // 0 on success, 1 at the first field that failed; a save kind above 1 moves nothing.
  int Serialise(void* stream, int saving, int saveKind, uint32_t spare);

  ThingId mThingId = 0;
  uint32_t mSecondary = 0;
  int32_t mResponseNo = -1;
  AdvisorMessage mMessage = kNoAdvisorMessage;
  int32_t mScore = 0;
  bool mValid = false;
  bool mOverrideOnlyOnce = false;
  bool mScoreOverridden = false;

 private:
  int Say(uint32_t& length, int32_t response);
};
