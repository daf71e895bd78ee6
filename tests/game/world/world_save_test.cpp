#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/economy/advisor.h"
#include "game/economy/staff_hq.h"
#include "game/people/staff.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/tag_system.h"
#include "studio/FileSystem.h"
#include "tests/game/world/world_fixture.h"

namespace kvl::test {
namespace {

using wml::FileSystem::CMemFile;

std::string Bytes(CMemFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, 0);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

class WorldSave : public WorldTest {
 protected:
  // A small park: services, a few walkers in shared cells, staff lists and the gates.
  void Populate(bool staff = true) {
    world().mStaffHQ = MakeThing<CStaffHQ>()->GetThingId();
    world().mAdvisor = AdvisorAt(1)->GetThingId();
    world().mTagSystem = MakeThing<CTagSystem>()->GetThingId();
    CObject* gates = MakeAttraction(1601);
    RSSE_Setvar(gates->Script(), 1, 1);
    world().mParkGates = gates->GetThingId();
    for (int i = 0; i < 4; ++i) AdvisorAt(200)->mTimeSig = i;
    // Handymen are walkers: a loaded walker plans its way again, so their bytes are not the same twice.
    if (staff)
      for (MapId cell : {MapId{201}, MapId{200}}) STAFF_MakeGeneric(CThing::MODEL_HANDYMAN, cell);
    world().mGameTick = 77;
    world().mRandomSeed = -5;
    world().mNumberOfVisitorsToDate = 12;
  }

  // A real advisor (the one model whose record is all its own) standing in a cell.
  static CAdvisor* AdvisorAt(MapId cell) {
    CAdvisor* a = MakeThing<CAdvisor>();
    a->Move(MapPos{static_cast<uint8_t>((cell - 1) % 128), 128}, MapPos{static_cast<uint8_t>((cell - 1) / 128), 128});
    return a;
  }

  std::string SaveNow() {
    CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    EXPECT_EQ(world().Save(&file), 1);
    return Bytes(file);
  }

  // Empties the world as the saved-game code does, then loads the bytes.
  int LoadBytes(const std::string& bytes) {
    world().DeleteAllThings();
    world().InitThingHeap();
    CMemFile file;
    file.Open(4096);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, 0);
    return world().Load(&file);
  }

  bool TableEmpty() {
    for (const CThingArrayEntry& e : gThingArray)
      if (e.thing) return false;
    return world().GetUsedThingHead() == 0;
  }
};

TEST_F(WorldSave, StaffListsComeBackWithTheirLinks) {
  Populate();
  const std::vector<ThingId> order = UsedIds();
  const std::vector<ThingId> cell = CellIds(200);
  const ThingId handymen = world().mFirstHandyman;
  ASSERT_EQ(LoadBytes(SaveNow()), 1);
  EXPECT_EQ(UsedIds(), order);
  EXPECT_EQ(CellIds(200), cell);
  EXPECT_EQ(world().mFirstHandyman, handymen);
  ASSERT_NE(STAFF_Of(handymen), nullptr);
  EXPECT_EQ(STAFF_Of(handymen)->mNext, handymen - 1);
  EXPECT_EQ(world().GetStaffHQ()->mModel, CThing::MODEL_STAFFHQ);
}

TEST_F(WorldSave, SaveLoadSaveGivesTheSameBytesIdsOrderAndCellLists) {
  Populate(false);
  const std::vector<ThingId> order = UsedIds();
  const std::vector<ThingId> cell = CellIds(200);
  const std::string first = SaveNow();
  ASSERT_EQ(LoadBytes(first), 1);
  EXPECT_EQ(UsedIds(), order);
  EXPECT_EQ(CellIds(200), cell);
  EXPECT_EQ(world().mGameTick, 77u);
  EXPECT_EQ(world().mRandomSeed, -5);
  EXPECT_EQ(GetThing(world().mTagSystem)->mModel, CThing::MODEL_TAGSYSTEM);
  EXPECT_EQ(SaveNow(), first);
  // The compact copy of the things' places is the loaded one, and follows a kill and a delete.
  EXPECT_TRUE(ThingPlacesMatch());
  // The next thing takes the lowest free id.
  GetThing(5)->KillMe();
  EXPECT_TRUE(ThingPlacesMatch());
  world().DeletePendingThings();
  EXPECT_TRUE(ThingPlacesMatch());
  ASSERT_EQ(LoadBytes(SaveNow()), 1);
  EXPECT_EQ(AdvisorAt(1)->GetThingId(), 5);
  EXPECT_TRUE(ThingPlacesMatch());
}

// The controls remember their last lookup; the session that saved and the one that loaded looked
// up other types since, yet both save the same bytes.
TEST_F(WorldSave, TheControlsLastLookupLeavesNoTraceInTheSave) {
  Populate(false);
  CControlManager& controls = world().mControls;
  controls.mObjectControls[0].mObjectId = 3001;
  controls.mObjectControls[1].mObjectId = 3002;
  controls.mNumObjectControls = 2;
  ASSERT_NE(controls.GetObjectControl(3001, 1), nullptr);
  const std::string saved = SaveNow();
  ASSERT_EQ(LoadBytes(saved), 1);
  ASSERT_NE(controls.GetObjectControl(3002, 1), nullptr);
  EXPECT_EQ(SaveNow(), saved);
  // The cache still answers after the save emptied it.
  ASSERT_EQ(controls.GetObjectControl(3001, 1), &controls.mObjectControls[0]);
  EXPECT_EQ(controls.GetObjectControl(3001, 1), &controls.mObjectControls[0]);
}

TEST_F(WorldSave, StreamLayoutTailControlsAndThingTriples) {
  AdvisorAt(1 + 5);
  AdvisorAt(1);
  AdvisorAt(1);
  const std::string bytes = SaveNow();
  uint32_t version;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 2u);
  // Tail: 4 + 19 ids and 6 words... the controls follow at a fixed place and are 4806 bytes.
  CMemFile controls;
  controls.Open(512);
  ASSERT_EQ(world().mControls.Serialise(&controls, 1, 1, 2), 0);
  EXPECT_EQ(controls.GetSize(), 4806);
  // The oldest thing: mX of cell 5, fine 128 is saved as 0x80, 0x05, then the list ends with 0.
  const std::string oldest = std::string("\x80\x05", 2);
  EXPECT_NE(bytes.find(oldest), std::string::npos);
}

TEST_F(WorldSave, KilledThingsWaitingForDeletionAreNotSaved) {
  AdvisorAt(1);
  AdvisorAt(1)->KillMe();
  const std::string bytes = SaveNow();
  ASSERT_EQ(LoadBytes(bytes), 1);
  EXPECT_EQ(UsedIds(), (std::vector<ThingId>{1}));
}

TEST_F(WorldSave, ABankruptWorldLoadsWithSpritesOff) {
  Populate();
  world().mWorldState = CWorld::WORLD_BANKRUPT;
  ASSERT_EQ(LoadBytes(SaveNow()), 1);
  EXPECT_EQ(gESPDrawEnabled, 0);
  world().mWorldState = CWorld::WORLD_RUNNING;
  ASSERT_EQ(LoadBytes(SaveNow()), 1);
  EXPECT_EQ(gESPDrawEnabled, 1);
}

// Offsets into a saved stream of a park with three advisors and nothing else.
struct Corruption {
  const char* what;
  void (*apply)(std::string& bytes, size_t things);
};

void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void Put16(std::string& bytes, size_t at, uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }

TEST_F(WorldSave, UnsoundStreamsFailAsAWholeAndLeaveAnEmptyTable) {
  for (int i = 0; i < 3; ++i) AdvisorAt(1);
  const std::string good = SaveNow();
  // Next and model words, then the advisor's record: its head, two words, eight queue slots of 21
  // bytes, three words, 351 history entries of 16 bytes, the kept tutorial request, a flag, a word.
  const size_t record = 4 + 4 + 8 + 8 + 8 * 21 + 12 + 351 * 16 + 21 + 1 + 4;
  const size_t things = good.size() - 3 * record - 4;      // where "Used Thing Head" stands
  const Corruption cases[] = {
      {"head past the table", [](std::string& b, size_t t) { Put32(b, t, 10240); }},
      {"next past the table", [](std::string& b, size_t t) { Put32(b, t + 4, 60000); }},
      {"a cycle", [](std::string& b, size_t t) { Put32(b, t + 4 + record, 3); }},
      {"a deleted model", [](std::string& b, size_t t) { Put32(b, t + 8, 2); }},
      {"an online visitor", [](std::string& b, size_t t) { Put32(b, t + 8, 18); }},
      {"an unknown model", [](std::string& b, size_t t) { Put32(b, t + 8, 77); }},
      {"a thing off the map", [](std::string& b, size_t t) { Put16(b, t + 12, 0x9000); }},
      {"a staff HQ id naming a visitor", [](std::string& b, size_t) { Put16(b, 40, 1); }},  // mStaffHQ
      {"a cut stream", [](std::string& b, size_t) { b.resize(b.size() - 3); }},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.apply(bytes, things);
    EXPECT_EQ(LoadBytes(bytes), 0);
    EXPECT_TRUE(TableEmpty());
    EXPECT_TRUE(ThingPlacesMatch());
  }
  EXPECT_EQ(LoadBytes(good), 1);
  EXPECT_EQ(UsedIds(), (std::vector<ThingId>{3, 2, 1}));
}

// A save written elsewhere lists an online visitor, or a thing of a model without a record, as its
// next id and model alone: the park loads without it. Here such an entry, id 7, stands between the
// newest of three advisors and the next; its own next id must still keep the list from looping.
TEST_F(WorldSave, AnEntryWithoutARecordIsLeftOutAndTheParkLoads) {
  for (int i = 0; i < 3; ++i) AdvisorAt(1);
  const std::string good = SaveNow();
  const size_t record = 4 + 4 + 8 + 8 + 8 * 21 + 12 + 351 * 16 + 21 + 1 + 4;  // as above
  const size_t things = good.size() - 3 * record - 4;
  auto withEntry = [&](uint32_t model, uint32_t next) {
    std::string bytes = good;
    Put32(bytes, things + 4, 7);  // the newest advisor (3) is followed by id 7
    std::string entry(8, '\0');
    Put32(entry, 0, next);
    Put32(entry, 4, model);
    bytes.insert(things + 4 + record, entry);
    return bytes;
  };
  for (const uint32_t model : {18u, 2u, 0u, 20u, 77u}) {
    SCOPED_TRACE(model);
    ASSERT_EQ(LoadBytes(withEntry(model, 2)), 1);
    EXPECT_EQ(UsedIds(), (std::vector<ThingId>{3, 2, 1}));
    EXPECT_EQ(GetThing(7), nullptr);
    EXPECT_TRUE(ThingPlacesMatch());
    // Saved again, it is the park as this program writes it.
    EXPECT_EQ(SaveNow(), good);
  }
  const struct {
    const char* what;
    uint32_t next;
  } loops[] = {{"itself", 7}, {"a thing already loaded", 3}};
  for (const auto& c : loops) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadBytes(withEntry(18, c.next)), 0);
    EXPECT_TRUE(TableEmpty());
  }
}

// The thing left out stood in a cell: the things still standing there are listed on it again, and
// the new thing that takes the left-out id later is listed on its own cell only, however it moves.
TEST_F(WorldSave, ACellThatListedAThingLeftOutListsTheRestAgain) {
  for (int i = 0; i < 4; ++i) AdvisorAt(1);
  std::string bytes = SaveNow();
  const size_t record = 4 + 4 + 8 + 8 + 8 * 21 + 12 + 351 * 16 + 21 + 1 + 4;  // as above
  const size_t things = bytes.size() - 4 * record - 4;
  // The newest advisor (4), at the head of cell 1's list, is written as an online visitor would be.
  Put32(bytes, things + 8, CThing::MODEL_ONLINE_PERSON);
  bytes.erase(things + 12, record - 8);
  ASSERT_EQ(LoadBytes(bytes), 1);
  EXPECT_EQ(GetThing(4), nullptr);
  // Walked with a bound and stopping at an id without a thing, so a broken list shows as such.
  auto listed = [](MapId cell) {
    std::vector<ThingId> ids;
    for (ThingId id = CCellBase::MapCellOf(cell)->mWho; id && ids.size() < 8; id = GetThing(id)->mMapChild) {
      ids.push_back(id);
      if (!GetThing(id)) break;
    }
    return ids;
  };
  EXPECT_EQ(listed(1), (std::vector<ThingId>{3, 2, 1}));
  CAdvisor* newcomer = AdvisorAt(200);
  ASSERT_EQ(newcomer->GetThingId(), 4);
  newcomer->Move(MapPos{0, 128}, MapPos{0, 128});
  EXPECT_EQ(listed(1), (std::vector<ThingId>{4, 3, 2, 1}));
  newcomer->Move(MapPos{(200 - 1) % 128, 128}, MapPos{(200 - 1) / 128, 128});
  EXPECT_EQ(listed(1), (std::vector<ThingId>{3, 2, 1}));
  EXPECT_EQ(listed(200), (std::vector<ThingId>{4}));
  EXPECT_TRUE(ThingPlacesMatch());
}

TEST_F(WorldSave, ControlCountAboveTheTableFailsTheLoad) {
  CMemFile file;
  file.Open(512);
  world().mControls.mNumObjectControls = 151;
  ASSERT_EQ(world().mControls.Serialise(&file, 1, 1, 2), 0);
  file.Seek(0, 0);
  EXPECT_EQ(world().mControls.Serialise(&file, 0, 1, 2), 1);
}

// The fuzz target's seeds: a small park, an empty one and one whose list loops.
TEST_F(WorldSave, TheFuzzSeedsLoadAsTheyShould) {
  auto seed = [](const char* name) {
    std::ifstream in(std::string(KVL_WORLD_CORPUS) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_EQ(LoadBytes(seed("park")), 1);
  EXPECT_EQ(UsedIds().size(), 15u);
  EXPECT_EQ(world().GetStaffHQ()->mModel, CThing::MODEL_STAFFHQ);
  // The gates come back as the attraction they were; their script variables live in the ride
  // scripts' own module, which this stream does not hold.
  ASSERT_EQ(GetThing(world().mParkGates)->mModel, CThing::MODEL_OBJECT);
  EXPECT_EQ(static_cast<CObject*>(GetThing(world().mParkGates))->mId, 1601);
  EXPECT_EQ(world().mFirstObject, world().mTrafficLights);
  EXPECT_EQ(world().mFirstHandyman, 15);
  EXPECT_EQ(LoadBytes(seed("empty")), 1);
  EXPECT_TRUE(TableEmpty());
  EXPECT_EQ(LoadBytes(seed("cycle")), 0);
  EXPECT_TRUE(TableEmpty());
}

}  // namespace
}  // namespace kvl::test
