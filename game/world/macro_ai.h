// The park as a whole, once a game turn: visitors arriving, the staff hiring pool, the park
// calendar and the golden-ticket check. The first member of the world; saved just before the map.
#pragma once

#include <cstdint>

#include "game/economy/park_time.h"
#include "game/people/arrival.h"
#include "game/people/staff_pool.h"

class CMacroAI {
 public:
  void Init();
  void Update();
  // 0 on success, 1 at the first part that failed.
  int Serialise(void* stream, int saving, int detail, uint32_t version);

  CStaffDB mStaffDB;
  CParkTime mParkTime;
  CArrival mArrival;
};
