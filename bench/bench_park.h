// The park the people benchmarks run in: the standard map, visitor and bank balances (and any the
// caller adds), a running world seeded 1234 with its bank account.
#pragma once

#include <memory>
#include <string>

#include "game/economy/bank_account.h"
#include "game/people/person.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "tests/kit/map_files.h"
#include "tests/kit/visitor_sam.h"

// Null when the balance does not parse.
inline std::unique_ptr<CWorld> MakeBenchPark(void (*moreBalance)(kvl::kit::SamText&) = nullptr) {
  kvl::kit::SamText text;
  kvl::kit::MapBalance::Standard().Write(text);
  kvl::kit::VisitorBalanceSam(text);
  kvl::kit::BankAccountSam(text);
  if (moreBalance) moreBalance(text);
  std::string body = text.Render();
  if (gMainBalance.Parse("bench", body.data(), LOAD_REPLACE) != 1) return nullptr;
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  world->mMacroAI.Init();
  Pilot::init_behaviours();
  world->mWorldState = CWorld::WORLD_RUNNING;
  world->mParkClosed = 0;
  world->SeedRand(1234);
  world->mBankAccount = MakeThing<CBankAccount>()->GetThingId();
  return world;
}

// Path over cells (10, 20) to (109, 99), each joined to its neighbours.
inline void LayBenchPathGrid(CWorld& world) {
  for (int y = 20; y < 100; ++y)
    for (int x = 10; x < 110; ++x) {
      CMapCell* c = world.mMap.GetMapCell(x, y);
      c->mType = CELL_PATH;
      if (x > 10) c->ModifyNeighbours(DIR_MINUS_X), world.mMap.GetMapCell(x - 1, y)->ModifyNeighbours(DIR_PLUS_X);
      if (y > 20) c->ModifyNeighbours(DIR_MINUS_Y), world.mMap.GetMapCell(x, y - 1)->ModifyNeighbours(DIR_PLUS_Y);
    }
}
