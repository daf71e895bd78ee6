// Until the thing iterators land with the status panels: the kinds of things the interface visits,
// one bit each, the visit of every thing of a set of kinds and the step to the next one of a kind.
#pragma once

#include <cstdint>

class CThing;

enum UIIteratorTypes : uint32_t {
  UIIT_ALLSTAFF = 1,
  UIIT_HANDYMEN = 2,
  UIIT_MECHANICS = 4,
  UIIT_GUARDS = 8,
  UIIT_ENTERTAINERS = 16,
  UIIT_RESEARCHERS = 32,
  UIIT_VISITORS = 64,
  UIIT_RIDES = 128,
  UIIT_SIDESHOWS = 256,
  UIIT_SHOPS = 512,
  UIIT_FEATURES = 1024,
  UIIT_PLAINFEATURES = 2048,
  UIIT_TOILETS = 4096,
  UIIT_UPGRADES = 8192,
  UIIT_PLACEDUPGRADES = 16384,
  UIIT_STAFFROOMS = 32768,
};

// The callback's answer is ignored; the visit answers how many calls it made.
using UIIterateCallback = int32_t (*)(CThing* thing);
int32_t UI_IterateThingList(uint32_t types, UIIterateCallback callback);
// The first thing of the kind (one bit) after the thing, or the first of its list for null.
CThing* UI_IterateThingNext(uint32_t type, CThing* thing);
