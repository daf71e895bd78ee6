// Stand-in description tables of the game's balance classes until the game shell lands: a few
// synthetic rows each, so that the registry can be filled and checked.
#pragma once

#include "assets/sam_check.h"

using BalanceDescription = kvl::assets::SamRow;

struct BalanceDescriptionTable {
  const BalanceDescription* rows;
  size_t count;
};

extern const BalanceDescriptionTable gMainBalanceDescriptions, gGlobalParkDataBalanceDescriptions,
    gHoardingsBalanceDescriptions, gSoundBalanceDescriptions, gOnlineBalanceDescriptions,
    gOptionsBalanceDescriptions, gResolutionBalanceDescriptions, gChallengeBalanceDescriptions,
    gCoasterBalanceDescriptions, gRideBalanceDescriptions, gAdvisorBalanceDescriptions;
