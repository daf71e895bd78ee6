/*
 * Fills a map's balance values with fixed numbers and writes them out as lines of a SamText.
 * Standard gives the base set, Online changes a few values of it, and Write turns either into
 * text.
 */
#include "tests/kit/map_files.h"

#include <string>

namespace kvl::kit {

MapBalance MapBalance::Standard() {
  MapBalance b;
  const RegionFxRow fx[8] = {
      {3, 2, 0, 0, 0, 0},   {3, 0, 1, -1, 0, 0}, {1, -1, 1, -1, 0, 0}, {3, 0, 0, 0, 10, 0},
      {5, 0, 0, 0, 20, 0},  {3, -3, 3, -1, 0, 0}, {3, 0, 2, -2, 0, 0},  {6, 2, 0, 0, 0, 10},
  };
  for (int i = 0; i < 8; ++i) b.regionFx[i] = fx[i];
  const FixedItemPair fixed[5] = {{"TicketBooth", 47, 13, 48, 13},
                                  {"BusStop", 42, 5, 53, 5},
                                  {"Entrance", 47, 17, 48, 17},
                                  {"CrossingParkSide", 47, 9, 48, 9},
                                  {"CrossingBSSide", 47, 5, 48, 5}};
  for (int i = 0; i < 5; ++i) b.fixed[i] = fixed[i];
  return b;
}

MapBalance MapBalance::Online() {
  // Starts from Standard, so the two sets differ only in the illness of rows 2 and 5, and a change
  // to Standard reaches both.
  MapBalance b = Standard();
  b.regionFx[2].illness = 2;
  b.regionFx[5].illness = 5;
  return b;
}

// Writes the height field first, then the fixed items, then the region rows, and returns s so that
// calls can be chained.
SamText& MapBalance::Write(SamText& s) const {
  s.Line("MapInfo", {},
         {{"HeightfieldXStart", std::to_string(heightfieldXStart)},
          {"HeightfieldYStart", std::to_string(heightfieldYStart)},
          {"HeightfieldWidth", std::to_string(heightfieldWidth)},
          {"HeightfieldHeight", std::to_string(heightfieldHeight)}});
  for (const FixedItemPair& f : fixed) {
    const std::string item = f.item;
    // The item's name prefixes its keys, as in TicketBoothAPosX.
    s.Line("FixedItemInfo", {},
           {{item + "APosX", std::to_string(f.ax)}, {item + "APosY", std::to_string(f.ay)},
            {item + "BPosX", std::to_string(f.bx)}, {item + "BPosY", std::to_string(f.by)}});
  }
  for (uint32_t i = 0; i < 8; ++i) {
    const RegionFxRow& r = regionFx[i];
    // The array index is the row number, so regionFx[2] is written as row 2.
    s.Row("RegionFX", i,
          {{"Radius", std::to_string(r.radius)}, {"Happiness", std::to_string(r.happiness)},
           {"Illness", std::to_string(r.illness)}, {"Hunger", std::to_string(r.hunger)},
           {"Security", std::to_string(r.security)}, {"Attraction", std::to_string(r.attraction)}});
  }
  return s;
}

}  // namespace kvl::kit
