// The game's tests run on the fixed clock of scripted runs, which moves only when told: a yield is
// one millisecond.
#pragma once

#include <cstdint>

#include "host/kells_core.h"
#include "studio/QdTime.h"

namespace kvl::test {

inline void AdvanceMs(uint32_t ms) {
  for (uint32_t i = 0; i < ms; ++i) kvl::FixedClockYield();
}

}  // namespace kvl::test
