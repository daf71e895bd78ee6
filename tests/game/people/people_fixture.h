// A world of its own for each walker test: the map test's world with the walker behaviours
// installed, a fixed random seed, and helpers that lay paths and walk walkers.
#pragma once

#include <gtest/gtest.h>

#include "game/interface/MessageCentre.h"
#include "game/people/test_walker.h"
#include "tests/game/world/map_fixture.h"

namespace kvl::test {

class PeopleTest : public MapFixture {
 protected:
  void SetUp() override {
    CMessageCentre::Destroy();
    MapFixture::SetUp();
    Pilot::init_behaviours();
    world().SeedRand(20240601);
  }
  void TearDown() override {
    world().DeleteAllThings();
    Vehicle::clear_behaviours();
    MapFixture::TearDown();
    CMessageCentre::Destroy();
  }

  // A path cell linked both ways to the path cells beside it; its block gets a new stamp.
  void LayPath(int x, int y) {
    static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
    static const uint8_t kBit[4] = {0x01, 0x04, 0x10, 0x40};
    cell(x, y).mType = CELL_PATH;
    for (int s = 0; s < 4; ++s) {
      CMapCell* n = map().GetMapCell(x + kDx[s], y + kDy[s]);
      if (!n || !n->IsPath()) continue;
      cell(x, y).ModifyNeighbours(kBit[s]);
      n->ModifyNeighbours(kBit[(s + 2) % 4]);
    }
    map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(x, y));
  }
  void LayPaths(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) LayPath(x, y);
  }

  CTestWalker* Walker(int x, int y) { return MakeThing<CTestWalker>(CMap::IdOf(x, y)); }

  // Turns of upkeep and one step each until the walk ends; the last PeepWalks result.
  static int Walk(CPeep* w, int maxSteps, int* steps = nullptr) {
    int result = 1, n = 0;
    while (result == 1 && n < maxSteps) {
      w->UpdateTurn();
      result = w->PeepWalks();
      ++n;
    }
    if (steps) *steps = n;
    return result;
  }

  static Vector2d Target(uint16_t x, uint16_t y) {
    return {static_cast<int32_t>(x) << 8, static_cast<int32_t>(y) << 8};
  }
};

}  // namespace kvl::test
