// Loads a saved bank-account or attraction record (the first byte picks which): whatever the
// bytes, the load either fails or gives a record whose queue, places, names and turn stay inside
// the map, the thing table and the name buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"

// The world and ride type 900 are built once, on the first input, and kept for later ones. Each
// input's bytes after the first go into a memory file, which a new bank account (odd first byte)
// or attraction (even) reads. A non-zero result ends the run; otherwise the record's own methods
// are called on what was loaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    kvl::test::RideTypeValues ride;
    ride.ints["Info.HasQueue"] = 1;
    ride.ints["Info.IsChoosable"] = 1;
    ride.ints["Upgrades[0].InitSpeed"] = 10;
    ride.floats["Upgrades[0].QueueWaitTimeConstant"] = 10.5f;
    kvl::test::PutRideType(900, ride);
    return w;
  }();
  (void)world;
  if (size < 1) return 0;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 1) file.Write(data + 1, static_cast<uint32_t>(size - 1));
  // The write leaves the position behind the data, so without this step the load would start at
  // the end.
  file.Seek(0, 0);
  const CSerialise* none = nullptr;
  if (data[0] & 1) {
    auto bank = std::make_unique<CBankAccount>(none);
    if (bank->Serialise(&file, 0, 0, 2) != 0) return 0;
    // Runs from -1 up to and including kLoans, so a negative index reaches the loan calls too.
    for (int i = -1; i <= CBankAccount::kLoans; ++i) {
      bank->OutstandingOnLoan(i);
      bank->GetLoanInfo(i);
      bank->PayOffLoan(i);
    }
    bank->MonthlyUpdate();
    return 0;
  }
  auto object = std::make_unique<CObject>(none);
  if (object->Serialise(&file, 0, 0, 2) != 0) return 0;
  if (object->mUpgradeLevel > 2 || object->mState > CObject::CONDEMNED) abort();
  // A zero in the last unit means a reader that stops at zero stays inside the buffer.
  if (object->mNameA[CObject::kNameUnits - 1] != 0 || object->mNameB[CObject::kNameUnits - 1] != 0) abort();
  if (object->mPricePerUse < 0 || object->mPricePerUse > 500) abort();
  object->CheckLinksAfterLoad();
  char16_t name[80];
  object->GetUIName(name, 80);
  object->GetSignNameA(name, 80);
  object->GetIdealQueueLength();
  object->GetNumPeopleInQueue();
  object->IsExitCellConnected();
  MapId cell = 0;
  uint8_t x = 0, y = 0;
  for (int p = 0; p < 8; ++p) object->ConvertQPositionToMapPos(p, &cell, &x, &y);
  MapPos px, py;
  object->GetStandPoint(true, &px, &py);
  object->RecalculateBackOfQueue();
  object->ModelState();
  return 0;
}
