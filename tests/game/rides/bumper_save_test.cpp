// Track rides: the 'TRAK' save module's chunks, what a load re-creates, early byte order, and
// damaged modules.
#include <cstddef>
#include <cstring>
#include <vector>

#include "game/save/save_load.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/game/rides/bumper_support.h"
#include "tests/kit/bytes.h"

namespace kvl::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes SaveTrack() {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  const int32_t size = BMP_Save(&file);
  Bytes out(static_cast<size_t>(file.GetSize()));
  file.Seek(0, 0);
  file.Read(out.data(), static_cast<uint32_t>(out.size()));
  EXPECT_EQ(size, static_cast<int32_t>(out.size()));
  return out;
}

// Frees every ride and loads the bytes; the result and where the file was left.
std::pair<int32_t, int32_t> LoadTrack(const Bytes& bytes) {
  BMP_FreeAll();
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  const int32_t result = BMP_Load(&file);
  return {result, QdFile_GetPosition(&file)};
}

uint32_t Word(const Bytes& b, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void PutWord(Bytes& b, size_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }

// Offsets of the chunks of a saved module (the outer one's inner chunks, in order).
std::vector<size_t> Chunks(const Bytes& b) {
  std::vector<size_t> at;
  for (size_t p = 12; p + 12 <= b.size(); p += Word(b, p + 8)) {
    at.push_back(p);
    if (Word(b, p + 8) == 0) break;
  }
  return at;
}

std::vector<int32_t> Peeps(uint32_t head) {
  std::vector<int32_t> out;
  for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(head); p; p = BumpAt<tagPEEPOFF>(p->next)) out.push_back(p->peep);
  return out;
}

using BumperSave = BumperTest;

TEST_F(BumperSave, AParkWithoutTrackRidesSavesTheStampAlone) {
  const Bytes b = SaveTrack();
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(Word(b, 0), 1u);
  EXPECT_EQ(Word(b, 4), 12u);
  EXPECT_EQ(Word(b, 8), 44u);
  EXPECT_EQ(Word(b, 12), 2u);
  EXPECT_EQ(Word(b, 16), 32u);
  EXPECT_EQ(Word(b, 20), 32u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 24), 8), "17:56:39");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 32)), "Jan  8 2001");
  EXPECT_EQ(LoadTrack(b), std::make_pair(44, 44));
  // Not initialised: nothing is written or read.
  BMP_CloseSystem();
  wml::FileSystem::CMemFile file;
  file.Open(64);
  EXPECT_EQ(BMP_Save(&file), 0);
  EXPECT_EQ(BMP_Load(&file), 0);
  BMP_InitSystem();
}

TEST_F(BumperSave, RidesCarsRidersAndListsComeBack) {
  const int32_t kart = Make(-4, 10, 10, 1);
  for (int i = 0; i < 3; ++i) BMP_TrackSectionPlaceSection(kart, 30720 - 3072, 30720 - 6144 * (i + 1), 10, 0, 0, 0);
  BMP_SetRidePerformance(kart, 80);
  BMP_OpenRide(kart);
  for (int32_t p : {1, 2, 3}) BMP_AddPeepToRideJoiningList(kart, p);
  tagBUMP* car = C(BMP_LAUNCH(kart, 0));
  ASSERT_NE(car, nullptr);
  car->vx = 123;
  car->height = 4.5f;
  tagBUMP* idle = C(BMP_LAUNCH(kart, 0));
  idle->targetBuoy = -1;
  for (int32_t p : {4, 5}) BMP_AddPeepToRideJoiningList(kart, p);
  for (int32_t p : {6, 7}) BMP_AddPeepToRideLeavingList(kart, p);
  const int32_t arena = Make(-3, 30, 30);
  const tagBUMP before = *car;

  const Bytes first = SaveTrack();
  const std::vector<size_t> chunks = Chunks(first);
  std::vector<uint32_t> tags;
  for (size_t at : chunks) tags.push_back(Word(first, at));
  EXPECT_EQ(tags, (std::vector<uint32_t>{2, 3, 4, 4, 4, 5, 9, 9, 9, 5, 7, 7, 8, 8, 6, 3, 6}));
  // The idle car saved no target buoy: three zero words after its object centre.
  const size_t idleCar = chunks[9];
  EXPECT_EQ(Word(first, idleCar + 4), 196u + 12);
  for (int w = 0; w < 3; ++w) EXPECT_EQ(Word(first, idleCar + 12 + 4 + 172 + 8 + 4 * w), 0u) << w;

  ASSERT_EQ(LoadTrack(first).first, static_cast<int32_t>(first.size()));
  EXPECT_EQ(gColList.rideCount, 2u);
  EXPECT_EQ(R(kart)->performance, 80);
  EXPECT_EQ(R(kart)->thrust, 16 + 14 * 80 / 100);
  EXPECT_EQ(R(kart)->state, 1);
  EXPECT_EQ(R(arena)->kind, -3);
  EXPECT_EQ(gColList.sectionCount, 3u);
  EXPECT_EQ(R(kart)->carCount, 2);
  EXPECT_EQ(R(kart)->riderCount, 3);
  tagBUMP* loaded = C(R(kart)->leadCar);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->vx, 123);
  EXPECT_EQ(loaded->height, 4.5f);
  EXPECT_EQ(loaded->targetBuoy, before.targetBuoy);
  EXPECT_EQ(loaded->x, before.x);
  EXPECT_EQ(C(R(kart)->lastLoadedCar)->targetBuoy, -1);
  // Lists come back reversed by one load, in their first order after a second round trip.
  EXPECT_EQ(Peeps(R(kart)->joining), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(Peeps(R(kart)->leaving), (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(Peeps(loaded->riders), (std::vector<int32_t>{1, 2, 3}));
  const Bytes second = SaveTrack();
  ASSERT_EQ(LoadTrack(second).first, static_cast<int32_t>(second.size()));
  loaded = C(R(kart)->leadCar);
  EXPECT_EQ(Peeps(R(kart)->joining), (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(Peeps(R(kart)->leaving), (std::vector<int32_t>{7, 6}));
  EXPECT_EQ(Peeps(loaded->riders), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(SaveTrack().size(), first.size());
}

TEST_F(BumperSave, AnEarlySaveIsReadByteReversed) {
  const int32_t kart = Make(-4, 10, 10, 1);
  BMP_TrackSectionPlaceSection(kart, 27648, 24576, 10, 0, 0, 0);
  BMP_OpenRide(kart);
  C(BMP_LAUNCH(kart, 0))->vz = -77;
  const Bytes b = SaveTrack();
  Bytes reversed = b;
  for (size_t at = 0; at + 4 <= reversed.size(); at += 4) PutWord(reversed, at, __builtin_bswap32(Word(b, at)));
  // The stamp's characters are read as words too, but nothing is taken from them.
  gPortEarlySave = true;
  const auto result = LoadTrack(reversed);
  gPortEarlySave = false;
  EXPECT_EQ(result.first, static_cast<int32_t>(b.size()));
  EXPECT_EQ(gColList.sectionCount, 1u);
  ASSERT_NE(R(kart), nullptr);
  EXPECT_EQ(C(R(kart)->leadCar)->vz, -77);
}

TEST_F(BumperSave, TrailingChunkBytesAreSkippedAndOtherModulesPassed) {
  Make(-3);
  Bytes b = SaveTrack();
  const std::vector<size_t> chunks = Chunks(b);
  // Four extra bytes after the ride chunk's data, counted in its physical size only.
  const size_t ride = chunks[1];
  const uint32_t size = Word(b, ride + 8);
  b.insert(b.begin() + static_cast<long>(ride + size), {0xAA, 0xBB, 0xCC, 0xDD});
  PutWord(b, ride + 8, size + 4);
  PutWord(b, 8, Word(b, 8) + 4);
  EXPECT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size()));
  EXPECT_EQ(R(-3 * 256)->kind, -3);
  // An outer chunk of another kind is stepped over whole.
  Bytes other(20, 0);
  PutWord(other, 0, 5), PutWord(other, 4, 12), PutWord(other, 8, 20);
  EXPECT_EQ(LoadTrack(other), std::make_pair(20, 20));
}

TEST_F(BumperSave, DamagedModulesFailWithoutHanging) {
  const int32_t kart = Make(-4, 10, 10, 1);
  BMP_OpenRide(kart);
  ASSERT_NE(BMP_LAUNCH(kart, 0), 0u);
  const Bytes good = SaveTrack();
  const std::vector<size_t> chunks = Chunks(good);
  const size_t ride = chunks[1], car = chunks[2];
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a chunk of size 0", ride + 8, 0},
      {"a chunk overrunning its parent", ride + 8, 100000},
      {"data past its chunk", ride + 4, 200},
      {"an unknown chunk kind", ride, 11},
      {"a ride id of no kind", ride + 12, 5},
      {"a car model past the tables", car + 16 + 4, 9},
      {"a chased car past the pool", car + 16 + 128, 300},
      {"an outer size below a header", 8, 4},
      {"a ride placed past the park", ride + 16, 0x7FFFFC18},
      {"a ride placed before the park", ride + 20, 0x80000000},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    PutWord(b, c.at, c.value);
    EXPECT_EQ(LoadTrack(b).first, 0) << c.what;
  }
  // A truncated module ends too.
  Bytes cut(good.begin(), good.begin() + static_cast<long>(car + 40));
  EXPECT_EQ(LoadTrack(cut).first, 0);
  EXPECT_EQ(LoadTrack(Bytes{}).first, 0);
}

// A car, and the point it was saved in, as far out as a word reaches: the load goes on and finds no
// area for them rather than overflowing on the way to each area's centre.
TEST_F(BumperSave, ACarAndItsPointFarOutLoadWithoutAnArea) {
  const int32_t kart = Make(-4, 10, 10, 1);
  BMP_OpenRide(kart);
  ASSERT_NE(BMP_LAUNCH(kart, 0), 0u);
  Bytes b = SaveTrack();
  const size_t car = Chunks(b)[2];
  ASSERT_EQ(Word(b, car), 5u);
  constexpr size_t kX = 13 * 4, kArea = 43 * 4;
  PutWord(b, car + 16 + kX, 0x80000000u);
  PutWord(b, car + 16 + kX + 4, 0x80000000u);
  PutWord(b, car + 16 + kArea, 0x80000000u);
  PutWord(b, car + 16 + kArea + 4, 0x7FFFFFFFu);
  ASSERT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size()));
  const tagBUMP* loaded = C(R(kart)->leadCar);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->x, INT32_MIN);
  EXPECT_EQ(loaded->area, 0u);
  EXPECT_EQ(PointInAnyColObject(INT32_MIN, INT32_MAX), nullptr);
}

// A car saved as in an area of its ride but placed off the park loads in no area, so that pushing it
// back into one never measures from that far out.
TEST_F(BumperSave, ACarOffTheParkSavedInAnAreaLoadsWithoutOne) {
  const int32_t kart = Make(-4, 10, 10, 1);
  BMP_TrackSectionPlaceSection(kart, 10 * 3072, 10 * 3072, 9, 0, 0, 0);
  const int32_t inX = 11 * 3072, inZ = 11 * 3072;
  ASSERT_NE(PointInAnyColObject(inX, inZ), nullptr);
  BMP_OpenRide(kart);
  ASSERT_NE(BMP_LAUNCH(kart, 0), 0u);
  Bytes b = SaveTrack();
  size_t car = 0;
  for (size_t at : Chunks(b))
    if (!car && Word(b, at) == 5) car = at;
  ASSERT_NE(car, 0u);
  constexpr size_t kX = 13 * 4, kArea = 43 * 4;
  PutWord(b, car + 16 + kX, 0x80000000u);
  PutWord(b, car + 16 + kX + 4, 0x80000000u);
  PutWord(b, car + 16 + kArea, static_cast<uint32_t>(inX));
  PutWord(b, car + 16 + kArea + 4, static_cast<uint32_t>(inZ));
  ASSERT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size()));
  ASSERT_NE(PointInAnyColObject(inX, inZ), nullptr) << "the section came back";
  const tagBUMP* loaded = C(R(kart)->leadCar);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->x, INT32_MIN);
  EXPECT_EQ(loaded->area, 0u);
  for (int i = 0; i < 4; ++i) BMP_Tick();
}

// A car's counters, headings, speeds and push from a save are taken into the ranges play keeps them
// in, so that counting, turning and driving on from the top of a word cannot overflow; values inside
// come back as saved.
TEST_F(BumperSave, CarFieldsAreReadIntoTheirRanges) {
  const int32_t kart = Make(-4, 10, 10, 1);
  BMP_OpenRide(kart);
  ASSERT_NE(BMP_LAUNCH(kart, 0), 0u);
  const Bytes saved = SaveTrack();
  const size_t car = Chunks(saved)[2];
  ASSERT_EQ(Word(saved, car), 5u);
  const int32_t thrust = R(kart)->thrust;
  ASSERT_GT(thrust, 0);
  constexpr int32_t kParkEdge = 128 * 3072;
  struct Case {
    const char* what;
    size_t at;
    int32_t tagBUMP::*field;
    uint32_t saved;
    int32_t want;
  };
  const Case cases[] = {
      {"wall hits at the top", offsetof(tagBUMP, wallHits), &tagBUMP::wallHits, 0x7FFFFFFFu, 33},
      {"wall hits at the bottom", offsetof(tagBUMP, wallHits), &tagBUMP::wallHits, 0x80000000u, -1},
      {"wall hits not counting", offsetof(tagBUMP, wallHits), &tagBUMP::wallHits, 0xFFFFFFFFu, -1},
      {"wall hits inside", offsetof(tagBUMP, wallHits), &tagBUMP::wallHits, 5, 5},
      {"wall ticks at the top", offsetof(tagBUMP, wallTicks), &tagBUMP::wallTicks, 0x7FFFFFFFu, 32},
      {"wall ticks at the bottom", offsetof(tagBUMP, wallTicks), &tagBUMP::wallTicks, 0x80000000u, 0},
      {"heading at the bottom", offsetof(tagBUMP, heading), &tagBUMP::heading, 0x80000000u, 0},
      {"heading past a turn", offsetof(tagBUMP, heading), &tagBUMP::heading, 1000, 488},
      {"facing below a turn", offsetof(tagBUMP, facing), &tagBUMP::facing, 0xFFFFFFFFu, 511},
      {"motion heading past a turn", offsetof(tagBUMP, motionAngle), &tagBUMP::motionAngle, 1000, 488},
      {"speed across at the top", offsetof(tagBUMP, vx), &tagBUMP::vx, 0x7FFFFFFFu, kParkEdge},
      {"step down at the bottom", offsetof(tagBUMP, stepZ), &tagBUMP::stepZ, 0x80000000u, -kParkEdge},
      {"speed inside", offsetof(tagBUMP, vz), &tagBUMP::vz, 0xFFFFFF00u, -256},
      {"push at the top", offsetof(tagBUMP, thrustBonus), &tagBUMP::thrustBonus, 0x7FFFFFFFu, thrust},
      {"radius at the top", offsetof(tagBUMP, radius), &tagBUMP::radius, 0x7FFFFFFFu, kParkEdge},
      {"aim at the bottom", offsetof(tagBUMP, aimOffsetX), &tagBUMP::aimOffsetX, 0x80000000u, -kParkEdge},
      {"age at the top", offsetof(tagBUMP, age), &tagBUMP::age, 0x7FFFFFFFu, 0x7FFFFFFF},
      {"push at the bottom", offsetof(tagBUMP, thrustBonus), &tagBUMP::thrustBonus, 0x80000000u, -thrust},
  };
  for (const Case& c : cases) {
    Bytes b = saved;
    PutWord(b, car + 16 + c.at, c.saved);
    ASSERT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size())) << c.what;
    const tagBUMP* loaded = C(R(kart)->leadCar);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->*c.field, c.want) << c.what;
    for (int i = 0; i < 40; ++i) BMP_Tick();
    EXPECT_LE(C(R(kart)->leadCar)->wallHits, 33) << c.what;
  }
}

// A boat's motion angle is its spin, signed: a slight spin the other way comes back as it was (not
// as a fast spin this way), and one from the top or bottom of a word is held to what an edge's kick
// can give, so that the kicks and the fading that follow cannot overflow.
TEST_F(BumperSave, ABoatsSpinComesBackSigned) {
  const int32_t boats = Make(-5, 10, 10, 1);
  BMP_OpenRide(boats);
  ASSERT_NE(BMP_LAUNCH(boats, 0), 0u);
  const Bytes saved = SaveTrack();
  const size_t car = Chunks(saved)[2];
  ASSERT_EQ(Word(saved, car), 5u);
  constexpr int32_t kMostSpin = 48 * 128 * 3072;
  const struct {
    uint32_t saved;
    int32_t want;
  } cases[] = {{static_cast<uint32_t>(-30), -30}, {static_cast<uint32_t>(-600), -600}, {600, 600},
               {0x80000000u, -kMostSpin}, {0x7FFFFFFFu, kMostSpin}};
  for (const auto& c : cases) {
    Bytes b = saved;
    PutWord(b, car + 16 + offsetof(tagBUMP, motionAngle), c.saved);
    ASSERT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size())) << c.want;
    const tagBUMP* loaded = C(R(boats)->leadCar);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->motionAngle, c.want);
    for (int i = 0; i < 40; ++i) BMP_Tick();
  }
}

TEST_F(BumperSave, RidersPastTheVisitorEntriesFailTheLoad) {
  const int32_t arena = Make(-3);
  BMP_OpenRide(arena);
  for (int i = 0; i < 600; ++i) BMP_AddPeepToRideLeavingList(arena, i + 1);
  const Bytes b = SaveTrack();
  // Twice the leaving chunks: more visitors than entries.
  const std::vector<size_t> chunks = Chunks(b);
  const size_t firstLeaving = chunks[2], end = chunks.back();
  Bytes doubled(b.begin(), b.begin() + static_cast<long>(end));
  doubled.insert(doubled.end(), b.begin() + static_cast<long>(firstLeaving), b.begin() + static_cast<long>(end));
  doubled.insert(doubled.end(), b.begin() + static_cast<long>(end), b.end());
  PutWord(doubled, 8, static_cast<uint32_t>(doubled.size()));
  EXPECT_EQ(LoadTrack(doubled).first, 0);
  EXPECT_EQ(LoadTrack(b).first, static_cast<int32_t>(b.size()));
}

}  // namespace
}  // namespace kvl::test
