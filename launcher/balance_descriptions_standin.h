// Stand-in description tables of the balance classes of the park, rides, coasters, challenges and
// advisor until those subsystems land: a few synthetic rows each, so that the registry can be filled.
#pragma once

#include "game/balance.h"

struct BalanceDescriptionTable {
  const BalanceDescription* rows;
  size_t count;
};

extern const BalanceDescriptionTable gGlobalParkDataBalanceDescriptions, gChallengeBalanceDescriptions,
    gCoasterBalanceDescriptions, gRideBalanceDescriptions, gAdvisorBalanceDescriptions;
