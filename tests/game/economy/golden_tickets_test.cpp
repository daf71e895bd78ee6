/*
 * Checks how golden tickets are earned, announced and spent, and how the white-out screen is
 * drawn. The fixture sets low thresholds in a temporary game folder; a test then feeds park
 * figures, moves the clock and calls CheckForTickets or CheckForGlobal, and reads the result from
 * MasterSave and the posted messages. Earned tickets add up to spending power, which SpendTicketOn
 * uses up. The WhiteOut tests stand apart: one counts the quads handed to a callback, the other
 * records the GL calls.
 */
#include "game/economy/golden_tickets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/config.h"
#include "game/coasters/coaster_records.h"
#include "game/economy/research_lab.h"
#include "game/interface/MessageCentre.h"
#include "platform/gl_entry.h"
#include "tests/engine/gl_recorder.h"
#include "tests/game/economy/park_stats_fixture.h"
#include "tests/kit/challenge_sam.h"
#include "tests/kit/profiles.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

class Tickets : public ParkStatsTest {
 protected:
  void SetUp() override {
    ParkStatsTest::SetUp();
    saved_ = config();
    // The theme's global file has to lie under this folder before ChangeCurrentTheme makes jungle
    // current.
    config().gameFolder = dir_.path();
    const auto theme = dir_.path() / "data" / "levels" / "jungle";
    std::filesystem::create_directories(theme);
    std::ofstream(theme / "global.sam", std::ios::binary) << kit::GlobalSam(kit::GlobalParkValues());
    kit::GoldenTicketValues values;
    values.peopleInPark = 10;
    values.recentVisitors = 20;
    values.recentVisitorMonths = 2;
    kit::SamText sam;
    kit::GoldenTicketSam(sam, values);
    LoadBalance(kit::ArrivalValues(), sam.Render());
    MasterSave()->ChangeCurrentTheme("jungle");
    // Research still running: no research ticket.
    CResearchLab* lab = MakeThing<CResearchLab>();
    world().mResearchLab = lab->GetThingId();
    lab->mNumProjects = 1;
    lab->mProjects[0].mCost = 100.0f;
  }
  // The base teardown still runs with the test's config; the saved one goes back last.
  void TearDown() override {
    ParkStatsTest::TearDown();
    config() = saved_;
  }
  static bool Have(int local) { return MasterSave()->HaveTicket(static_cast<GoldenTicketTypeLocal>(local)); }
  // The advisor requests posted so far.
  static std::vector<int> Announced() {
    std::vector<int> messages;
    for (const auto& p : CMessageCentre::Get()->posted)
      if (p.type == 5) messages.push_back(p.value);
    return messages;
  }
  // The checks of every 100th turn up to the tick.
  void RunTo(uint32_t from, uint32_t to) {
    for (uint32_t tick = from; tick <= to; ++tick) {
      world().mGameTick = tick;
      // Steps through all the ticks but checks on multiples of 100: RunTo(1, 150) checks once, at
      // 100, and RunTo(151, 199) not at all.
      if (tick % 100 == 0) GoldenTicketControl().CheckForTickets();
    }
  }

  TempDir dir_;
  Config saved_;
};

TEST_F(Tickets, OneMoreThanThePeopleInParkEarnsAtTheNextCheck) {
  CountedVisitors(10);
  RunTo(1, 150);
  EXPECT_FALSE(Have(1)) << "exactly the threshold earns nothing";
  EXPECT_TRUE(Announced().empty());
  CountedVisitors(1);
  RunTo(151, 199);
  EXPECT_FALSE(Have(1));
  RunTo(200, 200);
  EXPECT_TRUE(Have(1));
  // The first ticket ever: its own announcement, then the two first-ticket requests.
  EXPECT_EQ(Announced(), (std::vector<int>{215, 311, 315}));
  EXPECT_EQ(GoldenTicketControl().HowManyTickets(), 1);
  RunTo(201, 300);
  EXPECT_EQ(Announced().size(), 3u) << "held tickets are not tested again";
}

TEST_F(Tickets, OnlineAndEasyGamesTestNothing) {
  CountedVisitors(50);
  for (int32_t type : {1, 2}) {
    gGameType = type;
    // 50 visitors would pass the threshold of 10 at the check on tick 100, so the missing ticket
    // comes from the game type.
    RunTo(1, 500);
    EXPECT_FALSE(Have(1)) << type;
  }
  gGameType = 0;
  RunTo(501, 600);
  EXPECT_TRUE(Have(1));
}

TEST_F(Tickets, RecentVisitorsNeedTheMonthsToHavePassed) {
  analyser().mLifetimeVisitors = 100;  // more than 20, but the park is new
  RunTo(1, 100);
  EXPECT_FALSE(Have(5));
  // Three months of 30 days later, with 25 of the admissions in the last two months.
  for (int m = 0; m < 3; ++m) analyser().UpdateEndOfMonth();
  // The month ends above were recorded at 100 visitors, so 125 now means 25 recent ones, more than
  // the 20 needed.
  analyser().mLifetimeVisitors = 125;
  // With 30-day months, day 61 is just past 2 x 30 and still earns nothing, while day 91 earns.
  // The test pins these two points; the turning point lies somewhere between them.
  world().mGameTick = TurnsForDays(61);
  GoldenTicketControl().CheckForTickets();
  EXPECT_FALSE(Have(5)) << "two months have not passed yet";
  world().mGameTick = TurnsForDays(91);
  GoldenTicketControl().CheckForTickets();
  EXPECT_TRUE(Have(5));
}

TEST_F(Tickets, ACoasterExactlyAsHighAsTheRecordEarnsNothing) {
  CObject* coaster = Built(850, 0, 40, 40, {{"Bumper.WhichTrackType", 3}});
  // The coaster's track, found by the attraction's station instance.
  tag_sCoasterInstance track{};
  track.uiEntranceID = coaster->MeshInstanceID;
  // The track is a local, linked at the head of the global list. It must be unlinked before the
  // test returns, or the list would point into a dead stack frame. The checks in between are
  // EXPECTs, which go on after a failure, so the unlinking is still reached.
  track.psNext = gCoasterInstances;
  gCoasterInstances = &track;
  track.sTrack.fHighestPoint = 105.9f;  // 105 as a whole number
  GoldenTicketControl().CheckForGlobal();
  EXPECT_EQ(MasterSave()->mEarnedGlobalTicket[0], 0);
  // 106 beats the record of 105; the 105.9 above was cut to 105 and merely equalled it.
  track.sTrack.fHighestPoint = 106.0f;
  GoldenTicketControl().CheckForGlobal();
  gCoasterInstances = track.psNext;
  EXPECT_EQ(MasterSave()->mEarnedGlobalTicket[0], 1);
  EXPECT_EQ(Announced().front(), 220);
}

TEST_F(Tickets, SpendingNeedsThePowerAndBuysOnce) {
  gTestRideTypes[860].ints["UsageInfo.GoldenTicketCost"] = 2;
  PutRideTypes();
  EXPECT_TRUE(GoldenTicketControl().CanIAfford(861)) << "a type without a cost";
  EXPECT_FALSE(GoldenTicketControl().CanIAfford(860));
  EXPECT_FALSE(GoldenTicketControl().SpendTicketOn(860));
  // Two earned tickets make a spending power of 2, exactly the cost of type 860, so the purchase
  // leaves 0.
  MasterSave()->mEarnedSecretTicket[0] = MasterSave()->mEarnedSecretTicket[1] = 1;
  EXPECT_TRUE(GoldenTicketControl().SpendTicketOn(860));
  EXPECT_TRUE(GoldenTicketControl().HasBeenBought(860));
  EXPECT_EQ(MasterSave()->SpendingPower(), 0);
  MasterSave()->mExtraKeys = 0;
  // New tickets bring the power back to 2, so the refusal below is due to the earlier purchase and
  // not to a lack of tickets.
  MasterSave()->mEarnedGlobalTicket[0] = MasterSave()->mEarnedGlobalTicket[1] = 1;
  EXPECT_FALSE(GoldenTicketControl().SpendTicketOn(860)) << "bought already";
  EXPECT_EQ(MasterSave()->SpendingPower(), 2);
  gGameType = 1;
  EXPECT_TRUE(GoldenTicketControl().SpendTicketOn(870));
  EXPECT_FALSE(GoldenTicketControl().HasBeenBought(870)) << "online spending spends nothing";
}

TEST(WhiteOut, AGridOf321ColumnsOf241QuadsInFourColours) {
  struct Grid {
    int quads = 0, columns = 0;
    // lastX starts outside the range -1 to 1, so the first quad opens a column.
    double lastX = -2, firstY = 0, lastY = 0;
    bool coloursInTable = true;
  } grid;
  WhiteOutQuads(
      [](double x, double y, int colour, void* user) {
        auto& g = *static_cast<Grid*>(user);
        // A change of x starts a new column, which counts correctly because the quads come column
        // by column.
        if (x != g.lastX) ++g.columns, g.lastX = x, g.firstY = y;
        g.lastY = y;
        ++g.quads;
        g.coloursInTable = g.coloursInTable && colour >= 0 && colour < 4;
      },
      &grid);
  // Steps of 1/160 from -1 to 1 with both ends make 321 columns; steps of 1/120 make 241 rows.
  EXPECT_EQ(grid.columns, 321);
  EXPECT_EQ(grid.quads, 321 * 241);
  EXPECT_NEAR(grid.lastX, 1.0, 1e-9);
  EXPECT_NEAR(grid.firstY, -1.0, 1e-9);
  EXPECT_GT(grid.lastY + 1.0 / 120.0, 1.0) << "the last quad reaches just past the top";
  EXPECT_TRUE(grid.coloursInTable);
}

TEST(WhiteOut, DrawsFlatQuadsBetweenSavedEnableBits) {
  GLRecorder gl;
  STATIC_WhiteOut();
  const std::vector<GLCall>& calls = gl.Calls();
  // Guards the front, back and size() - 2 accesses below against a short record.
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(calls.front().name, "glPushAttrib");
  // GL_ENABLE_BIT saves the enable flags, so the closing glPopAttrib undoes the five glDisable
  // calls.
  EXPECT_EQ(calls.front().args, std::vector<double>{GL_ENABLE_BIT});
  std::vector<double> disabled;
  for (const GLCall& c : gl.Named("glDisable")) disabled.push_back(c.args.at(0));
  EXPECT_EQ(disabled, (std::vector<double>{GL_DEPTH_TEST, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_BLEND, GL_FOG}));
  EXPECT_EQ(gl.Named("glBegin").size(), 1u);
  EXPECT_EQ(gl.Named("glBegin").at(0).args, std::vector<double>{GL_QUADS});
  // One colour for four vertices keeps a quad flat: 77361 colours and 309444 corners inside a
  // single glBegin.
  EXPECT_EQ(gl.Named("glColor4dv").size(), 321u * 241u);
  EXPECT_EQ(gl.Named("glVertex2d").size(), 4u * 321u * 241u);
  EXPECT_EQ(calls[calls.size() - 2].name, "glEnd");
  EXPECT_EQ(calls.back().name, "glPopAttrib");
  // The first quad's corners, counter-clockwise from the bottom left.
  const std::vector<GLCall> corners = gl.Named("glVertex2d");
  EXPECT_EQ(corners[0].args, (std::vector<double>{-1.0, -1.0}));
  EXPECT_EQ(corners[1].args, (std::vector<double>{-1.0 + 1.0 / 160.0, -1.0}));
  EXPECT_EQ(corners[2].args, (std::vector<double>{-1.0 + 1.0 / 160.0, -1.0 + 1.0 / 120.0}));
  EXPECT_EQ(corners[3].args, (std::vector<double>{-1.0, -1.0 + 1.0 / 120.0}));
}

}  // namespace
}  // namespace kvl::test
