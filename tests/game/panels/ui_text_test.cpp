// Panel text helpers: drawing and measuring in rectangles, postcards, raw render areas, titles.
#include "game/panels/ui_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/game/interface/kit_test_font.h"

// Global state shared by the whole program and not reset by the fixture, so a test that changes it
// has to put it back to 1 itself.
extern float gXnFontScale;

namespace {

class TestFont : public KitTestFont {
 public:
  // The measuring test relies on the 6: every character of "Hello" advances by 6 units.
  TestFont() : KitTestFont(6, 10) {}
};

class PanelText : public ::testing::Test {
 protected:
  void SetUp() override {
    // params is a reference to gText.mRenderParams, so this assignment resets the shared object
    // itself, not a copy.
    params = XnFontRenderParams{};  // the text system's shared settings, fresh for each test
    for (int i : {0, 12}) gUIFontTable[i].SetStudioFont(&font);
  }
  void TearDown() override {
    // The font is a member of the fixture and dies with it, while the settings and the font table
    // outlive the test; clearing both keeps them from holding a dangling pointer.
    params.SetFont(nullptr);
    for (int i : {0, 12}) gUIFontTable[i].SetStudioFont(nullptr);
    gText.SetLanguageId(0);
  }
  TestFont font;
  XnFontRenderParams& params = gText.mRenderParams;
};

// Language 1037 is Hebrew. Values 0 and 2 change places there, while 1 and 3 stay as they are.
TEST_F(PanelText, HebrewSwapsLeftAndRightOnly) {
  const uint8_t in[] = {0, 1, 2, 3};
  const uint8_t plain[] = {0, 1, 2, 3};
  const uint8_t hebrew[] = {2, 1, 0, 3};
  for (int i = 0; i < 4; ++i) {
    uint8_t j = in[i];
    AdjustJustificationForHebrew(j);
    EXPECT_EQ(j, plain[i]);
    gText.SetLanguageId(1037);
    // The helper changes its argument in place, so j is loaded again before the second call.
    j = in[i];
    AdjustJustificationForHebrew(j);
    EXPECT_EQ(j, hebrew[i]);
    gText.SetLanguageId(0);
  }
}

TEST_F(PanelText, DrawingNeedsAnAreaAndMeasuringATextAndBothAgree) {
  // No result here has an edge at -1, so a -1 still standing after a call shows that the rectangle
  // was not written.
  const XnRect untouched{-1, -1, -1, -1};
  XnRect out = untouched;
  XnColour white;
  UI_DrawText(u"Hi", XnRect{0, 0, 100, 20}, white, 0, 0, 0, 1, &out, 0);
  EXPECT_EQ(out.left, -1);
  UI_MeasureText(nullptr, XnRect{0, 0, 100, 20}, 0, 0, 0, 1, &out);
  EXPECT_EQ(out.right, -1);
  UI_MeasureText(u"Hello", XnRect{10, 0, 110, 20}, 0, 0, 0, 1, &out);
  // Five characters of 6 units make 30, so the text runs from 10 to 40.
  EXPECT_EQ(out.right - out.left, 30);
  EXPECT_EQ(out.left, 10);
  XnRect right = untouched;
  UI_MeasureText(u"Hello", XnRect{10, 0, 110, 20}, 0, 2, 0, 0, &right);
  // With justification 2 the text ends on the rectangle's right edge.
  EXPECT_EQ(right.right, 110);
  std::vector<uint32_t> pixels(120 * 20);
  XnRenderArea area;
  MakeRenderAreaFromRAW(pixels.data(), 120, 20, 2, &area);
  // UI_DrawText draws into the current area, so this has to come before the call.
  QdDraw_SetCurrent(&area);
  XnRect drawn = untouched;
  UI_DrawText(u"Hello", XnRect{10, 0, 110, 20}, white, 0, 0, 0, 1, &drawn, 1);
  EXPECT_EQ(drawn.left, out.left);
  EXPECT_EQ(drawn.right, out.right);
}

TEST_F(PanelText, PostcardTextKeepsItsSizeAndRestoresTheScale) {
  std::vector<uint32_t> picture(64 * 32);
  // A scale other than the usual 1 tells restoring the old value apart from merely resetting it.
  gXnFontScale = 1.5f;
  UI_DrawPostcardText(u"Wish you were here", picture.data(), 64, 32, XnRect{0, 0, 64, 32}, 0xFF000000u);
  EXPECT_FLOAT_EQ(gXnFontScale, 1.5f);
  EXPECT_EQ(gUIRenderAreaInUse, 0);
  EXPECT_EQ(gUIRenderArea.m_pitch, 64 * 4);
  EXPECT_EQ(gUIRenderArea.m_format.alphaMask, 0xFFu);
  gXnFontScale = 1.0f;
}

TEST_F(PanelText, RawAreasByKind) {
  uint8_t pixels[16];
  XnRenderArea area;
  MakeRenderAreaFromRAW(pixels, 2, 2, 0, &area);
  // Two pixels of 3 bytes give 6: rows are not padded to a multiple of four.
  EXPECT_EQ(area.m_pitch, 6);
  EXPECT_EQ(area.m_format.bitsPerPixel, 24u);
  MakeRenderAreaFromRAW(pixels, 2, 2, 3, &area);
  EXPECT_EQ(area.m_format.redMask, 0xFF00u);
  EXPECT_EQ(area.m_format.alphaMask, 0xFFu);
  XnRenderArea untouched;
  MakeRenderAreaFromRAW(pixels, 2, 2, 7, &untouched);
  // Kind 7 is not handled, and the area keeps its constructed state.
  EXPECT_EQ(untouched.m_pitch, 0);
  // Texture areas are in the engine's texel format: 16-bit unless the renderer chose otherwise.
  MakeRenderArea(pixels, &area, 4, 1);
  // Four texels of 2 bytes each.
  EXPECT_EQ(area.m_pitch, 8);
  EXPECT_TRUE(area.m_format.SameAs(UI_TextureFormat()));
}

// Records the last text colour sent to it; the zeros it starts with match no expected channel.
struct ColourSeen : public InterfaceDrawObject {
  void Change(uint32_t mask, DOChange* change) override {
    if ((mask & 0x40000) && change->text) {
      for (int i = 0; i < 4; ++i) colour[i] = change->text->colour[i];
    }
  }
  uint8_t colour[4] = {};
};

TEST_F(PanelText, TitleColourReachesBothObjects) {
  UI_InitSystem(128, 256, 0);
  InterfaceWindow* w = gUIRootWindow->CreateObject(1, 1, 5, 0, 0, 100, 100);
  auto* frame = new ColourSeen;
  auto* client = new ColourSeen;
  w->SetDrawObject(frame);
  w->SetClientDrawObject(client);
  UI_TITLE_COLOUR(w);
  // Four different values, so channels in the wrong order would fail too.
  const uint8_t want[4] = {234, 239, 102, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame->colour[i], want[i]);
    EXPECT_EQ(client->colour[i], want[i]);
  }
  UI_CloseSystem();
}

}  // namespace
