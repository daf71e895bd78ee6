// Repairs of parks saved on converted worlds, on parks the tests build: the level's descriptors of
// shut cells and the tunnel top, lost fence posts, renumbered types and their research, old scripts,
// handles, wear and the entrance's outside flags; and nothing at all with the switches off.
#include "game/save/bkw_repairs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log_keeper.h"
#include "engine/models/hfield_record.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/bkw_tunnel_prepared.h"
#include "engine/terrain/hfield.h"
#include "game/economy/object.h"
#include "game/economy/research_lab.h"
#include "game/input/object_controls.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/bkw_shut_cells.h"
#include "game/world/bkw_extras.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "host/content_overlays.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/kit/load_repair_files.h"
#include "tests/kit/models.h"
#include "tests/kit/rse_files.h"

namespace kvl::test {
namespace {

// Opposite directions lie four bits apart (0x01 and 0x10, 0x04 and 0x40), so a link from one post
// to the next is answered by the other nibble's bit in its neighbour. Rows grow downwards: kDown
// leads from y = 10 to y = 12.
constexpr uint8_t kUp = 0x01, kRight = 0x04, kDown = 0x10, kLeft = 0x40;

// The converted worlds' switch and theme flag held for one test.
struct ConvertedWorld {
  // Both flags are set together because the repairs need both. The destructor puts them to off,
  // not to their earlier values, so two of these must not overlap: tests that try several settings
  // give each its own block or loop pass.
  ConvertedWorld(bool mods, bool theme) {
    gModBkwWorlds = mods;
    gBkwThemeIsMod = theme;
  }
  ~ConvertedWorld() {
    gModBkwWorlds = 0;
    gBkwThemeIsMod = false;
  }
};

// ---- Descriptors ----

TEST(BkwDescriptors, TunnelTopsParseOnlyWhenWholeAndOnTheMap) {
  // The eleven fields are the outer rectangle (x, y, width, height), the tunnel top in the same
  // order, its level, then the shut and covered masks in hex. Trailing spaces pass, other trailing
  // text fails. A mask holds 64 bits, so a 9 x 8 top is refused. The map ends at 128: 120 + 9 =
  // 129 is over. The top must lie inside the rectangle: 16 + 4 = 20 passes the right edge at 10 +
  // 8 = 18.
  const struct {
    const char* text;
    bool ok;
  } rows[] = {
      {"10 10 8 8 12 12 4 4 5.5 ffff 0f0f", true},
      {"10 10 8 8 12 12 4 4 5.5 ffff 0f0f   ", true},
      {"10 10 8 8 12 12 4 4 5.5 ffff 0f0f x", false},  // one character after the masks
      {"10 10 8 8 12 12 4 4 5.5 ffff", false},
      {"0 0 10 8 0 0 9 8 1 0 0", false},  // 72 cells cannot be masked
      {"0 0 10 8 0 0 8 8 1 0 0", true},   // 64 can
      {"-1 0 4 4 0 0 2 2 1 0 0", false},
      {"120 0 9 4 121 0 2 2 1 0 0", false},
      {"10 10 8 8 9 12 2 2 1 0 0", false},    // origin left of the rectangle
      {"10 10 8 8 16 12 4 2 1 0 0", false},   // tunnel top past the rectangle
      {"10 10 8 8 12 12 0 2 1 0 0", false},
      {"10 10 8 8 12 12 2 2 nan 0 0", false},
  };
  for (const auto& r : rows) {
    BkwTopDescriptor d;
    EXPECT_EQ(ParseBkwTop(r.text, &d), r.ok) << r.text;
  }
  // Parses the good row again to see that each number reaches its own field; the masks differ
  // (ffff and 0f0f), so swapping them would show.
  BkwTopDescriptor d;
  ASSERT_TRUE(ParseBkwTop("10 10 8 8 12 12 4 4 5.5 ffff 0f0f", &d));
  EXPECT_EQ(d.originX, 12);
  EXPECT_EQ(d.topWidth, 4);
  EXPECT_EQ(d.shutMask, 0xffffu);
  EXPECT_EQ(d.coveredMask, 0x0f0fu);
  EXPECT_FLOAT_EQ(d.level, 5.5f);
}

TEST(BkwDescriptors, ShutCellsParseFourToALowerCaseDigit) {
  // After x, y, width and height comes one hex digit for every four cells, rounded up: 3 x 3 = 9
  // cells need exactly three digits, so both 1f and 1f00 fail. A zero width fails, and so does a
  // block past the map, as 127 + 2 = 129. Leading zeros and repeated spaces between fields are
  // accepted.
  const struct {
    const char* text;
    bool ok;
  } rows[] = {
      {"1 2 3 3 1f0", true},    {"1 2 3 3   1f0  ", true}, {"1 2 3 3 1F0", false},  // upper case
      {"1 2 3 3", false},       {"1 2 3 3 ", false},       {"1 2 3 3 1f00", false},  // a digit too many
      {"1 2 3 3 1f0 x", false}, {"0 0 16 16 0", false},    {"127 0 2 1 3", false},
      {"1 2 0 3 1", false},     {"1 2 3 3 1g0", false},    {"129 0 1 1 1", false},
      {"1 2 3 3 1f", false},    {"01 002 3 3 1f0", true},  {"1  2 3 3 1f0", true},
  };
  for (const auto& r : rows) {
    BkwShutDescriptor d;
    EXPECT_EQ(ParseBkwShut(r.text, &d), r.ok) << r.text;
  }
  // Digits are read left to right, each with its lowest bit first: 1 gives 1,0,0,0, then f gives
  // 1,1,1,1, and the 0 supplies the ninth cell. Reading the highest bit first would put the first
  // shut cell at index 3.
  BkwShutDescriptor d;
  ASSERT_TRUE(ParseBkwShut("1 2 3 3 1f0", &d));
  const uint8_t want[9] = {1, 0, 0, 0, 1, 1, 1, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.cells[i], want[i]) << i;
}

// ---- Shut cells before a full load ----

class ShutCells : public ::testing::Test {
 protected:
  // The names carry the descriptors, so what a test passes here is what CloseBkwShutCells finds in
  // the level. A failed ASSERT returns from this helper alone, not from the test that called it.
  // model_ is set before the later checks, so TearDown can free it whichever of them fails.
  void Load(const std::vector<std::string>& names) {
    models_.Add("base.md2", kit::DescribedTerrainModel(kit::FlatTerrain(kAcross, kAcross), names));
    model_ = LoadV3E2Header("base.md2", 2);
    ASSERT_NE(model_, nullptr);
    ASSERT_TRUE(UseLevelHeightfield(model_));
  }
  // The tunnel flags are globals and would carry over into the next test. The level's field is
  // taken down before the model it was made from is freed.
  void TearDown() override {
    gBkwTunnelTopOpen = false;
    gBkwTunnelTopPrepared = false;
    DestroyLevelHeightfield();
    if (model_) FreeV3E2Header(model_);
  }
  // Heights belong to vertices, one more per row than there are cells: with 16 cells across a row
  // has 17, and (3, 3) is entry 3 * 17 + 3 = 54. The reference points into the live field, so
  // tests both raise and read the ground through it.
  float& Height(int column, int row) {
    const sHField* f = HFieldOf(gHeightfieldHeader);
    return V3E2At<float>(f->heights)[row * (f->across + 1) + column];
  }
  // Shut bits are kept per cell, so the row length is the plain cell count: (3, 4) is entry 4 * 16
  // + 3 = 67. They are read from gHeightfieldCopy, while Height reads gHeightfieldHeader; bit 0 is
  // the shut flag.
  static bool Shut(int column, int row) {
    return V3E2At<uint32_t>(gHeightfieldCopy->cells)[row * gHeightfieldCopy->across + column] & 1u;
  }

  static constexpr uint32_t kAcross = 16;
  MemoryModels models_;
  tag_sV3E2Header* model_ = nullptr;
};

TEST_F(ShutCells, DescriptorsPutTheTunnelTopBackAndShutTheirCells) {
  // A 2 x 2 tunnel top at (3, 3): cells (3, 3) and (3, 4) shut, (3, 3) and (4, 3) covered; and two
  // shut cells of a 2 x 2 block at (8, 8).
  kit::TunnelTopDescriptor top;
  // Mask bits run along the top's rows from its own origin, so bit i of this two-wide top is
  // column 3 + i % 2, row 3 + i / 2. Shut 5 has bits 0 and 2, covered 3 has bits 0 and 1. One cell
  // is both, one is only shut, one only covered and one neither.
  top.x = top.y = 2, top.width = top.height = 6;
  top.topX = top.topY = 3, top.topWidth = top.topHeight = 2;
  top.level = 1, top.shut = 5, top.covered = 3;
  // The last two names must be passed over: one has an upper case digit, the other a stray x. The
  // bad shut descriptor names the same block as the good one, and its F would shut all four cells,
  // so the checks that (9, 8) and (8, 9) stay open would catch it being read.
  Load({top.Name(), kit::ShutCellsName(8, 8, 2, 2, {true, false, false, true}), "bkwshut 8 8 2 2 F",
        "bkwtop 2 2 6 6 3 3 2 2 1 5 3 x"});
  // The raised square reaches past the top's own corners, so a repair that lowers too much ground
  // shows as well as one that lowers too little.
  for (int row = 2; row <= 6; ++row)
    for (int column = 2; column <= 6; ++column) Height(column, row) = 7.0f;
  gBkwTunnelTopOpen = true;
  gBkwTunnelTopPrepared = true;

  {
    // The theme flag alone is not enough: heights, shut bits and the open tunnel state must all
    // stay as they are.
    ConvertedWorld off(false, true);
    CloseBkwShutCells();
    EXPECT_EQ(Height(3, 3), 7.0f);
    EXPECT_FALSE(Shut(8, 8));
    EXPECT_TRUE(gBkwTunnelTopOpen);
  }
  ConvertedWorld on(true, true);
  CloseBkwShutCells();
  // Heights come back only at the corners of covered cells.
  for (int row = 2; row <= 6; ++row)
    for (int column = 2; column <= 6; ++column) {
      // A cell's corners are its own vertex and the next one along each axis. Covered cells (3, 3)
      // and (4, 3) therefore take columns 3 to 5 and rows 3 to 4. Row 5 borders just the uncovered
      // cells below, so it keeps 7. The corners return to the flat terrain's 0, not to the
      // descriptor's level of 1.
      const bool corner = column >= 3 && column <= 5 && row >= 3 && row <= 4;
      EXPECT_EQ(Height(column, row), corner ? 0.0f : 7.0f) << column << "," << row;
    }
  // With the ground back in place the top no longer counts as open or prepared.
  EXPECT_FALSE(gBkwTunnelTopOpen);
  EXPECT_FALSE(gBkwTunnelTopPrepared);
  // Shutting and covering are independent: (4, 3) got its heights back yet stays open, and (3, 4)
  // is shut though its lower corners stay raised.
  EXPECT_TRUE(Shut(3, 3));
  EXPECT_FALSE(Shut(4, 3));
  EXPECT_TRUE(Shut(3, 4));
  EXPECT_FALSE(Shut(4, 4));
  EXPECT_TRUE(Shut(8, 8));
  EXPECT_FALSE(Shut(9, 8));
  EXPECT_FALSE(Shut(8, 9));
  EXPECT_TRUE(Shut(9, 9));
}

// The engine's own heights of the field (as the running tunnel top finds them) come back with the
// live field's: the ground drawn and walked matches the ground the park reads.
TEST_F(ShutCells, ClosingTheTopPutsTheHeightsBackInTheEnginesCacheToo) {
  // The same tunnel top as in the test above, so the same six vertices must come back, this time
  // in two places.
  kit::TunnelTopDescriptor top;
  top.x = top.y = 2, top.width = top.height = 6;
  top.topX = top.topY = 3, top.topWidth = top.topHeight = 2;
  top.level = 1, top.shut = 5, top.covered = 3;
  Load({top.Name()});
  const sHField* live = HFieldOf(gHeightfieldHeader);
  for (int row = 2; row <= 6; ++row)
    for (int column = 2; column <= 6; ++column) Height(column, row) = 7.0f;
  // The cache has one height for each vertex of the live field and starts at 7 throughout, so a
  // value of 0 can only have been written by the repair.
  std::vector<float> cached(live->vertexCount, 7.0f);
  auto engine = std::make_unique<CHField>();
  // The engine object borrows both pointers: the record stays the level's and the heights stay the
  // vector's. Sharing the live record ties this cache to the field being repaired.
  engine->mRecord = live;
  engine->mHeights = cached.data();
  CHField* const before = gei_HField;
  gei_HField = engine.get();
  gBkwTunnelTopOpen = true;
  {
    ConvertedWorld on(true, true);
    CloseBkwShutCells();
  }
  // The global goes back before the checks, so it does not point at this test's object once the
  // test ends.
  gei_HField = before;
  for (int row = 2; row <= 6; ++row)
    for (int column = 2; column <= 6; ++column) {
      const bool corner = column >= 3 && column <= 5 && row >= 3 && row <= 4;
      const float want = corner ? 0.0f : 7.0f;
      EXPECT_EQ(Height(column, row), want) << column << "," << row;
      // The cache uses the same row length as the live field, cells across plus one, so one index
      // serves both.
      EXPECT_EQ(cached[row * (live->across + 1) + column], want) << column << "," << row;
    }
  // The borrowed pointers are taken out before the object is destroyed, since neither block of
  // memory is its own.
  engine->mRecord = nullptr;
  engine->mHeights = nullptr;
}

// ---- Fence posts ----

TEST(BkwHoardingPosts, WalkwayCornersLinkedToTheFenceBecomePosts) {
  std::vector<BkwHoardingCell> cells(128 * 128);
  auto at = [&](int x, int y) -> BkwHoardingCell& { return cells[x + 128 * y]; };
  // Makes the pattern the repair looks for: a footbridge corner whose right, lower and diagonal
  // neighbours are walkway cells naming it as parent. Parent numbers are the cell index plus one,
  // so (12, 10) is written as 12 + 1280 + 1 = 1293.
  auto candidate = [&](int x, int y) {
    at(x, y).onFootbridge = 1;
    const uint16_t self = static_cast<uint16_t>(x + 128 * y + 1);
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
      at(x + dx, y + dy).mType = 12;
      at(x + dx, y + dy).mParentID = self;
    }
  };
  // A real post at (10, 10) linking right, two candidates at (12, 10) and (12, 12), one alone at
  // (40, 40) and a footbridge corner whose walkway belongs to another cell at (60, 60).
  at(10, 10) = {25, 0, kRight, kRight, 0x1234, 0, 0};
  // Posts link across two cells, not one: (12, 10) is two to the right of the real post and (12,
  // 12) two below that, so the second joins the fence only by way of the first.
  candidate(12, 10);
  candidate(12, 12);
  candidate(40, 40);
  candidate(60, 60);
  at(61, 60).mParentID = 5;
  // Kept to compare the rejected cells with, and to undo the first run before the second one,
  // because the repair writes into the array it is given.
  const std::vector<BkwHoardingCell> before = cells;

  std::vector<int> restored;
  // The count and the list agree, and the list holds plain zero-based indices, 1292 and 1548,
  // unlike the parent numbers, which are one higher.
  EXPECT_EQ(BkwRestoreLostHoardingPosts(cells.data(), 128, 128, &restored), 2);
  EXPECT_EQ(restored, (std::vector<int>{12 + 128 * 10, 12 + 128 * 12}));
  const BkwHoardingCell& corner = at(12, 10);
  EXPECT_EQ(corner.mType, 25);
  // Left is the real post at (10, 10), down the other restored one at (12, 12). The flags come out
  // as the real post's 0x1234 with the last digit 1.
  EXPECT_EQ(corner.mHoardingNeighbours, kLeft | kDown);
  EXPECT_EQ(corner.mFlags, 0x1231);
  EXPECT_EQ(corner.mDirection, kDown);  // the fence runs on from the post on its left
  // The fence turns here, from left to down, which counts as one overlap; the end post below, with
  // a single link, has 0.
  EXPECT_EQ(corner.mOverlapCounter, 1);
  const BkwHoardingCell& end = at(12, 12);
  EXPECT_EQ(end.mHoardingNeighbours, kUp);
  // This post's neighbour is itself a restored one, and none of the real post's upper flag digits
  // appear here.
  EXPECT_EQ(end.mFlags, 0x0001);
  EXPECT_EQ(end.mDirection, kUp);
  EXPECT_EQ(end.mOverlapCounter, 0);
  // A complete pattern with no fence near it is left alone, and so is one where a single walkway
  // cell names another parent: all three must agree.
  for (auto [x, y] : {std::pair{40, 40}, {60, 60}}) {
    EXPECT_EQ(at(x, y).mType, before[x + 128 * y].mType);
    EXPECT_EQ(at(x, y).mHoardingNeighbours, 0);
  }
  // Only the area given counts: the posts' cells lie past a 12-cell-wide area.
  cells = before;
  // Column 12 is the first one outside a width of 12, so neither candidate is considered. The list
  // of restored cells is optional and may be null.
  EXPECT_EQ(BkwRestoreLostHoardingPosts(cells.data(), 12, 128, nullptr), 0);
}

// ---- Repairs on a park ----

constexpr ObjectId kOldShop = 920, kNewShop = 921, kOldStall = 922, kNewStall = 923, kRide = 924, kBin = 925;

// Gives each test a park with pairs of old and new types, plus helpers to place objects, swap
// their scripts, fill a research lab and capture the log. The base fixture is set up first and
// torn down last, since the types and objects here live in its world.
class BkwRepairs : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    // Each old type shares its research category with a new one that has a research cost. The
    // shops differ in kind (ChillsYouOut against HoldsLitter), so a placed shop's flags can tell
    // which it was saved as; the stalls are alike, so a placed stall's flags cannot.
    gTestRideTypes[kOldShop].ints = {{"Research.Category", 1}, {"UsageInfo.ChillsYouOut", 1}};
    gTestRideTypes[kNewShop].ints = {{"Research.Category", 1}, {"Upgrades[0].CostOfResearch", 500},
                                     {"UsageInfo.HoldsLitter", 1}};
    gTestRideTypes[kOldStall].ints = {{"Research.Category", 2}, {"UsageInfo.ProvidesRelief", 1}};
    gTestRideTypes[kNewStall].ints = {{"Research.Category", 2}, {"Upgrades[0].CostOfResearch", 700},
                                      {"UsageInfo.ProvidesRelief", 1}};
    // Wear depends on the upgrade level: rate 0 at level 0 means the ride never wears, rate 5 at
    // level 1 means it does.
    gTestRideTypes[kRide].ints = {{"Upgrades[0].WearRate", 0}, {"Upgrades[1].WearRate", 5}};
    gTestRideTypes[kBin].ints = {{"UsageInfo.HoldsLitter", 1}};
    // Comes after the entries above; the test that adds further types calls it once more.
    PutRideTypes();
    // The 20, 15 and 5 are the values later expected in a repaired bin script's variables 3, 11
    // and 12; 20 is also the most a bin's contents may be.
    kvl::gBkwBins = BkwBins{1, 20, 15, 5};
    kvl::gBkwOutside = BkwOutsideTable{};
    // -1 marks the extents as unknown, which keeps BkwRepairLate from clearing outside flags until
    // a test sets them.
    gHoardingLeft = gHoardingRight = gHoardingBottom = -1;
  }
  void TearDown() override {
    gHoardingLeft = gHoardingRight = gHoardingBottom = 0;
    kvl::gBkwBins = BkwBins{};
    kvl::gBkwOutside = BkwOutsideTable{};
    EconomyTest::TearDown();
  }
  // Everything is placed on the same map cell; the tests tell objects apart by pointer and thing
  // id.
  CObject* Place(ObjectId type) { return MakeThing<CObject>(MapId{300}, type, int32_t{0}, int32_t{0}); }
  // A script of n variables in place of the object's own.
  static void GiveScript(CObject* o, uint32_t variables, int32_t contents) {
    // The object's own script is stopped first, because its handle is overwritten below and could
    // not be reached afterwards. The new script's owner value carries the thing id in its upper 16
    // bits: thing 3 gives 196608.
    RSSE_KillScript(static_cast<uint32_t>(o->mRideScriptHandle), 0);
    kit::RseFile file;
    file.variables = variables;
    const std::vector<uint8_t> bytes = file.Bytes();
    o->mRideScriptHandle = static_cast<int32_t>(RSSE_InitScriptFromBytes(
        bytes.data(), bytes.size(), "Data:TestScript:old.rse", static_cast<uint32_t>(o->GetThingId()) * 65536u, 1));
    ASSERT_NE(o->Script(), nullptr);
    // Variable 4 holds a bin's contents. Variables count from 0, so a script needs at least five
    // to have it.
    if (variables > 4) RSSE_Setvar(o->Script(), 4, contents);
  }
  // The world refers to the lab by thing id, not by pointer. -1 stands for no most expensive
  // project, which fits the empty list.
  CResearchLab* Lab() {
    CResearchLab* lab = MakeThing<CResearchLab>();
    world().mResearchLab = lab->GetThingId();
    lab->mNumProjects = 0;
    lab->mMostExpensiveProject = -1;
    return lab;
  }
  // Appends a project and raises the count, but leaves mMostExpensiveProject alone: a test that
  // depends on it sets the index itself.
  static void Project(CResearchLab* lab, ObjectId type, int32_t category, float cost, float done = 0) {
    CResearchProject& p = lab->mProjects[lab->mNumProjects++];
    p.mObjId = type;
    p.mCat = category;
    p.mCost = cost;
    p.mResearchDone = done;
  }
  // Placed objects get their new ids first, so the later steps, among them the counts of each type
  // in the park, see the corrected types. The exact log texts below also depend on this order.
  static void RunAll() {
    BkwRepairObjectTypes();
    BkwRepairMap();
    BkwRepairPlacedObjects();
    BkwRepairControlsResearch();
    BkwRepairLate();
  }
  // Takes a plain function pointer, so a repair or RunAll can be passed directly. The captured
  // text is compared whole in several tests, where one stray line would fail them.
  static std::string Captured(void (*run)()) {
    kvl::FlushLogRepeats();  // no earlier test's line counts as repeated here
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(BkwRepairs, WithTheSwitchesOffNothingRuns) {
  // A park holding something for every repair.
  CResearchLab* lab = Lab();
  // The old shop costs nothing to research, while this project's 500 is the new shop's cost: the
  // mark of a renumbered type.
  Project(lab, kOldShop, 1, 500);
  CObject* shop = Place(kOldShop);
  shop->mFlags = 0x40;
  CObject* ride = Place(kRide);
  ride->mRemainingLife = 40;
  // The upper digits FFFFF1 are among those the handle repair rewrites, so this ride offers it
  // something to change.
  ride->mTrackRideHandle = static_cast<int32_t>(0xFFFFF107u);
  CObject* bin = Place(kBin);
  GiveScript(bin, 12, 3);
  // Cell (60, 70) lies on the fence's bottom row within these extents, where the entrance repair
  // clears the outside flag.
  gHoardingLeft = 60, gHoardingRight = 64, gHoardingBottom = 70;
  world().mMap.GetMapCell(60, 70)->mFlags |= MAPFLAG_OUTSIDE;
  // A replaced script gets another handle, so comparing handles shows whether the bin's script was
  // touched.
  const int32_t binScript = bin->mRideScriptHandle;

  // Each combination but both on. One park serves all three passes, because a pass that changed
  // anything would fail its own checks.
  for (const auto& [mods, theme] : {std::pair{false, false}, {true, false}, {false, true}}) {
    ConvertedWorld w(mods, theme);
    EXPECT_EQ(Captured(RunAll), "") << mods << theme;
    EXPECT_EQ(shop->mId, kOldShop);
    EXPECT_EQ(lab->mProjects[0].mObjId, kOldShop);
    EXPECT_EQ(lab->mNumProjects, 1);
    EXPECT_EQ(ride->mRemainingLife, 40.0f);
    EXPECT_EQ(ride->mTrackRideHandle, static_cast<int32_t>(0xFFFFF107u));
    EXPECT_EQ(bin->mRideScriptHandle, binScript);
    EXPECT_TRUE(world().mMap.GetMapCell(60, 70)->mFlags & MAPFLAG_OUTSIDE);
  }
  // The same park in a converted world is repaired.
  ConvertedWorld on(true, true);
  const std::string log = Captured(RunAll);
  // Searched for, not compared whole, as the other repairs write lines of their own here.
  EXPECT_NE(log.find("port: bkw-worlds: 1 placed objects given their types' new ids\n"), std::string::npos) << log;
  EXPECT_EQ(shop->mId, kNewShop);
  EXPECT_EQ(ride->mRemainingLife, 100.0f);
  EXPECT_NE(bin->mRideScriptHandle, binScript);
  EXPECT_FALSE(world().mMap.GetMapCell(60, 70)->mFlags & MAPFLAG_OUTSIDE);
}

TEST_F(BkwRepairs, RenumberedTypesTakeTheirObjectsControlsAndProjects) {
  ConvertedWorld on(true, true);
  CResearchLab* lab = Lab();
  Project(lab, kOldShop, 1, 500);   // stale: its type costs nothing now; the new one costs 500
  Project(lab, kOldStall, 2, 700);  // likewise, with kinds that match both types
  // Saved as the new shop (litter bits), and one as the old shop; a stall matching both.
  CObject* moved = Place(kOldShop);
  // 0xD3 covers the kind bits (0x80, 0x40, 0x10, 0x02, 0x01). They are cleared and one is set:
  // 0x40 fits the new shop's HoldsLitter, 0x02 below fits the old shop's ChillsYouOut. The
  // remaining flags stay as placed.
  moved->mFlags = static_cast<uint16_t>((moved->mFlags & ~0xD3) | 0x40);
  CObject* kept = Place(kOldShop);
  kept->mFlags = static_cast<uint16_t>((kept->mFlags & ~0xD3) | 0x02);
  CObject* stall = Place(kOldStall);
  // The controls have to exist before they can be fetched. The two values set next differ from a
  // fresh control's, so the checks can tell what was carried over and what was made again.
  world().mControls.CheckAllControlsInitialised();
  world().mControls.GetObjectControl(kOldShop, 1)->mAvailable = 0;
  world().mControls.GetObjectControl(kOldShop, 1)->mFirstBuiltTick = 77;

  // Only the shop with the litter bit moves. The stall's kind fits both its types, which is no
  // proof of a change, so it keeps its id.
  std::string log = Captured(BkwRepairObjectTypes);
  EXPECT_EQ(log, "debug: port: bkw-worlds: 1 placed objects given their types' new ids\n");
  EXPECT_EQ(moved->mId, kNewShop);
  EXPECT_EQ(kept->mId, kOldShop);
  EXPECT_EQ(stall->mId, kOldStall);

  log = Captured(BkwRepairControlsResearch);
  EXPECT_EQ(log,
            "debug: port: bkw-worlds: 2 controls of types with no research cost made again from their records, 2 "
            "research projects moved to their types' new ids, 0 added\n");
  EXPECT_EQ(lab->mProjects[0].mObjId, kNewShop);
  // Projects are matched by cost, not by kind, so the stall's project moves although the placed
  // stall did not; that is why the new stall's number in the park is still 0 below.
  EXPECT_EQ(lab->mProjects[1].mObjId, kNewStall);
  const ObjectControl* oldShop = world().mControls.GetObjectControl(kOldShop, 1);
  const ObjectControl* newShop = world().mControls.GetObjectControl(kNewShop, 1);
  // The old control is made afresh and available again, while the tick of 77 has passed to the new
  // type. Each shop type counts one object: the kept one and the moved one.
  EXPECT_EQ(oldShop->mAvailable, 1);
  EXPECT_EQ(oldShop->mNumberInPark, 1);
  EXPECT_EQ(newShop->mNumberInPark, 1);
  EXPECT_EQ(newShop->mFirstBuiltTick, 77);
  EXPECT_EQ(newShop->mAvailable, 0);  // its project is not done
  EXPECT_EQ(world().mControls.GetObjectControl(kNewStall, 1)->mNumberInPark, 0);
}

TEST_F(BkwRepairs, ANewResearchableTypeWithoutAProjectGetsOne) {
  ConvertedWorld on(true, true);
  CResearchLab* lab = Lab();
  // The new stall has its project already and the old types have no research cost, which leaves
  // the new shop as the one type to add.
  Project(lab, kNewStall, 2, 700, 100);
  lab->mMostExpensiveProject = 0;
  world().mControls.CheckAllControlsInitialised();
  EXPECT_EQ(Captured(BkwRepairControlsResearch),
            "debug: port: bkw-worlds: 0 controls of types with no research cost made again from their records, 0 "
            "research projects moved to their types' new ids, 1 added\n");
  ASSERT_EQ(lab->mNumProjects, 2);
  EXPECT_EQ(lab->mProjects[1].mObjId, kNewShop);
  EXPECT_EQ(lab->mMostExpensiveProject, 0);  // 500 is not above the 700 of the first project
}

TEST_F(BkwRepairs, OldScriptsHandlesAndWearArePutRight) {
  ConvertedWorld on(true, true);
  // Bins: one of 16 variables, one of 20 holding more than the capacity, one of 12.
  CObject* fresh = Place(kBin);
  // Sixteen variables is the current size: this script is kept with its 9 items, and just its
  // settings are written. The other two are replaced by scripts of 16 variables: 50 items are cut
  // to the capacity of 20, and the 7 of the 12-variable script are dropped to 0.
  GiveScript(fresh, 16, 9);
  CObject* big = Place(kBin);
  GiveScript(big, 20, 50);
  CObject* small = Place(kBin);
  GiveScript(small, 12, 7);
  // Track-ride handles by their upper bits.
  const struct {
    // The low byte, 42, survives in each case and the digits above it decide: 000000, FFFFFF and
    // FFFFF2 are kept, while FFFFF1 and 000001 both become FFFFFA.
    uint32_t saved, loaded;
  } handles[] = {{0x00000042u, 0x00000042u}, {0xFFFFFF42u, 0xFFFFFF42u}, {0xFFFFF242u, 0xFFFFF242u},
                 {0xFFFFF142u, 0xFFFFFA42u}, {0x00000142u, 0xFFFFFA42u}};
  std::vector<CObject*> tracked;
  for (const auto& h : handles) {
    tracked.push_back(Place(kRide));
    tracked.back()->mTrackRideHandle = static_cast<int32_t>(h.saved);
    // Full life keeps these rides out of the wear repair, which would otherwise add lines to the
    // log compared below.
    tracked.back()->mRemainingLife = 100;
  }
  // Wear: rate 0 at level 0 restores the life; at level 1 (rate 5) or condemned it stays.
  CObject* worn = Place(kRide);
  // The half shows that the life is a float while the log prints it as a whole number, 60.
  worn->mRemainingLife = 60.5f;
  CObject* upgraded = Place(kRide);
  upgraded->mUpgradeLevel = 1;
  upgraded->mRemainingLife = 60;
  CObject* condemned = Place(kRide);
  condemned->mRemainingLife = 60;
  condemned->mState = CObject::CONDEMNED;

  const std::string log = Captured(RunAll);
  EXPECT_EQ(RSSE_Getvar(fresh->Script(), 4), 9);
  EXPECT_EQ(RSSE_Getvar(fresh->Script(), 3), 20);
  EXPECT_EQ(RSSE_Getvar(fresh->Script(), 11), 15);
  EXPECT_EQ(RSSE_Getvar(fresh->Script(), 12), 5);
  ASSERT_EQ(big->Script()->variableCount, 16u);
  EXPECT_EQ(RSSE_Getvar(big->Script(), 4), 20);
  ASSERT_EQ(small->Script()->variableCount, 16u);
  EXPECT_EQ(RSSE_Getvar(small->Script(), 4), 0);
  for (size_t i = 0; i < tracked.size(); ++i)
    EXPECT_EQ(static_cast<uint32_t>(tracked[i]->mTrackRideHandle), handles[i].loaded) << i;
  EXPECT_EQ(worn->mRemainingLife, 100.0f);
  EXPECT_EQ(upgraded->mRemainingLife, 60.0f);
  EXPECT_EQ(condemned->mRemainingLife, 60.0f);

  // Takes four numbers for every format. The wear line uses three; printf evaluates the spare
  // argument and ignores it, hence the 0 passed there.
  auto line = [](const char* format, int a, int b, int c, int d) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return std::string("debug: port: bkw-worlds: ") + text + "\n";
  };
  // The things' list is walked newest first.
  const std::string want =
      line("bin %d (type %d) saved with a %d variable script: given converter 34's, contents %d", small->GetThingId(),
           kBin, 12, 0) +
      line("bin %d (type %d) saved with a %d variable script: given converter 34's, contents %d", big->GetThingId(),
           kBin, 20, 20) +
      "debug: port: bkw-worlds: 2 placed bins given converter 34's script\n" +
      line("ride %d (type %d) built from past the bumper ride templates: id %08x loaded as %08x",
           tracked[4]->GetThingId(), kRide, 0x142, static_cast<int>(0xFFFFFA42u)) +
      line("ride %d (type %d) built from past the bumper ride templates: id %08x loaded as %08x",
           tracked[3]->GetThingId(), kRide, static_cast<int>(0xFFFFF142u), static_cast<int>(0xFFFFFA42u)) +
      line("ride %d (type %d) never wears out: remaining life %d restored to 100", worn->GetThingId(), kRide, 60, 0);
  // Comparing the whole text also proves silence: no line for the 16-variable bin, the three kept
  // handles, the upgraded ride or the condemned one.
  EXPECT_EQ(log, want);
}

TEST_F(BkwRepairs, ShopsScriptsAndOutsideFeatures) {
  ConvertedWorld on(true, true);
  constexpr ObjectId kStand = 926, kFountain = 927, kStatue = 928;
  gTestRideTypes[kStand].ints = {{"Info.WhichUIType", 1}, {"Info.IsChoosable", 1}, {"UsageInfo.RipOffOK", 40}};
  gTestRideTypes[kFountain].ints = {{"Info.WhichUIType", 3}};
  gTestRideTypes[kStatue].ints = {{"Info.WhichUIType", 3}};
  PutRideTypes();
  world().mControls.CheckAllControlsInitialised();
  // Below the record's 40, so the repair has to raise it.
  world().mControls.GetObjectControl(kStand, 1)->mRipOffOK = 25;
  // A shop saved not choosable and idle; one already right.
  CObject* idle = Place(kStand);
  idle->mFlags &= static_cast<uint16_t>(~CObject::FLAG_CHOOSABLE);
  idle->mState = CObject::IDLE;
  CObject* open = Place(kStand);
  // A ride whose animation set asks for SPECIAL and whose script lacks it; one whose script has it.
  tag_sRideAnimSet set{};
  // Bit 0x2 in the animation set is what asks for SPECIAL; the script holds it in variable 10,
  // which is still unset for the first ride and is set by hand for the second.
  set.flags = 0x2;
  constexpr uint32_t kInstance = 5000;
  // The slot points at a local variable, so it and the rides' instance ids are cleared again after
  // the run, before the set goes out of scope.
  gRideAnimSets[kInstance] = &set;
  CObject* special = Place(kRide);
  special->MeshInstanceID = kInstance;
  CObject* started = Place(kRide);
  started->MeshInstanceID = kInstance;
  RSSE_Setvar(started->Script(), 10, 1);
  // The outside features: the fountain stands, the statue is missing.
  Place(kFountain);
  kvl::gBkwOutside.count = 2;
  kvl::gBkwOutside.ids[0] = kFountain;
  kvl::gBkwOutside.ids[1] = kStatue;

  const std::string log = Captured(RunAll);
  special->MeshInstanceID = started->MeshInstanceID = 0;
  gRideAnimSets[kInstance] = nullptr;
  EXPECT_EQ(world().mControls.GetObjectControl(kStand, 1)->mRipOffOK, 40);
  EXPECT_TRUE(idle->mFlags & CObject::FLAG_CHOOSABLE);
  EXPECT_EQ(idle->mState, CObject::FUNCTIONING);
  EXPECT_EQ(RSSE_Getvar(special->Script(), 10), 1);
  CObject* statue = nullptr;
  // Walks the list of things in use, since the repair returns no pointer to what it placed. The
  // model is checked before the cast because the list holds things of other classes too.
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && e->thing->GetModel() == CThing::MODEL_OBJECT && static_cast<CObject*>(e->thing)->mId == kStatue)
      statue = static_cast<CObject*>(e->thing);
  ASSERT_NE(statue, nullptr);
  (void)open;
  char text[200];
  std::string want = "debug: port: bkw-worlds: 1 shop types' RipOffOK raised to their records', 1 placed shops made choosable\n";
  std::snprintf(text, sizeof text,
                "debug: port: bkw-worlds: ride %d (type %d) placed before SPECIAL was set at placement: started\n",
                special->GetThingId(), kRide);
  want += std::string(text) + "debug: port: bkw-worlds: 1 placed rides' scripts given SPECIAL\n";
  std::snprintf(text, sizeof text, "debug: port: bkw-worlds: outside feature %d placed as thing %d\n", kStatue,
                statue->GetThingId());
  // The standing fountain is not counted as missing, so the total is 1 although the table names
  // two features.
  want += std::string(text) + "debug: port: bkw-worlds: 1 of the park's 1 missing outside features placed\n";
  EXPECT_EQ(log, want);
}

TEST_F(BkwRepairs, TheEntrancesOutsideFlagsAreClearedExactly) {
  ConvertedWorld on(true, true);
  CMap& map = world().mMap;
  // With every cell flagged, a cell cleared by mistake shows as clearly as one left out.
  for (int i = 0; i < kMapCells; ++i) map.mMapCells[i].mFlags |= MAPFLAG_OUTSIDE;
  gHoardingLeft = 1, gHoardingRight = 124, gHoardingBottom = 3;
  BkwRepairLate();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 128; ++x) {
      // The cleared area follows from the extents 1, 124 and 3. Rows 3 and 4 are cleared from left
      // - 1 = 0 to right + 3 = 127. Above them, columns 0 to 1 and 125 to 127 are cleared, and the
      // columns between keep the flag. Rows 5 to 7 are looped over to show that the clearing
      // stops.
      const bool row = (y == 3 || y == 4) && x >= 0 && x <= 127;
      const bool sides = y >= 0 && y <= 2 && (x <= 1 || x >= 125);
      EXPECT_EQ((map.GetMapCell(x, y)->mFlags & MAPFLAG_OUTSIDE) == 0, row || sides) << x << "," << y;
    }
  // Unknown extents: nothing.
  for (int i = 0; i < kMapCells; ++i) map.mMapCells[i].mFlags |= MAPFLAG_OUTSIDE;
  // Left and right are still known here: one unknown extent is enough to stop the repair.
  gHoardingBottom = -1;
  BkwRepairLate();
  for (int i = 0; i < kMapCells; ++i) ASSERT_TRUE(map.mMapCells[i].mFlags & MAPFLAG_OUTSIDE) << i;
}


// The lost posts found over the walkways go back into the park's own track cells: fence posts
// linked as the fence runs, with its flags and the overlap count of a corner; the fence's own post
// and the cells of a lone walkway stay as they were.
TEST_F(BkwRepairs, LostFencePostsAreWrittenBackIntoTheParksTrackCells) {
  MemoryModels models;
  models.Add("base.md2", kit::DescribedTerrainModel(kit::FlatTerrain(128, 128), {}));
  tag_sV3E2Header* model = LoadV3E2Header("base.md2", 2);
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(UseLevelHeightfield(model));
  CMap& map = world().mMap;
  auto candidate = [&](int x, int y) {
    // The footbridge is marked in the map's own cells and the walkway in the track cells, two
    // separate grids. The track cell under the corner is left untouched, and that is where the
    // lost post must appear.
    map.GetMapCell(x, y)->mType = CELL_FREEFORM2;
    const uint16_t self = static_cast<uint16_t>(x + 128 * y + 1);
    for (auto [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
      map.GetTrackCell(x + dx, y + dy)->mType = CELL_KART_BLOCK;
      map.GetTrackCell(x + dx, y + dy)->mParentID = self;
    }
  };
  CTrackCell& post = *map.GetTrackCell(10, 10);
  post.mType = CELL_HOARDING;
  post.mHoardingNeighbours = kRight;
  post.mDirection = kRight;
  post.mFlags = 0x1234;
  candidate(12, 10);
  candidate(40, 40);
  // The type of a track cell nobody wrote to. It also serves as the expected value at (12, 10)
  // while the switches are off.
  const int32_t loneType = map.GetTrackCell(40, 40)->mType;

  std::string log;
  {
    ConvertedWorld off(false, true);
    log = Captured(BkwRepairPlacedObjects);
    EXPECT_EQ(map.GetTrackCell(12, 10)->mType, loneType);
  }
  {
    ConvertedWorld on(true, true);
    log = Captured(BkwRepairPlacedObjects);
  }
  EXPECT_NE(log.find("debug: port: bkw-worlds: 1 hoarding posts lost over the walkways put back in the park's fence\n"),
            std::string::npos)
      << log;
  const CTrackCell& corner = *map.GetTrackCell(12, 10);
  EXPECT_EQ(corner.mType, CELL_HOARDING);
  // With no second candidate below, this post has one link, and its direction is that link; in the
  // test on bare cells the same corner had two and ran on downwards.
  EXPECT_EQ(corner.mHoardingNeighbours, kLeft);
  EXPECT_EQ(corner.mDirection, kLeft);
  EXPECT_EQ(corner.mFlags, 0x1231);  // the post's flags, as the walkways' corner posts carry them
  EXPECT_EQ(post.mType, CELL_HOARDING);
  EXPECT_EQ(post.mHoardingNeighbours, kRight);
  EXPECT_EQ(post.mFlags, 0x1234);
  EXPECT_EQ(map.GetTrackCell(40, 40)->mType, loneType);
  // The field is taken down while its model still exists, then the model is freed.
  DestroyLevelHeightfield();
  FreeV3E2Header(model);
}

}  // namespace
}  // namespace kvl::test
