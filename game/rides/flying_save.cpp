// Flying rides: the save module 'FLYR' (the table of bases, the fly zone and each base record byte
// for byte), reading tables written by an earlier build in their 64-bit pointer layout, and making
// the cars' meshes again once the whole game has been loaded.
#include <cstdio>
#include <cstring>

#include "game/rides/flying_rides.h"
#include "game/rides/ride_instances.h"
#include "studio/QdApp.h"
#include "studio/QdFile.h"

namespace {

inline void Trace(const char*) {}

constexpr uint32_t kTag = 0x5F594C46;  // "FLY_"
constexpr uint32_t kPad = 0x5F444150;  // "PAD_"
constexpr uint32_t kTableSize = kFlyMaxBases * 4;
constexpr uint32_t kRecordSize = sizeof(FLYBASE);

bool Write(void* file, const void* data, uint32_t n) {
  int32_t done = 0;
  return QdFile_Write(file, data, n, &done) >= 0 && done == static_cast<int32_t>(n);
}
bool WriteWord(void* file, uint32_t w) { return Write(file, &w, 4); }

bool Read(void* file, void* data, uint32_t n) {
  int32_t done = 0;
  return QdFile_Read(file, data, n, &done) >= 0 && done == static_cast<int32_t>(n);
}
bool ReadWord(void* file, uint32_t& w) { return Read(file, &w, 4); }

// The earlier layout: the first 50 of 64 base pointers, whose high words are small.
bool EarlierLayout(const uint32_t* table) {
  if (table[0] || table[1]) return false;
  bool any = false;
  for (int k = 1; k < kFlyMaxBases / 2; ++k) {
    const uint32_t low = table[2 * k], high = table[2 * k + 1];
    if (!low && !high) continue;
    if (high < 1 || high > 32767) return false;
    any = true;
  }
  return any;
}

// Heights the flight can work with: far above anything a park's ground, bases or waypoints reach, and
// far enough inside 32 bits that the flight's sums never wrap and a waypoint search from there ends
// within a few hundred passes.
constexpr int32_t kHeightLimit = 1000000;
bool HeightSound(int32_t z) { return z >= -kHeightLimit && z <= kHeightLimit; }

// A used car that the flight and the operations can run safely.
bool CarSound(const FLYBOY& car, int32_t number) {
  if (car.state == FLY_FREE) return true;
  return car.state > FLY_FREE && car.state <= FLY_LEAVING && car.passengerCount >= -kFlyMaxPassengers &&
         car.passengerCount <= kFlyMaxPassengers && car.base == number && car.instance >= 0 &&
         car.instance < kRideSetSlots && HeightSound(car.z) && HeightSound(car.targetZ) &&
         HeightSound(car.lastWaypointZ);
}

int32_t Fail() {
  Trace("FLY: Load Fail ");
  FlyDropBases();
  return 1;
}

}  // namespace

int32_t FLY_Save(void* file) {
  if (!WriteWord(file, kTag) || !WriteWord(file, gFlyInitialised ? 1 : 0)) return 1;
  if (!gFlyInitialised) return 0;
  uint32_t table[kFlyMaxBases] = {};
  for (int i = 1; i < kFlyMaxBases; ++i) table[i] = gFlyBases[i] ? 0xFFFFFFFFu : 0;
  const uint32_t zone[4] = {static_cast<uint32_t>(gFlyZoneD), static_cast<uint32_t>(gFlyZoneB),
                            static_cast<uint32_t>(gFlyZoneA), static_cast<uint32_t>(gFlyZoneC)};
  const uint32_t tail[6] = {kPad, kPad, kPad, kPad, kPad, kRecordSize};
  if (!WriteWord(file, kTableSize) || !Write(file, table, kTableSize) || !Write(file, zone, sizeof zone) ||
      !Write(file, tail, sizeof tail))
    return 1;
  for (int i = 1; i < kFlyMaxBases; ++i)
    if (gFlyBases[i] && !Write(file, gFlyBases[i], kRecordSize)) return 1;
  return 0;
}

int32_t FLY_Load(void* file) {
  if (gFlyInitialised) FLY_Close();
  uint32_t tag = 0, started = 0;
  if (!ReadWord(file, tag) || tag != kTag) return Fail();
  if (!ReadWord(file, started)) return Fail();
  if (!started) return 0;
  FLY_Init();
  if (!gFlyInitialised) return Fail();
  uint32_t size = 0, table[kFlyMaxBases] = {};
  if (!ReadWord(file, size) || size != kTableSize || !Read(file, table, kTableSize)) return Fail();
  const bool earlier = EarlierLayout(table);
  if (earlier) {
    std::fputs("port: the fly file was written by an earlier port build; reading it in that format\n", stderr);
    uint32_t rebuilt[kFlyMaxBases] = {};
    for (int k = 0; k < kFlyMaxBases / 2; ++k) rebuilt[k] = (table[2 * k] || table[2 * k + 1]) ? 1 : 0;
    std::memcpy(table, rebuilt, sizeof table);
  }
  uint32_t zone[4], tail[6];
  if (!Read(file, zone, sizeof zone) || !Read(file, tail, sizeof tail) || tail[5] != kRecordSize) return Fail();
  gFlyZoneD = static_cast<int32_t>(zone[0]);
  gFlyZoneB = static_cast<int32_t>(zone[1]);
  gFlyZoneA = static_cast<int32_t>(zone[2]);
  gFlyZoneC = static_cast<int32_t>(zone[3]);
  for (int i = 1; i < kFlyMaxBases; ++i) {
    if (!table[i]) continue;
    auto* base = static_cast<FLYBASE*>(QdMem_Alloc(kRecordSize));
    if (!base) return Fail();
    gFlyBases[i] = base;
    if (!Read(file, base, kRecordSize)) return Fail();
    if (earlier) {
      std::fprintf(stderr, "port: fly base %d was written by an earlier port build; reading it in that format\n", i);
      base->objectId = static_cast<uint16_t>(base->objectId << 8 | base->objectId >> 8);
    }
    if (!HeightSound(base->z)) return Fail();
    for (const FLYBOY& car : base->cars)
      if (!CarSound(car, i)) return Fail();
  }
  return 0;
}

void FLY_RestoreMeshes() {
  for (int i = 1; i < kFlyMaxBases; ++i) {
    FLYBASE* base = gFlyBases[i];
    if (!base) continue;
    const uint32_t type = FlyCarRideType(base);
    for (FLYBOY& car : base->cars)
      if (car.state != FLY_FREE)
        car.instance = static_cast<int32_t>(
            RestoreRideInstance(static_cast<uint32_t>(car.instance), type, 257, nullptr, 0, nullptr, 0, 0, 0));
  }
}
