// Until the park's macro driver lands: arrivals, staff pool, calendar and golden tickets as the
// world core calls them.
#pragma once

#include <cstdint>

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
  uint32_t mUpdates = 0;  // turns seen, for tests
  uint32_t mGoldenTicketChecks = 0;
};
