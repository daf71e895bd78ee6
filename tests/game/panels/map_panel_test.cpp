// The park map panel over the kit's level with the kit's map pictures: opening and closing with the
// game paused and the engine's fog and render options restored, keys, buttons, scrolling and
// clicking to go.
#include "tests/game/panels/panel_screen.h"

#include <cstring>
#include <utility>

#include "engine/core/display.h"
#include "engine/terrain/map_who.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/panels/dialogs.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/ui_2dmap.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/shell/game_object.h"
#include "game/view/camera.h"
#include "tests/game/panels/advisor_lines.h"
#include "tests/kit/map_pictures.h"

namespace kvl::test {
namespace {

constexpr kit::Rgba kMapColour{10, 200, 30, 255};

class MapPanel : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    kit::AddParkMapPictures(data_, "data:levels:jungle", kMapColour);
    data_.WriteGameFolder(game());
    savedTheme_ = gGame.currentThemeName;
    gGame.currentThemeName = "jungle";
    gei_Display.md_FogColour = 0x123456;
    gPlayerSettings.mCurrent.RMBScrollOn = 1;
    gCameraPosition.x = 400;
    gCameraPosition.z = 300;
    gUI2DMap.mZoom = 1.0f;
    gUI2DMap.mLayerFlags = 0x1;
    gUI2DMap.mMapMode = 1;
    CreateMapPanel();
    UI_DispatchMessages(4096);
    openedSize_ = gUI2DMap.mWidth;
    openedCentre_ = gUI2DMap.mCentreX;
    // A park of 100 x 80 cells seen from the middle for the rest.
    gUI2DMap.mWidth = 100;
    gUI2DMap.mHeight = 80;
    gUI2DMap.mCentreX = 40;
    gUI2DMap.mCentreY = 30;
  }
  void TearDown() override {
    if (InterfaceWindow* panel = Panel()) UI_SendMessage(panel, 4, 0, 0);
    UI_DispatchMessages(4096);
    gGame.currentThemeName = savedTheme_;
    PanelScreen::TearDown();
  }
  static InterfaceWindow* Panel() {
    return gUI2DMap.mPanelWindow ? kvl::ArenaPtr<InterfaceWindow>::At(gUI2DMap.mPanelWindow) : nullptr;
  }
  static int32_t Send(int32_t message, int32_t first, int32_t second) {
    return UI_SendMessage(Panel(), message, first, second);
  }
  std::string savedTheme_;
  int32_t openedSize_ = 0;
  float openedCentre_ = -1;
};

TEST_F(MapPanel, OpensOnTheKitsPictureWithTheGamePaused) {
  ASSERT_NE(Panel(), nullptr);
  EXPECT_FALSE(UI_GameRunning());
  EXPECT_EQ(gei_Display.md_FogColour, 0u);
  if (gei_MapWho) {
    EXPECT_EQ(gei_MapWho->GetRenderOptions(), 0x2821);
  }
  // This level has no terrain: its size is taken as one cell, the centre kept on it.
  EXPECT_EQ(openedSize_, 1);
  EXPECT_FLOAT_EQ(openedCentre_, 0.0f);
  EXPECT_TRUE(kvl::test::AdvisorLineQueued(304));
  // The picture read back through the TGA loader, in the map's own pixel format.
  ASSERT_EQ(gUI2DMap.mPictureWidth, kit::kMapPictureWidth);
  ASSERT_EQ(gUI2DMap.mPictureHeight, kit::kMapPictureHeight);
  ASSERT_NE(gUI2DMap.mPicture.m_memory, nullptr);
  // The kit's colour as the engine's 16-bit texel reads it: red, green, blue and alpha nibbles from
  // the top, the value least significant byte first.
  ASSERT_EQ(gUI2DMap.mPicture.m_format.bitsPerPixel, 16u);
  const uint16_t want = static_cast<uint16_t>((kMapColour.r >> 4) << 12 | (kMapColour.g >> 4) << 8 | (kMapColour.b >> 4) << 4 | 0xF);
  for (auto [x, y] : {std::pair{2, 2}, std::pair{511, 479}}) {
    uint16_t texel = 0;
    std::memcpy(&texel, gUI2DMap.mPicture.PixelAt(x, y), 2);
    EXPECT_EQ(texel, want) << x << "," << y;
  }
  // The six sprite pictures were read too.
  for (int i = 0; i < CUI2DMap::kImages; ++i) EXPECT_NE(gUI2DMap.mImages[i], nullptr) << kImageNames[i];
  // A second opening does nothing.
  const uint32_t panel = gUI2DMap.mPanelWindow;
  CreateMapPanel();
  EXPECT_EQ(gUI2DMap.mPanelWindow, panel);
}

// Escape closes the map on key up without modifiers; everything the map changed comes back.
TEST_F(MapPanel, EscapeClosesOnKeyUpOnly) {
  Send(65546, 27, 0);
  EXPECT_NE(Panel(), nullptr);
  Send(65547, 27, 0x30000);
  UI_DispatchMessages(4096);
  EXPECT_NE(Panel(), nullptr);
  Send(65547, 27, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_TRUE(UI_GameRunning());
  EXPECT_EQ(gei_Display.md_FogColour, 0x123456u);
  EXPECT_EQ(gUI2DMap.mPicture.m_memory, nullptr);
  EXPECT_TRUE(kvl::test::AdvisorLineWithdrawn(304));
}

TEST_F(MapPanel, ButtonsChangeLayersModesAndZoom) {
  struct Case {
    int32_t message, id, state;
    int32_t layers, mode, staff;
    float zoom;
  };
  const Case cases[] = {
      {256, 2441, 0, 0x11, 1, 1, 1.0f},   // coaster tracks on
      {256, 2439, 0, 0x10, 1, 1, 1.0f},   // rides off
      {256, 2438, 0, 0x10, 1, 1, 1.5f},   // zoom in
      {256, 2437, 0, 0x10, 1, 1, 1.0f},   // zoom out
      {256, 2437, 0, 0x10, 1, 1, 1.0f},   // not below 1
      {257, 2455, 1, 0x10, 2, 1, 1.0f},   // excitement
      {257, 2455, 0, 0x10, 0, 1, 1.0f},   // released again: mode 0
      {257, 2444, 1, 0x10, 0, 3, 1.0f},   // guards
      {257, 2448, 1, 0x10, 0, 3, 1.0f},   // no setting behind it
  };
  gUI2DMap.mStaffLayer = 1;
  for (const Case& c : cases) {
    Send(c.message, c.id, c.state);
    EXPECT_EQ(gUI2DMap.mLayerFlags, c.layers) << c.id;
    EXPECT_EQ(gUI2DMap.mMapMode, c.mode) << c.id;
    EXPECT_EQ(gUI2DMap.mStaffLayer, c.staff) << c.id;
    EXPECT_FLOAT_EQ(gUI2DMap.mZoom, c.zoom) << c.id;
  }
}

// The pad's repeat messages and the arrow keys move the centre a cell at a time.
TEST_F(MapPanel, DirectionsMoveTheCentre) {
  struct Case {
    int32_t message, id;
    float dx, dy;
  };
  const Case cases[] = {
      {65544, 2436, -1, 0}, {65545, 2440, 1, 0}, {65544, 2442, 0, 1}, {65544, 2433, 0, -1},
      {65546, 9472, -1, 0}, {65546, 10240, 0, -1}, {65544, 2437, 0, 0},
  };
  for (const Case& c : cases) {
    const float x = gUI2DMap.mCentreX, y = gUI2DMap.mCentreY;
    Send(c.message, c.id, 0);
    EXPECT_FLOAT_EQ(gUI2DMap.mCentreX, x + c.dx) << c.id;
    EXPECT_FLOAT_EQ(gUI2DMap.mCentreY, y + c.dy) << c.id;
  }
}

TEST_F(MapPanel, EdgesScrollOnlyWithoutRightButtonScrolling) {
  Send(65539, 0 << 16 | 700, 0);  // the pointer at the left edge
  const float x = gUI2DMap.mCentreX;
  Send(30, 0, 0);
  EXPECT_FLOAT_EQ(gUI2DMap.mCentreX, x);
  gPlayerSettings.mCurrent.RMBScrollOn = 0;
  Send(30, 0, 0);
  EXPECT_FLOAT_EQ(gUI2DMap.mCentreX, x - 2.5f);
}

TEST_F(MapPanel, OkJumpsTheCameraAndOpensNoStatusPanel) {
  gUI2DMap.mCentreX = 30.7f;
  gUI2DMap.mCentreY = 40.2f;
  Send(256, -1, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_FLOAT_EQ(gCameraPosition.x, 300.0f);
  EXPECT_FLOAT_EQ(gCameraPosition.z, 400.0f);
  EXPECT_FALSE(gRideStatusPanel.IsOpen());
}

// A click in the map area goes there and opens the status panel of what is under the pointer.
TEST_F(MapPanel, AClickOpensTheStatusPanelOfTheAttraction) {
  CObject* ride = MakeThing<CObject>(CMap::IdOf(40, 30), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  InterfaceWindow* area = Panel()->GetWindow(2450);
  ASSERT_NE(area, nullptr);
  gUI2DMap.mHoverSprite = nullptr;
  gUI2DMap.mHoverThing = ride->GetThingId();
  UI_SendMessage(area, 65542, 0, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_TRUE(gRideStatusPanel.IsOpen());
  gRideStatusPanel.CloseWindow();
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// Another panel opened over the map closes it and stays the open panel.
TEST_F(MapPanel, APanelTakingItsPlaceStaysOpen) {
  CreateRideListPanel(0, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Panel(), nullptr);
  ASSERT_NE(gRideListPanel, nullptr);
  EXPECT_EQ(gUIPanelWindow, gRideListPanel);
  EXPECT_TRUE(UI_GameRunning());
}

}  // namespace
}  // namespace kvl::test
