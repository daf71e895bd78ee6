// The load road of the repairs: parks saved with what earlier builds left in them, loaded back
// through the full load with the mods on, name each repair in the log, and a save made after holds
// the repaired park; loaded with the mods off they stay as they were saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/mod_flags.h"
#include "content/ride_badges.h"
#include "engine/models/v3e2.h"
#include "game/economy/object.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_db.h"
#include "game/save/save_load.h"
#include "game/shell/game_object.h"
#include "game/sprites/sprite_script.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/save/save_fixture.h"
#include "tests/kit/chunk_file.h"
#include "tests/kit/game_data.h"
#include "tests/kit/load_repair_files.h"
#include "tests/kit/models.h"
#include "tests/kit/sam_text.h"

namespace kvl::test {
namespace {

constexpr uint16_t kEverlasting = 3301, kConsoleRide = 3302;
constexpr uint8_t kNorth = 0x01, kSouth = 0x10;

class LoadRepairs : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    kit::GameData data = kit::Minimal();
    kit::DoorsOnTopRide().Write(data.Sam("data:rides:teacups.sam"));
    data.WriteGameFolder(game());
    ResetRideRecords();
    SCR_InitScriptSystem();
    CMessageCentre::Destroy();
    // The whole map's height grid, two cells of it shut by the level.
    models_.Add("base.md2", kit::DescribedTerrainModel(kit::FlatTerrain(128, 128),
                                                       {kit::ShutCellsName(30, 30, 2, 1, {true, false})}));
    model_ = LoadV3E2Header("base.md2", 2);
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    ASSERT_NE(model_, nullptr);
    ASSERT_TRUE(UseLevelHeightfield(model_));
    // A ride that never wears out, and a console ride whose type puts its doors on its top row.
    kit::SamText everlasting;
    everlasting.Set("Info.IsChoosable", 1);
    everlasting.Row("Upgrades", 0, {{"WearRate", "0"}});
    ASSERT_NE(AddNamedRideRecord(kEverlasting, u"everlasting", everlasting.Render().c_str()), nullptr);
    ASSERT_EQ(LoadRideRecord(kConsoleRide, u"teacups", "data:rides:teacups.sam"), 1);
    RideInfo* console = gRideDatabase.GetRideInfo(kConsoleRide);
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(console->mEntranceY, 0);
    ASSERT_EQ(console->mExitX, 2);
    const std::u16string file = u"Rides:PS1:Teacups.WAD";
    std::copy(file.begin(), file.end(), console->mFileName);
    ASSERT_EQ(world_->SetupNewLevel("data:levels:jungle"), 1);
  }
  void TearDown() override {
    gModBkwWorlds = 0;
    gBkwThemeIsMod = false;
    gModPs1SaveRepair = 0;
    gPs1SaveRepairRides.clear();
    if (world_) world_->ExitLevel();
    world_.reset();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    DestroyLevelHeightfield();
    if (model_) FreeV3E2Header(model_);
    SCR_CloseScriptSystem();
    for (uint16_t id : {kEverlasting, kConsoleRide}) RemoveRideRecord(id);
    SaveTest::TearDown();
  }
  static CObject* Find(uint16_t type) {
    for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
      if (e->thing && e->thing->GetModel() == CThing::MODEL_OBJECT && static_cast<CObject*>(e->thing)->mId == type)
        return static_cast<CObject*>(e->thing);
    return nullptr;
  }
  CMapCell& Cell(int x, int y) { return *world_->mMap.GetMapCell(x, y); }
  static uint32_t Quad(int x, int y) { return gHeightfieldQuads[y * 128 + x]; }
  std::string Load(const char* path) {
    testing::internal::CaptureStderr();
    const int loaded = gSaveLoad.Load(path, nullptr, CSaveLoad::eLoadFullGame);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 1) << gSaveLoad.mLastError << err;
    return err;
  }

  MemoryModels models_;
  tag_sV3E2Header* model_ = nullptr;
  std::unique_ptr<CWorld> world_;
};

TEST_F(LoadRepairs, AConvertedWorldsParkIsRepairedOnLoadAndSavedRepaired) {
  CObject* ride = MakeThing<CObject>(CMap::IdOf(40, 40), kEverlasting, int32_t{0}, int32_t{0});
  ASSERT_NE(ride, nullptr);
  ride->mRemainingLife = 35;
  ride->mTrackRideHandle = static_cast<int32_t>(0xFFFFF107u);
  const int thing = ride->GetThingId();
  // A cell an earlier build saved with the mode of a hidden quad where the level has none.
  Cell(31, 30).mType = CELL_FREEFORM;
  Cell(31, 30).mParentID = 0;
  Cell(31, 30).mFlags = 0;
  Cell(31, 30).mStatusFlags = 0;
  ASSERT_EQ(gSaveLoad.Save("save:old.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  // Mods off: loaded as saved, and nothing said.
  std::string err = Load("save:old.kvls");
  EXPECT_EQ(err.find("bkw-worlds"), std::string::npos) << err;
  ASSERT_NE(Find(kEverlasting), nullptr);
  EXPECT_EQ(Find(kEverlasting)->mRemainingLife, 35.0f);
  EXPECT_EQ(Cell(31, 30).mType, CELL_FREEFORM);
  EXPECT_FALSE(Quad(30, 30) & 1u);

  gModBkwWorlds = 1;
  gBkwThemeIsMod = true;
  err = Load("save:old.kvls");
  char line[200];
  std::snprintf(line, sizeof line,
                "debug: port: bkw-worlds: ride %d (type %d) built from past the bumper ride templates: id fffff107 "
                "loaded as fffffa07\n",
                thing, kEverlasting);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  std::snprintf(line, sizeof line,
                "debug: port: bkw-worlds: ride %d (type %d) never wears out: remaining life 35 restored to 100\n", thing,
                kEverlasting);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_NE(err.find("debug: port: bkw-worlds: "), std::string::npos);
  EXPECT_NE(err.find(" map cells and 0 track cells saved with a hidden quad's mode reset as land\n"), std::string::npos)
      << err;
  // The level's shut cell is shut again under the loaded park; the cell saved as hidden is land.
  EXPECT_TRUE(Quad(30, 30) & 1u);
  EXPECT_FALSE(Quad(31, 30) & 1u);
  EXPECT_EQ(Cell(31, 30).mType, CELL_GRASS);
  ASSERT_EQ(gSaveLoad.Save("save:repaired.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  gModBkwWorlds = 0;
  err = Load("save:repaired.kvls");
  const CObject* again = Find(kEverlasting);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mRemainingLife, 100.0f);
  EXPECT_EQ(static_cast<uint32_t>(again->mTrackRideHandle), 0xFFFFFA07u);
  EXPECT_EQ(Cell(31, 30).mType, CELL_GRASS);
}

TEST_F(LoadRepairs, AConsoleRideGetsItsDoorsWhereItsTypePutsThem) {
  CObject* ride = MakeThing<CObject>(CMap::IdOf(50, 50), kConsoleRide, int32_t{0}, int32_t{0});
  ASSERT_NE(ride, nullptr);
  ride->mAngle = 0;
  // As an earlier build placed it: body at (50..52, 50..52), doors on the bottom row, a queue of two
  // cells down from the entrance to a path along row 55, and a path along row 47 above the ride.
  const uint16_t id = ride->GetMapId();
  for (int y = 50; y < 53; ++y)
    for (int x = 50; x < 53; ++x) {
      Cell(x, y).mType = CELL_RIDE;
      Cell(x, y).mParentID = id;
      Cell(x, y).mFlags = 0;
    }
  Cell(51, 52).mType = CELL_RIDE_ENTRANCE;
  Cell(51, 52).mDirection = kNorth;
  Cell(51, 52).mNeighbours = kSouth;
  Cell(52, 52).mType = CELL_RIDE_EXIT;
  Cell(52, 52).mDirection = kSouth;
  for (int y = 53; y < 55; ++y) {
    Cell(51, y).mType = CELL_QUEUE;
    Cell(51, y).mParentID = id;
    Cell(51, y).mDirection = kNorth;
    Cell(51, y).mNeighbours = kNorth | kSouth;
    Cell(51, y).mFlags = 0;
  }
  for (int x = 45; x < 58; ++x)
    for (int y : {47, 55}) {
      Cell(x, y).mType = CELL_PATH;
      Cell(x, y).mParentID = 0;
      Cell(x, y).mFlags = 0;
    }
  for (int y = 48; y < 50; ++y)
    for (int x = 45; x < 58; ++x) Cell(x, y).mFlags = 0;
  ride->mTopLeft = CMap::IdOf(50, 50);
  ride->mEntryPos = CMap::IdOf(51, 52);
  ride->mExitPos = CMap::IdOf(52, 52);
  ride->mFlags |= CObject::FLAG_QUEUE;
  const ThingId rideThing = ride->GetThingId();
  // Two more of the type: one turned 45 degrees, one whose exit would lie past the map's right edge.
  CObject* turned = MakeThing<CObject>(CMap::IdOf(70, 70), kConsoleRide, int32_t{45}, int32_t{0});
  CObject* edge = MakeThing<CObject>(CMap::IdOf(90, 70), kConsoleRide, int32_t{0}, int32_t{0});
  ASSERT_TRUE(turned && edge);
  turned->mAngle = 45;
  edge->mAngle = 0;
  edge->mTopLeft = CMap::IdOf(126, 70);
  for (CObject* o : {turned, edge}) {
    o->mEntryPos = CMap::IdOf(20, 20);
    o->mExitPos = CMap::IdOf(21, 20);
    o->mFlags |= CObject::FLAG_QUEUE;
  }
  ASSERT_EQ(gSaveLoad.Save("save:console.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  // The switch on with another ride's key, or off with this one's: nothing.
  gModPs1SaveRepair = 1;
  gPs1SaveRepairRides = {"rides/ps1/other"};
  std::string err = Load("save:console.kvls");
  EXPECT_EQ(err.find("ps1-rides"), std::string::npos) << err;
  gModPs1SaveRepair = 0;
  gPs1SaveRepairRides = {"rides/ps1/teacups"};
  err = Load("save:console.kvls");
  EXPECT_EQ(err.find("ps1-rides"), std::string::npos) << err;
  EXPECT_EQ(Cell(51, 52).mType, CELL_RIDE_ENTRANCE);

  gModPs1SaveRepair = 1;
  err = Load("save:console.kvls");
  std::string lines;
  for (size_t at = err.find("port: ps1-rides: "); at != std::string::npos; at = err.find("port: ps1-rides: ", at + 1))
    lines += err.substr(at, err.find('\n', at) + 1 - at);
  // The things are walked newest first.
  EXPECT_EQ(lines,
            "port: ps1-rides: rides/ps1/teacups at rotation 0 keeps its doors (not a ride the repair knows)\n"
            "port: ps1-rides: rides/ps1/teacups at rotation 0: doors moved, 2 queue cells now paths, 4 cells laid, "
            "queue joined, exit joined\n")
      << err;
  ASSERT_EQ(gSaveLoad.Save("save:doors.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  gModPs1SaveRepair = 0;
  err = Load("save:doors.kvls");
  const CObject* again = static_cast<const CObject*>(GetThing(rideThing));
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->mId, kConsoleRide);
  EXPECT_EQ(again->mEntryPos, CMap::IdOf(51, 50));
  EXPECT_EQ(again->mExitPos, CMap::IdOf(52, 50));
  EXPECT_EQ(Cell(51, 50).mType, CELL_RIDE_ENTRANCE);
  EXPECT_EQ(Cell(52, 50).mType, CELL_RIDE_EXIT);
  EXPECT_EQ(Cell(51, 52).mType, CELL_RIDE);
  EXPECT_EQ(Cell(52, 52).mType, CELL_RIDE);
  for (int y = 53; y < 55; ++y) EXPECT_EQ(Cell(51, y).mType, CELL_PATH) << y;
  for (int y = 48; y < 50; ++y) {
    EXPECT_EQ(Cell(51, y).mType, CELL_QUEUE) << y;
    EXPECT_EQ(Cell(52, y).mType, CELL_PATH) << y;
  }
}


// The level's bridge walkway, status 0x80 in the theme's attribute map over the level's shut cell
// (30, 30), which an earlier build saved as a path: loaded with the mods on, the path is taken up
// and the cell is the footbridge cell again; the walkway's cells over open quads stay as saved.
TEST_F(LoadRepairs, AWalkwaySavedAsAPathOverAShutQuadIsAFootbridgeCellAgain) {
  // Bytes around (30, 30) whatever the map's start rows, so the cell's own byte is among them.
  std::string attributes(size_t{128} * 128, '\0');
  for (int r = 28; r <= 32; ++r)
    for (int c = 28; c <= 32; ++c) attributes[size_t(r) * 128 + c] = '\x80';
  // The map's reader takes the file from the game folder; the engine's file calls, which find it
  // first, read the test's memory files.
  const std::string bytes = kit::AttributeMap(128, 128, attributes);
  const std::filesystem::path map = game() / "data" / "levels" / "jungle" / "Terrain" / "Base.map";
  ASSERT_TRUE(std::filesystem::exists(map));
  std::ofstream(map, std::ios::binary | std::ios::trunc) << bytes;
  models_.Add("data:levels:jungle:Terrain:Base.map", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The repair reads the theme's own attribute map again.
  struct Theme {
    std::string saved = gGame.currentThemeName;
    Theme() { gGame.currentThemeName = "jungle"; }
    ~Theme() { gGame.currentThemeName = saved; }
  } theme;
  for (int x : {30, 31}) {
    Cell(x, 30).mType = CELL_PATH;
    Cell(x, 30).mParentID = 0;
    Cell(x, 30).mFlags = 0;
    Cell(x, 30).mStatusFlags = 0;
  }
  ASSERT_EQ(gSaveLoad.Save("save:walkway.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  std::string err = Load("save:walkway.kvls");
  EXPECT_EQ(err.find("bridge walkway"), std::string::npos) << err;
  EXPECT_EQ(Cell(30, 30).mType, CELL_PATH);

  gModBkwWorlds = 1;
  gBkwThemeIsMod = true;
  err = Load("save:walkway.kvls");
  EXPECT_NE(err.find("debug: port: bkw-worlds: 1 bridge walkway cells (1 of them path) made footbridge cells\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(Cell(30, 30).mType, CELL_FREEFORM2);
  EXPECT_EQ(Cell(30, 30).mStatusFlags, 0x80);
  EXPECT_FALSE(Cell(30, 30).mFlags & MAPFLAG_OUTSIDE);  // as saved: inside the park
  EXPECT_EQ(Cell(31, 30).mType, CELL_PATH);              // over an open quad
  EXPECT_EQ(Cell(31, 30).mStatusFlags, 0);
}

}  // namespace
}  // namespace kvl::test
