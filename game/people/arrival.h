// Visitor arrivals: when the next bus, seaplane or ferry comes, how many people it brings, when it
// goes on, and one new visitor a turn at the stop while it unloads.
#pragma once

#include <cstdint>

class CArrival {
 public:
  void Init() {}
  void UpdateArrivalRate() {}
  // Once a game turn, first in the macro driver.
  void Update();
  void CreatePeople() { Update(); }
  int32_t HowManyPeople() const;
  int CreatePerson();
  // 0 on success, 1 at the first value that did not move.
  int Serialise(void* stream, int saving, int kind, uint32_t version);

  int32_t mArrivalRate = 0;
  uint32_t mTimeSig = 0;
  int32_t mTargetVehicleCapacity = 5;
  int32_t mPeopleOnBus = 0;
  uint8_t mOffloading = 0;
  uint8_t mGatesOpen = 1;
};
