// A turn of a visited park with 200 walking avatars: each avatar's upkeep, marker and step, on a
// grid of paths in the kit's map; the time of one turn against a 16.7 ms frame.
#include <cstdio>
#include <vector>

#include "bench/bench_timing.h"
#include "game/people/vehicle.h"
#include "game/shell/shell_balance.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/kit/map_files.h"
#include "tests/kit/sam_text.h"

extern int32_t gGameType;

namespace {

void LayPath(CMap& map, int x, int y) {
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  static const uint8_t kBit[4] = {0x01, 0x04, 0x10, 0x40};
  CMapCell& cell = *map.GetMapCell(x, y);
  cell.mType = CELL_PATH;
  for (int s = 0; s < 4; ++s) {
    CMapCell* n = map.GetMapCell(x + kDx[s], y + kDy[s]);
    if (!n || !n->IsPath()) continue;
    cell.ModifyNeighbours(kBit[s]);
    n->ModifyNeighbours(kBit[(s + 2) % 4]);
  }
  map.SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(x, y));
}

}  // namespace

int main() {
  kvl::kit::SamText text;
  std::string body = kvl::kit::MapBalance::Standard().Write(text).Render();
  if (gMainBalance.Parse("avatar bench balance", body.data(), LOAD_REPLACE) != 1) return 1;
  static CWorld world;
  world.Allocate();
  world.mMap.Init();
  Pilot::init_behaviours();
  world.SeedRand(7);
  gGameType = 1;
  // Rows of paths joined at both ends: every avatar walks from one end of its row to the other.
  for (int y = 20; y <= 60; ++y)
    for (int x = 20; x <= 80; ++x)
      if (y % 2 == 0 || x == 20 || x == 80) LayPath(world.mMap, x, y);
  std::vector<COnlinePerson*> avatars;
  for (int i = 0; i < 200; ++i) {
    const int y = 20 + 2 * (i % 20), x = 20 + i / 20;
    auto* avatar = MakeThing<COnlinePerson>(CMap::IdOf(x, y), 0u, u"walker", false);
    if (!avatar || !avatar->SetDest(CMap::IdOf(80, y))) return 1;
    avatars.push_back(avatar);
  }
  const int turns = 50;
  const double seconds = BestOf(1, [&] {
    for (int t = 0; t < turns; ++t)
      for (COnlinePerson* a : avatars) a->Process();
  });
  int moved = 0;
  for (int i = 0; i < 200; ++i) moved += avatars[static_cast<size_t>(i)]->CellX() != 20 + i / 20;
  if (moved == 0) {
    std::printf("avatar turn: no avatar walked\n");
    return 1;
  }
  std::printf("avatar turn: %.3f ms a turn of 200 walking avatars (%d moved on; a frame is 16.7 ms)\n",
              1000.0 * seconds / turns, moved);
  world.DeleteAllThings();
  return 0;
}
