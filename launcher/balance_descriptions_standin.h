// Stand-in description table of the advisor's balance class until the advisor lands: a few
// synthetic rows, so that the registry can be filled.
#pragma once

#include "game/balance.h"

struct BalanceDescriptionTable {
  const BalanceDescription* rows;
  size_t count;
};

extern const BalanceDescriptionTable gAdvisorBalanceDescriptions;
