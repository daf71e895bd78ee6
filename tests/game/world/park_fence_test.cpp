// The kit level's park fence: drawn at level start, purchases allowed or refused and priced, and the
// fence written back to its balance file and read again.
#include "game/world/park_fence.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/world/track_walks.h"
#include "tests/game/world/tools_fixture.h"

namespace kvl::test {
namespace {

constexpr int32_t kLandPrice = 50;

// The kit's fence: start (68, 64), end (60, 64), clicks (-16, 0) (16, 0) (16, 32) (-16, 32).
class ParkFence : public ToolsLevel {
 protected:
  void SetUp() override {
    openWholeMap_ = false;
    ToolsLevel::SetUp();
    data_.Sam("data:levels:jungle:Standard.sam").Set("Costs.MapCell", kLandPrice);
    data_.WriteGameFolder(game());
    // The theme's start fence, as the game object loads it with the theme.
    ASSERT_EQ(gHoardingsBalance434C.Load("data:levels:jungle:hoardings.sam", LOAD_REPLACE), 1);
    NewWorld();
  }
  void TearDown() override {
    gHoardingsBalance434C.Init();
    gModLandThinStrips = gModLandUnbought = gModLandFairPrice = gModLandRoughEdges = false;
    gActionRecorder.mReplaying = 0;
    ToolsLevel::TearDown();
  }
  bool Outside(int x, int y) { return Cell(x, y)->IsFlag(MAPFLAG_OUTSIDE); }
  CTrackCell& Track(int x, int y) { return *world_->mMap.GetTrackCell(x, y); }
  int32_t Price(int ax, int ay, int bx, int by) {
    if (!LLCC_IsHoardingEditLegal(ax, ay, bx, by, true)) return -1;
    return LLCC_SystemGetSessionCost();
  }
};

TEST_F(ParkFence, TheLevelStartsWithItsFenceAndTheLandInside) {
  EXPECT_EQ(gHoardingRight, 68);
  EXPECT_EQ(gHoardingBottom, 64);
  EXPECT_EQ(gHoardingLeft, 60);
  for (auto [x, y] : {std::pair{68, 64}, {84, 64}, {84, 80}, {84, 96}, {70, 96}, {52, 96}})
    EXPECT_TRUE(Track(x, y).IsHoarding()) << x << " " << y;
  EXPECT_FALSE(Outside(70, 70));
  EXPECT_FALSE(Outside(82, 94));
  EXPECT_FALSE(Outside(62, 64));  // the entrance strip
  EXPECT_TRUE(Outside(40, 40));
  EXPECT_TRUE(Outside(90, 70));
  EXPECT_TRUE(LLCC_IsPatrolAreaLegal(70, 70, 72, 72));
  EXPECT_FALSE(LLCC_IsPatrolAreaLegal(10, 10, 20, 20));
  EXPECT_FALSE(LLCC_IsPatrolAreaLegal(200, 200, 210, 210));
  // A replayed rectangle far beyond the map is judged by the map's cells it covers, at once.
  EXPECT_TRUE(LLCC_IsPatrolAreaLegal(-2000000000, -2000000000, 2147483647, 2147483647));
}

TEST_F(ParkFence, PurchasesAreAllowedOnlyWhereTheyMeetTheFenceProperly) {
  struct Case {
    const char* what;
    int ax, ay, bx, by;
    bool thin;
    bool legal;
  } cases[] = {
      {"a strip two wide", 84, 70, 86, 80, false, false},
      {"a strip two wide with thin strips", 84, 70, 86, 80, true, true},
      {"land beside the fence", 84, 70, 90, 80, false, true},
      {"an edge through the start point", 66, 58, 72, 64, false, false},
      {"wholly outside", 10, 10, 20, 20, false, false},
      {"wholly inside", 70, 70, 76, 76, false, false},
      {"off the map", 120, 120, 130, 126, false, false},
  };
  for (const Case& c : cases) {
    gModLandThinStrips = c.thin;
    EXPECT_EQ(LLCC_IsHoardingEditLegal(c.ax, c.ay, c.bx, c.by, false), c.legal) << c.what;
  }
}

TEST_F(ParkFence, APurchaseIsPricedAndEnlargesThePark) {
  // Cells strictly inside the new fence blocks: x 86..89, y 72..79.
  EXPECT_EQ(Price(84, 70, 90, 80), 4 * 8 * kLandPrice);
  // Fair prices skip water and rock.
  gModLandFairPrice = true;
  const int32_t fair = Price(84, 70, 90, 80);
  Cell(88, 74)->mType = CELL_WATER;
  Cell(88, 75)->mType = CELL_FREEFORM;
  EXPECT_EQ(Price(84, 70, 90, 80), fair - 2 * kLandPrice);
  Cell(88, 74)->mType = Cell(88, 75)->mType = CELL_GRASS;
  gModLandFairPrice = false;

  // Short of money: refused and marked, unless a replay buys it.
  Bank()->mBalance = 100;
  gLLCCC204 = 0;
  EXPECT_FALSE(LLCC_IsHoardingEditLegal(84, 70, 90, 80, true));
  EXPECT_EQ(gLLCCC204, 1);
  gActionRecorder.mReplaying = 1;
  EXPECT_TRUE(LLCC_IsHoardingEditLegal(84, 70, 90, 80, true));
  gActionRecorder.mReplaying = 0;

  // Bought with the tool: charged once and the land joins the park behind a new fence.
  Bank()->mBalance = 100000;
  LLCC_SystemSetMode(EDIT_BUY_LAND, false);
  LLCM_LeftMouseButtonUp(84, 70, 0, false);
  LLCM_LeftMouseButtonUp(90, 80, 0, false);
  EXPECT_EQ(Bank()->GetBalance(), 100000 - 4 * 8 * kLandPrice);
  EXPECT_FALSE(Outside(87, 75));
  EXPECT_TRUE(Track(90, 76).IsHoarding());
  EXPECT_TRUE(Outside(93, 75));
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
}

TEST_F(ParkFence, TheFenceFileReadsBackAsTheSamePoints) {
  const std::string text = LLCC_HoardingsBalanceText();
  EXPECT_EQ(text,
            "HoardingClicks[0].X\t0\nHoardingClicks[0].Y\t0\n\n"
            "HoardingClicks[1].X\t16\nHoardingClicks[1].Y\t0\n\n"
            "HoardingClicks[2].X\t16\nHoardingClicks[2].Y\t32\n\n"
            "HoardingClicks[3].X\t-16\nHoardingClicks[3].Y\t32\n\n"
            "HoardingClicks[4].X\t512\nHoardingClicks[4].Y\t512\n");
  ASSERT_TRUE(LLCC_WriteHoardingsToBalanceFile());
  CHoardingsBalance table;
  const std::string path = std::string(get_theme_path()) + ":hoardings.sam";
  ASSERT_EQ(table.Load(path.c_str(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  const int points[4][2] = {{0, 0}, {16, 0}, {16, 32}, {-16, 32}};
  for (int row = 0; row < 4; ++row) {
    int ex = -1, ey = -1;
    ASSERT_TRUE(table.LocateBalanceTableRow("HoardingClicks", "X", &ex, 1, row));
    ASSERT_TRUE(table.LocateBalanceTableRow("HoardingClicks", "Y", &ey, 1, row));
    EXPECT_EQ(table.Refs()[ex].value[row * table.Refs()[ex].stride].i, points[row][0]) << row;
    EXPECT_EQ(table.Refs()[ey].value[row * table.Refs()[ey].stride].i, points[row][1]) << row;
  }

  // A file that cannot be written leaves the old one as it was.
  std::filesystem::path written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(user()))
    if (e.path().filename() == "hoardings.sam") written = e.path();
  ASSERT_FALSE(written.empty());
  std::filesystem::path blocker = written;
  blocker += ".tmp";
  std::filesystem::create_directories(blocker / "held");
  std::stringstream before;
  before << std::ifstream(written).rdbuf();
  EXPECT_FALSE(LLCC_WriteHoardingsToBalanceFile());
  std::stringstream after;
  after << std::ifstream(written).rdbuf();
  EXPECT_EQ(after.str(), before.str());
  EXPECT_TRUE(LLCC_WriteCompleteHoardingsToBalanceFile());
}

}  // namespace
}  // namespace kvl::test
