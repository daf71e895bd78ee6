// The park status panel over the kit's park: the visitors' thoughts as pictures, the happiness
// meter, the visitor counts and the graph that never goes below 0.
#include "game/panels/park_status_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/UI_Base.h"
#include "game/panels/help_window.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/year_end_panel.h"
#include "game/people/person.h"
#include "tests/game/panels/argb_texels.h"
#include "tests/game/panels/panel_screen.h"
#include "tests/game/panels/park_screen_fixture.h"

namespace kvl::test {
namespace {

class ParkStatus : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    savedTexels_ = gei_TextureSettings;
    gParkStatusFlags = 0;
    gParkStatusRange = 0;
    world_->mParkClosed = 0;
  }
  void TearDown() override {
    gei_TextureSettings = savedTexels_;
    PanelScreen::TearDown();
  }
  CTextureSettings savedTexels_{};
  static void Pump() { UI_DispatchMessages(4096); }
  // A visitor on a grass cell inside the park.
  CPerson* Visitor(float happiness, int thought) {
    for (int y = 20 + visitorsMade_; y < 110; ++y)
      for (int x = 20; x < 110; ++x)
        if (Mode(x, y) == CELL_GRASS && !(Cell(x, y)->GetFlag() & MAPFLAG_OUTSIDE)) {
          ++visitorsMade_;
          CPerson* p = MakeThing<CPerson>(CMap::IdOf(x, y));
          p->mHappiness = happiness;
          p->thoughts.mLastThought = thought;
          return p;
        }
    return nullptr;
  }
  static InterfaceWindow* Thought(int32_t id) { return PanelFind(gParkStatusPanel, id); }
  int visitorsMade_ = 0;
};

TEST_F(ParkStatus, OneCommonThoughtShowsOnePicture) {
  for (int i = 0; i < 4; ++i) ASSERT_NE(Visitor(50.0f, 5), nullptr);
  CreateParkStatusPanel();
  Pump();
  ASSERT_NE(gParkStatusPanel, nullptr);
  EXPECT_TRUE(Thought(kParkStatusFirstThoughtId)->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(Thought(kParkStatusFirstThoughtId)->GetValue(), 4);  // the frame of thought 5
  EXPECT_FALSE(Thought(kParkStatusSecondThoughtId)->GetAttr() & UIATTR_SHOWN);
  EXPECT_FALSE(Thought(kParkStatusThirdThoughtId)->GetAttr() & UIATTR_SHOWN);
  EXPECT_EQ(gParkStatusLastInPark, 4);
}

TEST_F(ParkStatus, HalfUnhappyAndAQuarterHappyFillTheMeter) {
  int32_t unhappy = -1, happy = -1;
  ParkStatusMeterValues(50, 25, &unhappy, &happy);
  EXPECT_EQ(unhappy, 512);
  EXPECT_EQ(happy, 768);
  for (float h : {10.0f, 20.0f, 50.0f, 80.0f}) ASSERT_NE(Visitor(h, 3), nullptr);
  CreateParkStatusPanel();
  Pump();
  EXPECT_EQ(gParkStatusPanel->GetWindow(kParkStatusUnhappyId)->GetValue(), 512);
  EXPECT_EQ(gParkStatusPanel->GetWindow(kParkStatusHappyId)->GetValue(), 768);
  // The timer refreshes the meter and the counts once a second.
  ASSERT_NE(Visitor(90.0f, 3), nullptr);
  Frame(1100000);
  Pump();
  EXPECT_EQ(gParkStatusPanel->GetWindow(kParkStatusHappyId)->GetValue(), (100 - 40) * 1024 / 100);
  EXPECT_EQ(gParkStatusLastInPark, 5);
}

TEST_F(ParkStatus, NegativeValuesNeverLowerTheGraph) {
  kvl::test::UseArgbTexels();  // the graph's pixels read back as whole colour words
  CParkAnalyser& stats = *ParkAnalyser();
  stats.mMonthlyVisitorsInPark = CHistory<int, 144>{};
  for (int32_t v : {-100, 50}) stats.mMonthlyVisitorsInPark.SetAtEnd(v);
  gParkStatusFlags = 0x08;
  gParkStatusRange = 2;
  CreateParkStatusPanel();
  Pump();
  EXPECT_EQ(gParkStatusGrapher.mYMin, 0);
  EXPECT_EQ(gParkStatusGrapher.mYMax, 50);
  EXPECT_EQ(gParkStatusGrapher.mXSteps, 144);  // the remembered span's grid at once
  EXPECT_EQ(gParkStatusGrapher.HeightOf(-100), gParkStatusGrapher.mBottom);
  InterfaceWindow* graph = gParkStatusPanel->GetWindow(kParkStatusGraphId);
  int32_t w = 0, h = 0;
  auto* pixels = static_cast<uint32_t*>(graph->GetClientObjectSurface(&w, &h));
  ASSERT_NE(pixels, nullptr);
  // Three points (the month before the records counts 0) on a 144-month axis: the -100 sits on
  // the bottom edge one step in, in the series' yellow.
  const float step = static_cast<float>(gParkStatusGrapher.mWidth) / 144.0f;
  const int x1 = gParkStatusGrapher.mLeft + static_cast<int>(step);
  const auto* b = reinterpret_cast<const uint8_t*>(&pixels[size_t(gParkStatusGrapher.mBottom) * w + x1]);
  EXPECT_EQ((std::vector<int>{b[1], b[2], b[3]}), (std::vector<int>{255, 255, 0}));
  // A series button let go takes its series off.
  auto* button = static_cast<InterfaceButton*>(PanelFind(gParkStatusPanel, kParkStatusVisitorsButtonId));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetState() & 1, 1);
  UI_SendMessage(graph, 256, kParkStatusVisitorsButtonId, 0);
  EXPECT_EQ(gParkStatusFlags, 0u);
  EXPECT_EQ(gParkStatusGrapher.mYMax, 0);
}

TEST_F(ParkStatus, TheListButtonsAndTheYearEndLeadHere) {
  CreateYearEndPanel();
  Pump();
  UI_SendMessage(gYearEndPanel, 256, kYearEndParkStatusButtonId, 0);
  Pump();
  EXPECT_EQ(gYearEndPanel, nullptr);
  ASSERT_NE(gParkStatusPanel, nullptr);
  const std::pair<int32_t, InterfaceWindow**> lists[] = {
      {kParkStatusKidsButtonId, &gAllKidsMsgWindow}, {kParkStatusStaffButtonId, &gStaffPanel},
      {kParkStatusItemsButtonId, &gAllItemsPanel}};
  for (const auto& [button, panel] : lists) {
    CreateParkStatusPanel();
    Pump();
    ASSERT_NE(gParkStatusPanel, nullptr);
    UI_SendMessage(gParkStatusPanel, 256, button, 0);
    Pump();
    EXPECT_NE(*panel, nullptr) << button;
  }
}

// With the kit's English texts: a thought picture answers the help question with its thought's
// row of the thoughts table, which the strip shows in place of a help row.
TEST_F(ParkScreen, AThoughtPictureTellsItsThought) {
  world_->mParkClosed = 0;
  for (int i = 0; i < 2; ++i) MakeThing<CPerson>(Grass())->thoughts.mLastThought = 7;
  CreateParkStatusPanel();
  UI_DispatchMessages(4096);
  InterfaceWindow* picture = PanelFind(gParkStatusPanel, kParkStatusFirstThoughtId);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetValue(), 6);
  UI_EnableHelpText();
  gUIHelpWindow.OnMouseMovedIn(picture);
  EXPECT_EQ(gUIHelpWindow.mText, u"This park is dirty");
  RemoveParkStatusPanel();
  UI_DispatchMessages(4096);
}

}  // namespace
}  // namespace kvl::test
