#include "tests/kit/park_harness.h"

#include <cstdio>
#include <memory>

#include "game/economy/bank_account.h"
#include "game/economy/park_time.h"
#include "game/world/event_bus_standin.h"
#include "game/world/world.h"
#include "host/msl.h"
#include "studio/FileSystem.h"

namespace kvl::kit {

namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Value(const T& v) {
    Add(&v, sizeof v);
  }
};

}  // namespace

ParkRun RunPark(const char* levelFolder, uint32_t seed, uint32_t turns) {
  ParkRun run;
  CMessageCentre::Destroy();
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  if (world->SetupNewLevel(levelFolder) != 1) return run;
  world->SeedRand(seed);
  msl_srand(seed);
  for (uint32_t i = 0; i < turns; ++i) world->DoGameTurn();

  Fnv fnv;
  auto* bank = static_cast<CBankAccount*>(world->GetBankAccount());
  if (bank) {
    fnv.Value(bank->mBalance);
    fnv.Value(bank->mProfitThisYear);
    fnv.Value(bank->mLastBalance);
    fnv.Value(bank->mTurnEnteredRed);
    run.balance = bank->mBalance;
  }
  const CParkTime& time = world->mMacroAI.mParkTime;
  int32_t parts[7] = {};
  time.GetFunnyTime(&parts[0], &parts[1], &parts[2], nullptr, &parts[3], &parts[4], &parts[5], &parts[6]);
  fnv.Add(parts, sizeof parts);
  fnv.Value(time.mSessionStart.m_time);
  fnv.Value(time.mDayAtLastUpdate);
  fnv.Value(time.mMonthAtLastUpdate);
  fnv.Value(time.mYearAtLastUpdate);
  char date[64];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", parts[0], parts[1], parts[2], parts[3], parts[4],
                parts[5]);
  run.date = date;

  wml::FileSystem::CMemFile file;
  bool saved = file.Open(4096) == 0 && world->Save(&file) == 1;
  if (saved) {
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, 0);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fnv.Add(bytes.data(), bytes.size());
  }
  run.gameTick = world->mGameTick;
  run.digest = fnv.h;
  run.ok = saved && bank != nullptr;
  world->ExitLevel();
  gWorld = nullptr;
  gWorldMap = nullptr;
  CMessageCentre::Destroy();
  return run;
}

}  // namespace kvl::kit
