// The park map's balance groups for tests: "RegionFX" (eight area effects), "FixedItemInfo" (the gate
// area's fixed positions) and "MapInfo" (where the height field starts). The level's attribute file
// itself is AttributeMap in chunk_file.h.
#pragma once

#include "tests/kit/sam_text.h"

namespace kvl::kit {

struct RegionFxRow {
  int radius, happiness, illness, hunger, security, attraction;
};

struct FixedItemPair {
  const char* item;  // "TicketBooth", "BusStop", "Entrance", "CrossingParkSide", "CrossingBSSide"
  int ax, ay, bx, by;
};

struct MapBalance {
  RegionFxRow regionFx[8];
  FixedItemPair fixed[5];
  int heightfieldXStart = 0;
  int heightfieldYStart = 0;
  int heightfieldWidth = 128;
  int heightfieldHeight = 128;

  // The values of the standard balance file; Online() differs in two illness strengths.
  static MapBalance Standard();
  static MapBalance Online();
  // Appends the three groups to a balance text.
  SamText& Write(SamText& text) const;
};

}  // namespace kvl::kit
