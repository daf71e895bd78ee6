// Interface units, panel placement on wide screens and live game-size changes.
#include <gtest/gtest.h>

#include <vector>

#include "game/interface/GameSizeHooks.h"
#include "game/interface/UI_Units.h"
#include "host/kells_core.h"
#include "tests/game/interface/ui_harness.h"

extern float gXnFontScale;

namespace {

uint64_t gMicros = 1;
uint64_t TestMicros() { return gMicros; }

void ResetUnits() {
  gUIInterfaceSizeOn = 0;
  gUIScale = 1.0f;
  gUIWideAspect = 0;
  gPortWidePanel = 0;
  UI_SetRealScreenRez(0, 0);
}

TEST(UnitsTable, PictureSizesGiveUnitsAndFontScale) {
  struct Case {
    int w, h;
    float aspect, scale;
    uint8_t sizing;
    int realW, realH, unitW, unitH;
    float font;
  };
  const Case cases[] = {
      {1024, 768, 0, 1, 0, 1024, 768, 2048, 1536, 1.0f},
      {1920, 1080, 1920.0f / 1080, 1, 0, 1440, 1080, 2730, 1536, 1.40625f},
      {1024, 768, 0, 0.8f, 1, 818, 614, 2563, 1921, 1.0f},
      // A picture one pixel high cannot be sized: the plain units stay.
      {1024, 1, 0, 0.7f, 1, 1024, 1, 2048, 1536, 1.0f},
  };
  for (const Case& c : cases) {
    ResetUnits();
    gUIWideAspect = c.aspect;
    gUIScale = c.scale;
    gUIInterfaceSizeOn = c.sizing;
    UI_SetRealScreenRez(c.w, c.h);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale);
    EXPECT_EQ(gUIRealScreenWidth, c.realW);
    EXPECT_EQ(gUIUnitWidth, c.unitW);
    EXPECT_EQ(gUIUnitHeight, c.unitH);
    EXPECT_FLOAT_EQ(gXnFontScale, c.font);
    if (c.h > 1) {
      EXPECT_EQ(gUIRealScreenHeight, c.realH);
    }
    int32_t rw = 0, rh = 0, uw = 0, uh = 0;
    UI_InterfaceUnits(c.sizing, &rw, &rh, &uw, &uh);
    EXPECT_EQ(rw, c.realW);
    EXPECT_EQ(uw, c.unitW);
  }
  ResetUnits();
}

// The interface started on a wide unit space.
class WideUnits : public uitest::Harness {
 protected:
  void SetUp() override {
    ResetUnits();
    gUIWideAspect = 1920.0f / 1080;
    UI_SetRealScreenRez(1920, 1080);
    Harness::SetUp();
    gUIFullWindows = new std::unordered_map<uint32_t, void*>();
    gUIAbsoluteClock = &TestMicros;
  }
  void TearDown() override {
    Harness::TearDown();
    delete gUIFullWindows;
    gUIFullWindows = nullptr;
    gUIAbsoluteClock = &KellsUtilities::UTimer::GetAbsolute;
    gPortWantedWide = gPortWantedHigh = 0;
    gUIButtonFlags = 0;
    ResetUnits();
  }
  int16_t Left(InterfaceWindow* w) { return w->mPosition.left; }
  int16_t Top(InterfaceWindow* w) { return w->mPosition.top; }
};

TEST_F(WideUnits, PanelsTakeTheirThird) {
  ASSERT_EQ(gUIUnitWidth, 2730);
  EXPECT_EQ(root()->mPosition.right, 2729);
  EXPECT_EQ(Left(Make(nullptr, 1, 186, 100, 2018, 300)), 186 + 341);
  EXPECT_EQ(Left(Make(nullptr, 2, 37, 100, 439, 300)), 37);
  EXPECT_EQ(Left(Make(nullptr, 3, 1477, 100, 2048, 300)), 1477 + 682);
  EXPECT_EQ(Left(Make(nullptr, 799010, 1477, 100, 2048, 300)), 1477);
  // A full-width panel is centred; with the wide-panel rule only the login panel counts as wide.
  EXPECT_EQ(Left(Make(nullptr, 4, 0, 0, 2047, 1535)), 341);
  gPortWidePanel = 1;
  EXPECT_EQ(Left(Make(nullptr, 5, 0, 0, 2048, 1535)), 341);
  EXPECT_EQ(Left(Make(nullptr, 31251, 0, 0, 2048, 1535)), 0);
}

TEST_F(WideUnits, ChildrenFollowTheirPanel) {
  InterfaceWindow* panel = Make(nullptr, 1, 186, 100, 2018, 300);
  InterfaceWindow* child = Make(panel, 2, 200, 120, 300, 140);
  EXPECT_EQ(Left(child), 200 + 341);
  EXPECT_EQ(UI_WideShift(child), 341);
  // Relative coordinates: the direct child gets no shift of its own, its child minus one.
  InterfaceWindow* rel = Make(panel, 3, 10, 10, 50, 50, UIATTR_SHOWN | UIATTR_RELATIVE);
  EXPECT_EQ(Left(rel), 186 + 341 + 10);
  InterfaceWindow* rel2 = Make(rel, 4, 5, 5, 20, 20, UIATTR_SHOWN | UIATTR_RELATIVE);
  EXPECT_EQ(Left(rel2), 5 + (186 + 10) + 186 + 341);  // the layout place, one shift right
}

// A window turns about the centre of the place it was put, the panel's shift included; a window with
// relative coordinates about its given centre moved by its own share of the shift.
TEST_F(WideUnits, APivotIsTheCentreOfThePlacedRectangle) {
  InterfaceWindow* panel = Make(nullptr, 1, 186, 100, 2018, 300);
  EXPECT_EQ(panel->mPivotX, 186 + 341 + 916);
  EXPECT_EQ(panel->mPivotY, 200);
  InterfaceWindow* child = Make(panel, 2, 200, 120, 300, 140);
  EXPECT_EQ(child->mPivotX, 200 + 341 + 50);
  InterfaceWindow* rel = Make(panel, 3, 10, 10, 50, 50, UIATTR_SHOWN | UIATTR_RELATIVE);
  EXPECT_EQ(rel->mPivotX, 30);
  InterfaceWindow* rel2 = Make(rel, 4, 5, 5, 20, 20, UIATTR_SHOWN | UIATTR_RELATIVE);
  EXPECT_EQ(rel2->mPivotX, 12 - 341);
  // Below 2048 units nothing moves: the given centre.
  UI_CloseSystem();
  ResetUnits();
  UI_InitSystem(128, 2048, 0);
  EXPECT_EQ(Make(nullptr, 5, 186, 100, 2018, 300)->mPivotX, 186 + 916);
}

TEST_F(WideUnits, TallScreenPlacesPanelsDown) {
  // 1024 x 768 at 0.8 gives units 2563 x 1921.
  UI_CloseSystem();
  gUIWideAspect = 0;
  gUIScale = 0.8f;
  gUIInterfaceSizeOn = 1;
  UI_SetRealScreenRez(1024, 768);
  ASSERT_EQ(gUIUnitHeight, 1921);
  UI_InitSystem(128, 2048, 0);
  EXPECT_EQ(Top(Make(nullptr, 1, 100, 984, 600, 1507)), 984 + 385);
  EXPECT_EQ(Top(Make(nullptr, 2, 100, 30, 600, 1007)), 30 + 192);
  EXPECT_EQ(Top(Make(nullptr, 3, 100, 60, 600, 260)), 60);
  InterfaceWindow* backdrop = Make(nullptr, 4, 0, 0, 2562, 1920);
  UI_CentreDown(backdrop);
  EXPECT_EQ(Top(Make(backdrop, 5, 100, 60, 600, 260)), 60 + 192);
}

TEST_F(WideUnits, GameSizeChangesMoveEveryPanelAndBack) {
  InterfaceWindow* centred = Make(nullptr, 1, 186, 100, 2018, 300);
  InterfaceWindow* right = Make(nullptr, 2, 1477, 100, 2048, 300);
  InterfaceWindow* inner = Make(right, 3, 1500, 120, 1600, 140);
  InterfaceWindow* full = Make(nullptr, 4, 0, 0, 2729, 1535);
  UI_AddFullWindow(full);
  PortChangeGameSize(2560, 1080);
  // 2560 x 1080: real width 1440, units 3640.
  ASSERT_EQ(gUIUnitWidth, 3640);
  EXPECT_EQ(Left(centred), 186 + 796);
  EXPECT_EQ(Left(right), 1477 + 1592);
  EXPECT_EQ(Left(inner), 1500 + 1592);
  EXPECT_EQ(full->mPosition.right, 3639);
  EXPECT_EQ(root()->mPosition.right, 3639);
  PortChangeGameSize(1024, 768);
  ASSERT_EQ(gUIUnitWidth, 2048);
  EXPECT_EQ(Left(centred), 186);
  EXPECT_EQ(Left(right), 1477);
  EXPECT_EQ(Left(inner), 1500);
  EXPECT_EQ(right->mOriginalPosition.left, 1477);
  EXPECT_EQ(UI_StoredShift(right), nullptr);
  EXPECT_EQ(full->mPosition.right, 2047);
}

TEST_F(WideUnits, HeldButtonWaitsForTheAspectToSettle) {
  int changes = 0;
  static int* counter;
  counter = &changes;
  gPortGameSizeHooks.storeGameSize = [](int32_t, int32_t) { ++*counter; };
  gMicros = 1000000;
  // From 1920 x 1080 to 1920 x 1100: about 2 % of aspect, with a button held.
  gPortWantedWide = 1920;
  gPortWantedHigh = 1100;
  gUIButtonFlags = 1;
  PortApplyGameSize();  // the size is new: it starts waiting
  gMicros += 200000;
  PortApplyGameSize();  // 200 ms later, but held
  EXPECT_EQ(changes, 0);
  gUIButtonFlags = 0;
  gMicros += 16000;
  PortApplyGameSize();  // up, but it was held one frame ago
  EXPECT_EQ(changes, 0);
  gMicros += 16000;
  PortApplyGameSize();  // up for two frames
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(gUIScreenHeight, 1100);
  // The same aspect follows a held button after 150 ms.
  gPortWantedWide = 3840;
  gPortWantedHigh = 2200;
  gUIButtonFlags = 1;
  PortApplyGameSize();
  gMicros += 100000;
  PortApplyGameSize();
  EXPECT_EQ(changes, 1);
  gMicros += 60000;
  PortApplyGameSize();
  EXPECT_EQ(changes, 2);
  gPortGameSizeHooks = PortGameSizeHooks{};
}

TEST_F(WideUnits, InterfaceSizeSwitchesOnlyWhenSmaller) {
  // The text system is told the picture's width again whenever the switch changed the units.
  static std::vector<int32_t> told;
  told.clear();
  const PortGameSizeHooks saved = gPortGameSizeHooks;
  gPortGameSizeHooks.textSetRez = [](int32_t width) { told.push_back(width); };
  EXPECT_EQ(UI_UseInterfaceSize(1), 0);  // scale 1: nothing to do
  gUIScale = 0.7f;
  EXPECT_EQ(UI_UseInterfaceSize(1), 1);
  EXPECT_FLOAT_EQ(UI_InterfaceSize(), 0.7f);
  EXPECT_EQ(root()->mPosition.right, gUIUnitWidth - 1);
  EXPECT_EQ(UI_UseInterfaceSize(1), 0);
  EXPECT_EQ(UI_UseInterfaceSize(0), 1);
  EXPECT_EQ(gUIUnitWidth, 2730);
  gPortGameSizeHooks = saved;
  EXPECT_EQ(told, (std::vector<int32_t>{gUIScreenWidth, gUIScreenWidth}));
}

}  // namespace
