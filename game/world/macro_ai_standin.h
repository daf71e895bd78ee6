// Until the park's macro driver lands: arrivals, staff pool and golden tickets as the world core
// calls them, around the real park calendar.
#pragma once

#include <cstdint>

#include "game/economy/park_time.h"

struct CArrival {
  int32_t mPeopleLeftToDropOff = 0;
};

class CMacroAI {
 public:
  void Init();
  void Update();
  // 0 on success.
  int Serialise(void* stream, int direction, int recordVersion, uint32_t version);
  CArrival mArrival;
  CParkTime mParkTime;
  uint32_t mUpdates = 0;  // turns seen, for tests
  uint32_t mGoldenTicketChecks = 0;
};
