// Ride instances: the object instance table, instancing and claiming, and the ride save module with
// its search past types that are no longer loaded.
#include "game/rides/ride_instances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/ride_support.h"
#include "tests/kit/bytes.h"
#include "tests/kit/kart_looks.h"

namespace kvl::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Saves into a memory file and returns the bytes written. The position is at the end after saving,
// so it has to go back to 0 before the read.
Bytes SaveModule() {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  EXPECT_EQ(SaveRides(&file), 1);
  Bytes out(static_cast<size_t>(file.GetSize()));
  file.Seek(0, 0);
  file.Read(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// Puts the bytes into a memory file, rewinds it and returns what LoadRides answers: 1 when the
// module was accepted, 0 when it was not.
int LoadModule(const Bytes& bytes) {
  wml::FileSystem::CMemFile file;
  file.Open(4096);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  return LoadRides(&file);
}

// The instance table and the type table are global, so they are emptied around each case.
// Instances go before types, because each instance points to its type as its master.
class RideInstances : public testing::Test {
 protected:
  void SetUp() override { ClearRideInstanceTable(); }
  void TearDown() override {
    ClearRideInstanceTable();
    ClearRideTypes();
  }
  // By default the instances share one cell and one set of flags, so they differ in nothing but
  // their entry. The claiming case relies on that.
  static uint32_t Make(uint32_t type, int32_t cellX = 3, int32_t cellY = 4, uint32_t flags = 0x20) {
    const sFixedRideParams place{cellX, cellY, 0, nullptr};
    return InstanceRide(type, flags, &place, 0, 0, nullptr, 0, 0, -1, 0);
  }
  // Live instances, holes, and the lowest free entry counted from zero: with entries 1 and 3 in
  // use this gives 2, 1, 1.
  static std::vector<int32_t> Counters() { return {gRideCountB, gRideCountA, gRideFirstFree}; }
  static uint32_t Word(const Bytes& b, size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b.data() + at, 4);
    return w;
  }
};

TEST_F(RideInstances, TheSharedTableFillsHolesLowestFirst) {
  // Entries are numbered from 1 and index 0 stays unused, as 0 is the answer for a full table. The
  // last argument is a wanted entry, or -1 to take the lowest free one.
  void* table[8] = {};
  int32_t count = 0, holes = 0, lowest = 0;
  SetupObjectInstanceTable(count, holes, lowest);
  int a, b, c;
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &a, -1), 1);
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &b, -1), 2);
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &c, -1), 3);
  RemoveObjectInstanceFromTable(count, holes, lowest, table, 2);
  EXPECT_EQ((std::vector<int32_t>{count, holes, lowest}), (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &b, -1), 2);
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &b, -1), 4);
  // A requested entry changes no counter.
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &a, 6), 6);
  EXPECT_EQ((std::vector<int32_t>{count, holes, lowest}), (std::vector<int32_t>{4, 0, 5}));
  // The requested entry was not counted, so it is cleared by hand; RemoveObjectInstanceFromTable
  // would lower the counters for an instance they do not include.
  table[6] = nullptr;
  // Removing the highest drops the holes right below it.
  RemoveObjectInstanceFromTable(count, holes, lowest, table, 2);
  RemoveObjectInstanceFromTable(count, holes, lowest, table, 3);
  EXPECT_EQ((std::vector<int32_t>{count, holes}), (std::vector<int32_t>{2, 2}));
  // Entries 2 and 3 are already holes when 4, the highest, goes. All three then lie above the last
  // used entry, so the holes fall from 2 to 0 and the next free entry is 2.
  RemoveObjectInstanceFromTable(count, holes, lowest, table, 4);
  EXPECT_EQ((std::vector<int32_t>{count, holes, lowest}), (std::vector<int32_t>{1, 0, 2}));
  // Full: nothing more.
  for (int i = 0; i < 5; ++i) AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &a, -1);
  EXPECT_EQ(AllocateObjectInstanceToTable(count, holes, lowest, 6, table, &a, -1), 0);
}

TEST_F(RideInstances, InstancesAreNumberedAndClaimedOnce) {
  const uint32_t type = AddBareRideType(40, 2);
  // Type 0 and a type index that is not loaded both give instance 0, which means none.
  EXPECT_EQ(InstanceRide(0, 0, nullptr, 0, 0, nullptr, 0, 0, -1, 0), 0u);
  EXPECT_EQ(InstanceRide(99, 0, nullptr, 0, 0, nullptr, 0, 0, -1, 0), 0u);
  EXPECT_EQ(Make(type), 1u);
  EXPECT_EQ(Make(type), 2u);
  EXPECT_EQ(Make(type, 9, 9), 3u);
  EXPECT_EQ(gRideAnimSets[1]->master, gRideTypes[type]);
  EXPECT_EQ(gRideAnimSets[1]->cellX, 3);
  EXPECT_EQ(gRideAnimSets[1]->instanceFlags, 0x20u);
  DestroyRideInstance(2);
  EXPECT_EQ(Counters(), (std::vector<int32_t>{2, 1, 1}));
  EXPECT_EQ(Make(type), 2u);
  EXPECT_EQ(Make(type, 9, 9), 4u);
  SetRideScriptID(4, 17);
  EXPECT_EQ(gRideAnimSets[4]->scriptId, 17u);

  // Two attractions of one type on one cell each claim their own instance, in table order.
  const sFixedRideParams place{3, 4, 0, nullptr};
  // Instances 1 and 2 stand on cell (3, 4), 3 and 4 on (9, 9). Each claim takes one instance out
  // of the search, so the third finds nothing left on this cell.
  EXPECT_EQ(RestoreRideInstance(0, type, 0x20, &place, 0, nullptr, 0, 0, 0), 1u);
  EXPECT_EQ(RestoreRideInstance(0, type, 0x20, &place, 0, nullptr, 0, 0, 0), 2u);
  EXPECT_EQ(RestoreRideInstance(0, type, 0x20, &place, 0, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(RestoreRideInstance(0, type, 0x100, nullptr, 0, nullptr, 0, 0, 0), 0u) << "other flags";
  DestroyRideInstance(4);
  DestroyRideInstance(3);
  EXPECT_EQ(Counters(), (std::vector<int32_t>{2, 0, 2}));
}

TEST_F(RideInstances, TheModuleSavesTheTableWithItsHoles) {
  // An empty table is a length of 12 followed by its three counters, all zero.
  ASSERT_EQ(SaveModule(), (Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(LoadModule(SaveModule()), 1);

  const uint32_t type = AddBareRideType(40, 2);
  Make(type), Make(type), Make(type, 7, 8);
  gRideAnimSets[3]->channels[1].startTime = 1234;
  gRideAnimSets[3]->scriptId = 9;
  DestroyRideInstance(2);
  const Bytes saved = SaveModule();
  // A record is 55 bytes and 44 for each channel, so 143 for two channels, its leading 1 included.
  // A hole is a single 0 byte. The block is then 4 + 12 + 143 + 1 + 143 = 303 bytes, with the hole
  // at 159 and the third entry at 160.
  const uint32_t record = 55 + 44 * 2;
  ASSERT_EQ(saved.size(), 4 + 12 + record + 1 + record);
  EXPECT_EQ(Word(saved, 4), 2u);
  EXPECT_EQ(Word(saved, 8), 1u);
  EXPECT_EQ(Word(saved, 12), 1u);
  EXPECT_EQ(saved[16], 1);
  EXPECT_EQ(saved[16 + record], 0);
  EXPECT_EQ(saved[17 + record], 1);

  ClearRideInstanceTable();
  ASSERT_EQ(LoadModule(saved), 1);
  EXPECT_EQ(Counters(), (std::vector<int32_t>{2, 1, 1}));
  ASSERT_NE(gRideAnimSets[3], nullptr);
  EXPECT_EQ(gRideAnimSets[2], nullptr);
  EXPECT_EQ(gRideAnimSets[3]->cellX, 7);
  EXPECT_EQ(gRideAnimSets[3]->scriptId, 9u);
  EXPECT_EQ(gRideAnimSets[3]->channels[1].startTime, 1234u);
  EXPECT_EQ(Make(type), 2u) << "the hole is taken first";

  // Short or overrunning blocks fail.
  for (size_t cut : {size_t{1}, size_t{50}, saved.size() - 12}) {
    Bytes b(saved.begin(), saved.end() - static_cast<ptrdiff_t>(cut));
    ClearRideInstanceTable();
    EXPECT_EQ(LoadModule(b), 0) << cut;
  }
  Bytes over = saved;
  // The live count is raised to 50 while the bytes still hold two records, so the loader would run
  // past the end if it trusted the number.
  const uint32_t many = 50;
  std::memcpy(over.data() + 4, &many, 4);
  EXPECT_EQ(LoadModule(over), 0);
  const uint32_t tooMany = 20000;
  std::memcpy(over.data() + 4, &tooMany, 4);
  EXPECT_EQ(LoadModule(over), 0);
}

// A record's length depends on its type's channels: 143 bytes for the kept type and 187 for the
// one with three. When the type is not loaded, the loader has to search for the place where the
// next record starts. One gap is bridged, and entries 3 and 4 come back in their own places.
TEST_F(RideInstances, TypesNoLongerLoadedAreSkippedByTheirChannelCount) {
  const uint32_t kept = AddBareRideType(40, 2), gone = AddBareRideType(41, 3);
  Make(kept), Make(gone), Make(kept, 5, 5), Make(kept, 6, 6);
  const Bytes one = SaveModule();
  Make(gone, 7, 7);
  const Bytes two = SaveModule();
  gRideTypes[gone]->typeId = 99;  // the world no longer has type 41

  ClearRideInstanceTable();
  ASSERT_EQ(LoadModule(one), 1);
  EXPECT_NE(gRideAnimSets[1], nullptr);
  EXPECT_EQ(gRideAnimSets[2], nullptr);
  ASSERT_NE(gRideAnimSets[3], nullptr);
  EXPECT_EQ(gRideAnimSets[3]->cellX, 5);
  EXPECT_NE(gRideAnimSets[4], nullptr);
  EXPECT_EQ(Counters(), (std::vector<int32_t>{3, 1, 1}));

  ClearRideInstanceTable();
  ASSERT_EQ(LoadModule(two), 1) << "two missing: the search fails and the rest stay empty";
  EXPECT_NE(gRideAnimSets[1], nullptr);
  for (int e = 2; e <= 5; ++e) EXPECT_EQ(gRideAnimSets[e], nullptr) << e;
  EXPECT_EQ(Counters(), (std::vector<int32_t>{1, 0, 1}));

  // The scan of a saved stream names the first missing type and its entry.
  gRideTypes[gone]->typeId = 41;
  ClearRideInstanceTable();
  Make(kept), Make(kept), Make(kept), Make(kept), Make(gone);
  const Bytes five = SaveModule();
  gRideTypes[gone]->typeId = 99;
  // Eight unrelated bytes stand in front, so the scan has to find the "GSYS" tag and cannot count
  // on the module being at the start.
  Bytes stream = {1, 2, 3, 4, 5, 6, 7, 8};
  auto tag = [&stream](const char* t) {
    kit::Put32(stream, uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]));
  };
  tag("GSYS");
  stream.insert(stream.end(), five.begin(), five.end());
  tag("RSYS");
  // The upper 32 bits are the table entry and the lower ones the type id, so entry 5 of type 41 is
  // reported. Zero means that nothing is missing.
  EXPECT_EQ(PortMissingSavedRideType(stream.data(), stream.size()), (uint64_t{5} << 32) | 41);
  gRideTypes[gone]->typeId = 41;
  EXPECT_EQ(PortMissingSavedRideType(stream.data(), stream.size()), 0u);
  // Twenty bytes are the eight in front, the tag and eight of the module: the scan must stop at
  // the given size and report nothing.
  EXPECT_EQ(PortMissingSavedRideType(stream.data(), 20), 0u);
}

// A track junction piece of the kit as a ride type: a slab with a wall along each side, parts whose
// disable codes are 1, 4, 16 and 64.
class RideInstanceParts : public RideModels {
 protected:
  void SetUp() override {
    RideModels::SetUp();
    ClearRideInstanceTable();
  }
  // Instances go first because they point to the sets. The table entries are then nulled and the
  // count is put back, so no pointer to a set is left in the table when RideModels tears down.
  void TearDown() override {
    ClearRideInstanceTable();
    for (uint32_t index : types_) gRideTypes[index] = nullptr;
    gRideTypeCount = savedTypeCount_;
    RideModels::TearDown();
  }
  // Returns the new type's index, or 0 when the model did not load. The count is raised before it
  // is used as an index, since entry 0 stands for no type.
  uint32_t Junction(uint32_t channels) {
    tag_sRideAnimSet* set = Load("junction", {}, channels, 0x202, kit::TrackPiece("junction", "slab.tga", 1 | 4 | 16 | 64));
    if (!set) return 0;
    set->flags |= RSET_TYPE;
    set->typeId = 17104;
    gRideTypes[++gRideTypeCount] = set;
    types_.push_back(gRideTypeCount);
    return gRideTypeCount;
  }
  // The disable codes of the walls a mesh shows, summed.
  static uint32_t WallsShown(const tag_sMesh* mesh) {
    uint32_t shown = 0;
    for (uint32_t record = 0; record < 4; ++record) {
      const auto* node = DataNodeOfRecord(mesh->model, record);
      if (node && !(node->ul_Flags & 0x80000010u)) shown |= 1u << (2 * record);
    }
    return shown;
  }
  static uint32_t WallsShown(uint32_t instance) { return WallsShown(gRideAnimSets[instance]->mesh); }

  uint32_t savedTypeCount_ = gRideTypeCount;
  std::vector<uint32_t> types_;
};

// A copy hides the walls its mesh option names, the sides where a track goes on, and keeps the
// type's channels whatever the option; the type's own model shows every wall still.
TEST_F(RideInstanceParts, ACopyHidesThePartsItsMeshOptionNames) {
  const uint32_t type = Junction(3);
  ASSERT_NE(type, 0u);
  // What remains is 85 less the option: 21 is 1 + 4 + 16 and leaves 64, while 84 leaves just 1.
  const struct {
    uint32_t option, shown;
  } cases[] = {{0, 85}, {85, 0}, {21, 64}, {84, 1}, {81, 4}, {69, 16}, {17, 68}, {1, 84}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const uint32_t instance = InstanceRide(type, 0, nullptr, c.option, 0, nullptr, 0, 0, -1, 0);
    ASSERT_NE(instance, 0u);
    EXPECT_EQ(WallsShown(instance), c.shown);
    EXPECT_EQ(gRideAnimSets[instance]->numChannels, 3u);
    DestroyRideInstance(instance);
  }
  EXPECT_EQ(WallsShown(gRideTypes[type]->mesh), 85u);
  // A private copy may ask for channels of its own.
  tag_sRideAnimSet* copy = nullptr;
  ASSERT_EQ(InstanceRideAnimSet(gRideTypes[type], nullptr, 0x211F, &copy, 0, 5), 1);
  EXPECT_EQ(copy->numChannels, 5u);
  EXPECT_EQ(WallsShown(copy->mesh), 85u);
  // This copy was made directly from the set and has no entry in the instance table, so
  // DestroyRideInstance cannot release it.
  DestroyRideAnimSetInstance(copy, nullptr, 0);
}

// A saved park brings its pieces back with the walls they hid; a park saved before pieces hid their
// walls (every wall shown in its node state) has them hidden when the piece claims its instance.
TEST_F(RideInstanceParts, APieceComesBackFromASaveShowingOnlyItsOwnWalls) {
  const uint32_t type = Junction(1);
  ASSERT_NE(type, 0u);
  const sFixedRideParams place{6, 8, 0, nullptr};
  ASSERT_EQ(InstanceRide(type, 0x20, &place, 21, 0, nullptr, 0, 0, -1, 0), 1u);
  const Bytes hid = SaveModule();
  ClearRideInstanceTable();
  ASSERT_EQ(LoadModule(hid), 1);
  ASSERT_NE(gRideAnimSets[1], nullptr);
  // Checked before the claim as well, to show that the hidden walls come from the saved node state
  // and not from the option passed to RestoreRideInstance.
  EXPECT_EQ(WallsShown(1u), 64u);
  EXPECT_EQ(RestoreRideInstance(0, type, 0x20, &place, 21, nullptr, 0, 0, 0), 1u);
  EXPECT_EQ(WallsShown(1u), 64u);

  ClearRideInstanceTable();
  // Option 0 hides nothing, which gives the node state of a park from before. After loading all
  // four walls show, and the claim with option 21 brings them down to 64.
  ASSERT_EQ(InstanceRide(type, 0x20, &place, 0, 0, nullptr, 0, 0, -1, 0), 1u);
  const Bytes whole = SaveModule();
  ClearRideInstanceTable();
  ASSERT_EQ(LoadModule(whole), 1);
  EXPECT_EQ(WallsShown(1u), 85u);
  EXPECT_EQ(RestoreRideInstance(0, type, 0x20, &place, 21, nullptr, 0, 0, 0), 1u);
  EXPECT_EQ(WallsShown(1u), 64u);
}

}  // namespace
}  // namespace kvl::test
