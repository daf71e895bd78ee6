// Flying rides: the 'FLYR' save module: its table of bases, the fly zone and the records byte for
// byte, tables written by an earlier build, and modules that are damaged or cut short.
#include <cstddef>
#include <cstring>
#include <vector>

#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/game/rides/flying_support.h"

namespace kvl::test {
namespace {

using Bytes = std::vector<uint8_t>;
using FlySave = FlyTest;

// Returns the module's bytes exactly as FLY_Save wrote them; a failed save is reported as a test
// failure, but the bytes written so far still come back.
Bytes SaveFlyers() {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  EXPECT_EQ(FLY_Save(&file), 0);
  Bytes out(static_cast<size_t>(file.GetSize()));
  // The save leaves the file position at the end, so rewind before reading.
  file.Seek(0, 0);
  file.Read(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// Returns FLY_Load's own result: 0 for success, 1 for the modules refused below.
int32_t LoadFlyers(const Bytes& bytes) {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  return FLY_Load(&file);
}

// The offset is not checked, so four bytes must remain from it; memcpy avoids an unaligned read.
uint32_t FlyWord(const Bytes& b, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void PutFlyWord(Bytes& b, size_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }

// The 12-byte head is followed by 100 table words (12 + 400 = 412), 36 bytes of zone data (412 +
// 36 = 448), the record size word, and then the records.
constexpr size_t kTableAt = 12, kZoneAt = 412, kRecordSizeAt = 448, kRecordsAt = 452;

class ShortFlyFile : public wml::FileSystem::CFile {
 public:
  // The budget counts calls, not bytes: with 3, three writes report full length and the fourth
  // reports 0, as do later ones.
  int32_t Write(const void*, uint32_t n) override { return budget-- > 0 ? static_cast<int32_t>(n) : 0; }
  int budget = 0;
};

TEST_F(FlySave, BasesOneAndThreeWriteTheirTableWordsAndRecords) {
  Base(1000, 2000, 3000);
  Base(4000, 5000, 6000);
  Base(7000, 8000, 9000, 512, 1);
  FLY_RemoveBase(2);
  FLYBOY& car = Flying(3, 1, FLY_HOLDING, 11, 12, 13);
  car.passengerCount = -2;
  car.drawX = 1.5f;
  gFlyZoneD = 190001;
  const Bytes saved = SaveFlyers();
  ASSERT_EQ(saved.size(), kRecordsAt + 2 * sizeof(FLYBASE));
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "FLY_");
  EXPECT_EQ(FlyWord(saved, 4), 1u);
  EXPECT_EQ(FlyWord(saved, 8), 400u);
  // An existing base is marked by all ones at its own number, a missing one by 0; entry 0 stays 0
  // because numbers start at 1.
  const uint32_t head[] = {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(FlyWord(saved, kTableAt + 4 * i), head[i]) << i;
  for (size_t i = 5; i < 100; ++i) EXPECT_EQ(FlyWord(saved, kTableAt + 4 * i), 0u) << i;
  EXPECT_EQ(FlyWord(saved, kZoneAt), 190001u);
  EXPECT_EQ(std::string(saved.begin() + kZoneAt + 16, saved.begin() + kZoneAt + 20), "PAD_");
  EXPECT_EQ(FlyWord(saved, kRecordSizeAt), 4652u);
  // Records are packed without gaps, so with base 2 removed, base 3 is the second record, at 452 +
  // 4652 = 5104.
  EXPECT_EQ(std::memcmp(saved.data() + kRecordsAt + sizeof(FLYBASE), gFlyBases[3], sizeof(FLYBASE)), 0);

  // Back as saved, whatever ran in between.
  const FLYBASE three = B(3);
  FLY_Tick();
  gFlyZoneD = 0;
  ASSERT_EQ(LoadFlyers(saved), 0);
  EXPECT_NE(gFlyBases[1], nullptr);
  EXPECT_EQ(gFlyBases[2], nullptr);
  EXPECT_EQ(std::memcmp(gFlyBases[3], &three, sizeof three), 0);
  EXPECT_EQ(gFlyZoneD, 190001);
  EXPECT_EQ(SaveFlyers(), saved);

  // A park without the module writes its tag and a zero, and loads stopped.
  FLY_Close();
  const Bytes none = SaveFlyers();
  EXPECT_EQ(none.size(), 8u);
  // Start the module again so that the load itself has to stop it.
  FLY_Init();
  EXPECT_EQ(LoadFlyers(none), 0);
  EXPECT_EQ(gFlyInitialised, 0);
}

TEST_F(FlySave, TablesOfTheEarlierLayoutAreReadInIt) {
  Base(0, 0, 0);
  B(1).objectId = 0x1234;
  const Bytes current = SaveFlyers();
  struct Case {
    uint32_t word2, word3;
    bool earlier;
  } cases[] = {{0x5000, 1, true}, {0, 32767, true}, {0xFFFFFFFF, 0, false}, {7, 0, false}};
  // Word 3 separates the layouts here: 1 and 32767 select the earlier one, 0 the current one,
  // where any non-zero entry, even 7, marks a base.
  for (const Case& c : cases) {
    Bytes b = current;
    PutFlyWord(b, kTableAt + 4, 0);
    PutFlyWord(b, kTableAt + 8, c.word2);
    PutFlyWord(b, kTableAt + 12, c.word3);
    // A car's first word is its base number, and the load refuses a mismatch, so the record moved
    // from base 1 to base 2 needs it changed.
    if (!c.earlier) PutFlyWord(b, kRecordsAt + 92, 2);  // the car of base 2
    ASSERT_EQ(LoadFlyers(b), 0) << c.word3;
    if (c.earlier) {
      // Pair 1 becomes base 1, with its thing id's bytes exchanged.
      ASSERT_NE(gFlyBases[1], nullptr);
      EXPECT_EQ(B(1).objectId, 0x3412) << c.word3;
      for (int i = 2; i < kFlyMaxBases; ++i) EXPECT_EQ(gFlyBases[i], nullptr) << i;
    } else {
      // As written: base 2 from the one record there is.
      EXPECT_EQ(gFlyBases[1], nullptr) << c.word3;
      ASSERT_NE(gFlyBases[2], nullptr) << c.word3;
      EXPECT_EQ(B(2).objectId, 0x1234);
    }
  }
}

TEST_F(FlySave, DamagedOrShortModulesFail) {
  Base(0, 0, 0);
  Flying(1, 1, FLY_TOUR, 0, 0, 0);
  const Bytes good = SaveFlyers();
  // Cars start 92 bytes into a base record and take 228 bytes each, so this is the flying car in
  // slot 1.
  const size_t car1 = kRecordsAt + 92 + 228;
  struct Case {
    const char* what;
    size_t at;
    uint32_t word;
  } cases[] = {
      {"tag", 0, 0x5F594C47},
      {"table size", 8, 399},
      {"record size", kRecordSizeAt, 4651},
      {"car state", car1 + 128, 10},
      {"passengers", car1 + 140, static_cast<uint32_t>(-10)},
      {"car's base", car1, 2},
      {"instance", car1 + 192, 10240},
      {"car's height", car1 + offsetof(FLYBOY, z), 0x7FFFF000},
      {"car's depth", car1 + offsetof(FLYBOY, z), 0x80000000},
      {"target height", car1 + offsetof(FLYBOY, targetZ), 1000001},
      {"waypoint height", car1 + offsetof(FLYBOY, lastWaypointZ), static_cast<uint32_t>(-1000001)},
      {"base's height", kRecordsAt + offsetof(FLYBASE, z), 0x7FFFFFFF},
  };
  // Each case damages one word of a fresh copy, so a refusal can come only from that word. A
  // refused load must also leave no base behind, including those from before it.
  for (const Case& c : cases) {
    Bytes b = good;
    PutFlyWord(b, c.at, c.word);
    EXPECT_EQ(LoadFlyers(b), 1) << c.what;
    for (int i = 1; i < kFlyMaxBases; ++i) EXPECT_EQ(gFlyBases[i], nullptr) << c.what;
  }
  // The cuts fall before the tag, inside the second word, inside the table, inside the first
  // record and one byte before the end.
  for (size_t cut : {size_t{0}, size_t{6}, size_t{200}, kRecordsAt + 10, good.size() - 1})
    EXPECT_EQ(LoadFlyers(Bytes(good.begin(), good.begin() + static_cast<long>(cut))), 1) << cut;
  // The undamaged module must still load after all the refusals, and it brings back a base for the
  // saves below.
  EXPECT_EQ(LoadFlyers(good), 0);

  // The write that fails is the first, fourth or seventh, and FLY_Save has to report each one.
  for (int budget : {0, 3, 6}) {
    ShortFlyFile file;
    file.budget = budget;
    EXPECT_NE(FLY_Save(&file), 0) << budget;
  }
}

}  // namespace
}  // namespace kvl::test
