// The coasters' save module: its header alone, a station without pylons, a built track saved and
// loaded back byte for byte (also broken open), every train with its riders, and damaged records.
#include "game/coasters/coaster_save.h"

#include <cstring>
#include <functional>

#include "game/coasters/coaster_replay.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/game/coasters/coaster_edit_support.h"

namespace {

using SaveBytes = std::vector<uint8_t>;

// Round-trips a hand-made coaster through the save code, entirely in memory. Save() returns the
// bytes that SaveCoasters writes, and Load() wipes the live coaster, rebuilds only a bare station
// and feeds bytes to LoadCoasters, so track found past the station afterwards came from those
// bytes. Tests then compare fields, or save again and compare the two byte strings. The same
// coaster_ object is reused throughout, so pointers to its braces, trains or cars taken before a
// Load() must not be used after it.
class CoasterSaving : public coaster_test::EditedCoaster {
 protected:
  void SetUp() override {
    EditedCoaster::SetUp();
    car_.uiNumSeats = 4;
    type_.psFrontCarType = type_.psCentreCarType = type_.psRearCarType = &car_;
    type_.uiMaxTrains = 2, type_.uiCarsPerTrain = 3;
    // Three cars of 4 seats make 12 per train, and two trains make 24; these totals must follow
    // the counts above.
    type_.uiSeatsPerTrain = 12, type_.uiTotalSeats = 24;
    coaster_.uiEntranceID = 50;
    coaster_.uiEntranceCellX = 20, coaster_.uiEntranceCellY = 19;
    coaster_.fSpeedScale = 1.0f;
    InstanceCoasterTrains(&type_, &coaster_, 1);
    // The header test expects these values back: 8 at byte 8 and 6 at byte 12.
    gObjectTableCount = 1, gObjectTableFirstFree = 8, gObjectTableLowest = 6;
  }
  void TearDown() override {
    DestroyCoasterTrains(&coaster_);
    gObjectTable[7] = nullptr;
    EditedCoaster::TearDown();
  }

  static SaveBytes Save() {
    wml::FileSystem::CMemFile file;
    file.Open(4096);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(SaveCoasters(&file), 1);
    SaveBytes out(static_cast<size_t>(file.GetSize()));
    // Writing left the position at the end, so it goes back to the start before the bytes are read
    // out.
    file.Seek(0, 0);
    file.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
  }
  // Takes the coaster back to what the ride module restores (its record and its station), then loads.
  int Load(const SaveBytes& bytes) {
    // Trains and pylons are released while coaster_ still points at them; the reset below clears
    // those pointers.
    DestroyCoasterTrains(&coaster_);
    DestroyCoasterPylons(&coaster_);
    gObjectTable[7] = nullptr;
    const uint32_t entrance = coaster_.uiEntranceID;
    coaster_ = tag_sCoasterInstance{};
    coaster_.psType = &type_;
    coaster_.uiEntranceID = entrance;
    coaster_.uiEntranceCellX = 20, coaster_.uiEntranceCellY = 19;
    coaster_.sTrack.fLoftHeight = 10;
    gCoasterInstances = &coaster_;
    gCoasterEditInstance = &coaster_;
    // Three station braces at the centres of cells 20 to 22 in row 20: x = 10 * 20 + 5 = 205, then
    // 215 and 225. They take numbers 0 to 2, so the first placed brace is number 3.
    for (uint32_t x = 20; x <= 22; ++x) {
      sPylonRecord* p = NewPylon(x, 20, PYLON_SYSTEM | PYLON_STATION, 0, &type_.sNormalControl, nullptr);
      NewTrackBrace(p, 10.0f * x + 5, 205, 10, 0, &type_.sNormalControl, 2, 0, 0);
    }
    gCoasterEditInstance = nullptr;
    wml::FileSystem::CMemFile file;
    file.Open(4096);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, 0);
    const int result = LoadCoasters(&file);
    // A load that fails early may leave no trains; making them here gives the next Load() or
    // TearDown() something to destroy.
    if (!coaster_.sTrack.psTrains) InstanceCoasterTrains(&type_, &coaster_, 1);
    // A loaded train asks for its car distances to be worked out again; that flag is the load's own.
    for (uint32_t i = 0; result && i < type_.uiMaxTrains; ++i) {
      EXPECT_TRUE(coaster_.sTrack.psTrains[i].uiFlags & TRAIN_RECALC);
      // Cleared so that the flag cannot make a second save differ from the first.
      coaster_.sTrack.psTrains[i].uiFlags &= ~TRAIN_RECALC;
    }
    return result;
  }
  struct BraceState {
    uint32_t number, flags, cellX, cellY, stack;
    float loft, bank, pitch, direction, loop;
    bool operator==(const BraceState&) const = default;
  };
  std::vector<BraceState> Braces() const {
    std::vector<BraceState> out;
    for (const tag_sTrackBrace* b = coaster_.sTrack.psFirstBrace; b; b = b->psNext)
      out.push_back({b->uiNumber, b->uiFlags & 0x6F00E7, b->psPylon ? b->psPylon->uiCellX : 999,
                     b->psPylon ? b->psPylon->uiCellY : 999, b->uiStackIndex, b->fLoft, b->fBank, b->fPitch,
                     b->fDirection, b->fLoopRotate});
    return out;
  }
  // A track of three pylons past the station with poses and a collision.
  void Build() {
    // A failed ASSERT leaves only Build(), not the test that called it.
    ASSERT_NE(Place(25, 20), nullptr);
    ASSERT_NE(Place(28, 20), nullptr);
    tag_sTrackBrace* b = Place(31, 22);
    ASSERT_NE(b, nullptr);
    SetLoftPylon(0.25f, 4, 0, 1);
    SetRotatePylon(0.5f, 5, 1, 1);
    SetWobblePylon(0.1f, -0.2f, 3, 1, 1);
    tag_sTrackBrace* station = GetTrackBrace(&coaster_.sTrack, 2);
    // The collision is entered on both sides: station brace 2 lists brace 5, and brace 5 lists
    // brace 2.
    station->apsCollisions[0] = b;
    station->uiNumCollisions = 1;
    b->apsCollisions[0] = station;
    b->uiNumCollisions = 1;
  }
  // Where two saves first differ, for the failure message.
  static std::string Differs(const SaveBytes& a, const SaveBytes& b) {
    // The shared length is compared first, so sizes are reported only when one save is a prefix of
    // the other.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return a.size() == b.size() ? "same" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  }
  static uint16_t U16(const SaveBytes& b, size_t at) {
    // Copied out rather than read through a cast pointer, since the offset need not be aligned for
    // the type.
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
  }
  static uint32_t U32(const SaveBytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  }

  sCarType car_{};
};

// A train without riders takes 27 bytes plus 11 for each of its three cars, 60 in all. Each rider
// adds a 4-byte id on top.
constexpr size_t kTrainBlock = 27 + 3 * 11;

TEST_F(CoasterSaving, NoCoastersIsTheHeaderAlone) {
  gCoasterInstances = nullptr;
  const SaveBytes bytes = Save();
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(U32(bytes, 0), 0u);
  EXPECT_EQ(U32(bytes, 8), 8u);
  EXPECT_EQ(U32(bytes, 12), 6u);
  // Changes the live values first, so the checks on them below pass only if the load writes them.
  gObjectTableCount = 9, gObjectTableLowest = 9;
  wml::FileSystem::CMemFile file;
  file.Open(64);
  file.Write(bytes.data(), 16);
  file.Seek(0, 0);
  EXPECT_EQ(LoadCoasters(&file), 1);
  EXPECT_EQ(gObjectTableCount, 1);
  EXPECT_EQ(gObjectTableFirstFree, 8);
  EXPECT_EQ(gObjectTableLowest, 6);
  gCoasterInstances = &coaster_;
}

TEST_F(CoasterSaving, AStationWithoutPylonsSavesNoBraces) {
  GetTrackBrace(&coaster_.sTrack, 2)->apsCollisions[0] = GetTrackBrace(&coaster_.sTrack, 0);
  GetTrackBrace(&coaster_.sTrack, 2)->uiNumCollisions = 1;
  const SaveBytes bytes = Save();
  // Header 16, coaster record 32, station collision count 4, one 2-byte brace number, then two
  // trains of 60: 174 bytes.
  ASSERT_EQ(bytes.size(), 16 + 32 + 4 + 2 + 2 * kTrainBlock);
  EXPECT_EQ(U16(bytes, 16 + 22), 0u);  // B
  EXPECT_EQ(U32(bytes, 48), 1u);       // the station's last brace's one collision
  EXPECT_EQ(U16(bytes, 52), 0u);       // with brace 0
  ASSERT_EQ(Load(bytes), 1);
  {
    const SaveBytes again = Save();
    EXPECT_TRUE(again == bytes) << Differs(again, bytes);
  }
}

TEST_F(CoasterSaving, ABuiltTrackComesBackByteForByte) {
  Build();
  sCarInstance& car = coaster_.sTrack.psTrains[1].psFirstCar[2];
  car.pRidingList[0] = 4001, car.pRidingList[1] = 4002;
  // The counts agree with each other: two riding and one boarding fill three of the car's four
  // seats, and the train has three riders.
  car.uiNumRiding = 2;
  car.pBoardingList[0] = 4003;
  car.uiNumBoarding = 1;
  car.uiSeatsInUse = 3;
  coaster_.sTrack.psTrains[1].uiNumRiders = 3;
  coaster_.sTrack.psTrains[1].fPosition = 12.5f;
  const std::vector<BraceState> before = Braces();
  const SaveBytes bytes = Save();
  EXPECT_EQ(U16(bytes, 16 + 22), 3u);
  // Every train is saved, used or not, with its riders' ids.
  EXPECT_EQ(bytes.size(), 16 + 32 + 4 + 2 + 3 * 34 + 2 + 2 * kTrainBlock + 3 * 4);
  ASSERT_EQ(Load(bytes), 1);
  EXPECT_EQ(Braces(), before);
  // Load() zeroed the id and emptied entry 7, so both must have been restored from the record.
  EXPECT_EQ(coaster_.uiInstanceID, 7u);
  EXPECT_EQ(gObjectTable[7], &coaster_);
  const sCarInstance& back = coaster_.sTrack.psTrains[1].psFirstCar[2];
  EXPECT_EQ(back.uiNumRiding, 2u);
  EXPECT_EQ(back.pRidingList[1], 4002u);
  EXPECT_EQ(back.pBoardingList[0], 4003u);
  EXPECT_EQ(GetTrackBrace(&coaster_.sTrack, 2)->apsCollisions[0], GetTrackBrace(&coaster_.sTrack, 5));
  {
    const SaveBytes again = Save();
    EXPECT_TRUE(again == bytes) << Differs(again, bytes);
  }
}

TEST_F(CoasterSaving, ABrokenOpenTrackKeepsItsBuildAndRejoinBraces) {
  Build();
  // Adds brace 6, leaving brace 5 between the build brace 4 and the rejoin brace 6.
  ASSERT_NE(Place(31, 26), nullptr);
  sCoasterTrackParams& t = coaster_.sTrack;
  t.uiTrackFlags |= TRACK_BROKEN;
  tag_sTrackBrace* build = GetTrackBrace(&t, 4);
  tag_sTrackBrace* rejoin = GetTrackBrace(&t, 6);
  build->uiFlags |= BRACE_OPEN_END;
  rejoin->uiFlags |= BRACE_REJOIN;
  t.psBuildBrace = build;
  coaster_.psRejoinBrace = rejoin;
  const SaveBytes bytes = Save();
  ASSERT_EQ(Load(bytes), 1);
  ASSERT_NE(coaster_.sTrack.psBuildBrace, nullptr);
  ASSERT_NE(coaster_.psRejoinBrace, nullptr);
  // Compared by number, because the braces are made anew and the old pointers mean nothing after
  // the load.
  EXPECT_EQ(coaster_.sTrack.psBuildBrace->uiNumber, 4u);
  EXPECT_EQ(coaster_.psRejoinBrace->uiNumber, 6u);
  EXPECT_TRUE(coaster_.sTrack.uiTrackFlags & TRACK_BROKEN);
}

TEST_F(CoasterSaving, DamagedRecordsFailTheLoad) {
  Build();
  const SaveBytes good = Save();
  // Offsets into this particular save: the braces start at 54 because the station has exactly one
  // 2-byte collision. The trains are counted back from the end, 278 - 120 = 158, which holds only
  // while nobody is aboard.
  const size_t record = 16, station = 48, brace = 52 + 2, trains = good.size() - 2 * kTrainBlock;
  struct Case {
    const char* what;
    std::function<void(SaveBytes&)> damage;
  } cases[] = {
      {"too many coasters", [](SaveBytes& b) { b[0] = 0, b[1] = 1; }},
      {"a table count past the table", [](SaveBytes& b) { b[4] = 0, b[5] = 1; }},
      {"a free entry past the table", [](SaveBytes& b) { b[8] = 1, b[9] = 1; }},
      {"more holes than room", [](SaveBytes& b) { b[12] = 255; }},
      {"a pylon off the map", [&](SaveBytes& b) { b[brace + 8] = 200; }},
      {"no such entrance", [&](SaveBytes& b) { b[record + 10] = 99; }},
      {"instance id 0", [&](SaveBytes& b) { b[record + 12] = 0; }},
      {"instance id 256", [&](SaveBytes& b) { b[record + 12] = 0, b[record + 13] = 1; }},
      {"more active trains than made", [&](SaveBytes& b) { b[record + 24] = 3; }},
      {"nine station collisions", [&](SaveBytes& b) { b[station] = 9; }},
      {"stack index 5", [&](SaveBytes& b) { b[brace + 12] = 5; }},
      {"nine collisions", [&](SaveBytes& b) { b[brace + 33] = 9; }},
      {"a collision with no brace", [&](SaveBytes& b) { b[station + 4] = 200; }},
      {"more cars than made", [&](SaveBytes& b) { b[trains + 4] = 4; }},
      {"more riders than seats", [&](SaveBytes& b) { b[trains + 27 + 4] = 5; }},
      {"cut in a train", [&](SaveBytes& b) { b.resize(trains + 30); }},
      {"cut in the record", [](SaveBytes& b) { b.resize(30); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so one failure cannot hide behind another. Values are
    // little-endian: bytes 0 and 1 at the start of a field read as 256.
    SaveBytes bytes = good;
    c.damage(bytes);
    EXPECT_EQ(Load(bytes), 0) << c.what;
  }
  // The undamaged bytes must still load after all the failures, so a rejected load may not leave
  // state behind that blocks the next.
  EXPECT_EQ(Load(good), 1);
}

}  // namespace
