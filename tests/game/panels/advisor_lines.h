// What the panels asked of the advisor, read from the advisor's call notes.
#pragma once

#include <cstdint>

#include "game/economy/advisor.h"

namespace kvl::test {

inline int32_t LastAdvisorLineQueued() {
  for (auto it = gAdvisorCalls.rbegin(); it != gAdvisorCalls.rend(); ++it)
    if (!it->cancel) return it->message;
  return -1;
}

inline bool AdvisorLineQueued(int32_t message) {
  for (const AdvisorCall& c : gAdvisorCalls)
    if (!c.cancel && c.message == message) return true;
  return false;
}

inline bool AdvisorLineWithdrawn(int32_t message) {
  for (const AdvisorCall& c : gAdvisorCalls)
    if (c.cancel && c.message == message) return true;
  return false;
}

}  // namespace kvl::test
