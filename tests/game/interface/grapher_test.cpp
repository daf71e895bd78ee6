// Line graphs: the grid and its month labels, the axes, series with and without markers, their
// last-value labels, compared pixel for pixel with pictures drawn from the same rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/UIGrapher.h"
#include "game/panels/ui_text.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRenderParams.h"
#include "studio/draw/XnRenderArea.h"
#include "tests/game/interface/kit_test_font.h"

namespace {

constexpr int kGlyphW = 6, kGlyphH = 10;
constexpr int kW = 240, kH = 260;

XnColour Rgb(uint8_t r, uint8_t g, uint8_t b) {
  XnColour c;
  c.alpha = 255;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

// A picture of the rules on black: lines through the 2D library's own line primitive, labels in
// the kit font.
struct RulePicture {
  RulePicture() { MakeRenderAreaFromRAW(px.data(), kW, kH, 2, &area); }
  void Line(int x1, int y1, int x2, int y2, const XnColour& c) {
    XnRenderArea* drawing = _qdpCurrentRA;
    QdDraw_SetCurrent(&area);
    QdDraw_Line(x1, y1, x2, y2, c);
    QdDraw_SetCurrent(drawing);
  }
  void Marker(int x, int y, const XnColour& c) {
    Line(x - 1, y - 1, x + 1, y - 1, c);
    Line(x + 1, y - 1, x + 1, y + 1, c);
    Line(x + 1, y + 1, x - 1, y + 1, c);
    Line(x - 1, y + 1, x - 1, y - 1, c);
  }
  // The label in the kit font from its top-left corner.
  void Label(int x, int y, const std::string& text, const XnColour& c) {
    XnRenderArea* drawing = _qdpCurrentRA;
    QdDraw_SetCurrent(&area);
    const std::u16string wide(text.begin(), text.end());
    UI_DrawText(wide.c_str(), XnRect{x, y, x + 1000, y + 1000}, c, 10, 0, 0, 0, nullptr, 1);
    QdDraw_SetCurrent(drawing);
  }
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t{kW} * kH, 0);
  XnRenderArea area;
};

class Grapher : public ::testing::Test {
 protected:
  void SetUp() override {
    params = XnFontRenderParams{};  // the text system's shared settings, fresh for each test
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 10].SetStudioFont(&font);
    MakeRenderAreaFromRAW(pixels.data(), kW, kH, 2, &area);
    QdDraw_SetCurrent(&area);
    g.SetXAxisStyle(axis);
    g.SetYAxisStyle(axis);
    g.SetGridStyle(grid);
    g.SetBGStyle(Rgb(0, 0, 0));
  }
  void TearDown() override {
    params.SetFont(nullptr);
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 10].SetStudioFont(nullptr);
  }
  // 32-bit pixels are stored most significant byte first: alpha, red, green, blue.
  static uint32_t PixelRgb(const std::vector<uint32_t>& px, int x, int y) {
    const auto* b = reinterpret_cast<const uint8_t*>(&px[size_t(y) * kW + x]);
    return uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  }
  uint32_t At(int x, int y) const { return PixelRgb(pixels, x, y); }
  // Pixels of the area (inclusive corners) that differ from the picture.
  int Differences(const RulePicture& want, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += At(x, y) != PixelRgb(want.px, x, y);
    return n;
  }
  void Picture(int left, int top, int right, int bottom) {
    g.SetDrawArea(left, top, right, bottom);
    QdDraw_RectangleFilled(XnRect{0, 0, kW, kH}, Rgb(0, 0, 0));
    g.Clear();
    g.DrawGrid();
    g.DrawAxes();
  }

  KitTestFont font{kGlyphW, kGlyphH};
  XnFontRenderParams& params = gText.mRenderParams;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{kW} * kH, 0);
  XnRenderArea area;
  CUIGrapher g;
  XnColour axis = Rgb(0, 200, 0), grid = Rgb(0, 100, 0), series = Rgb(255, 255, 0);
};

// Along the bottom: the labelled columns' lines and their numbers, nothing between them.
TEST_F(Grapher, MonthAxesLabelEveryMonthEveryThirdOrEveryTwelfth) {
  struct Case {
    int steps, every;
  };
  for (const Case c : {Case{12, 1}, Case{36, 3}, Case{144, 12}}) {
    // 144 pixels wide: a whole number of pixels per month for every span.
    g.SetXRange(0, c.steps - 1, c.steps);
    g.SetYRange(0, 100, 10);
    Picture(20, 20, 164, 220);
    RulePicture want;
    int columns = 0;
    for (int j = c.every; j <= c.steps; j += c.every, ++columns) {
      const int x = 20 + j * 144 / c.steps;
      want.Line(x, 20, x, 220, grid);
      want.Label(x, 224, std::to_string(j), axis);
    }
    EXPECT_EQ(columns, 12) << c.steps;
    want.Line(20, 201, 164, 201, grid);  // the lowest grid row, 20 pixels up and one down
    want.Line(19, 221, 165, 221, axis);  // the horizontal axis below the bottom
    want.Line(19, 19, 19, 221, axis);    // the vertical axis
    EXPECT_EQ(Differences(want, 19, 200, kW - 1, 221 + 4 + kGlyphH), 0) << c.steps;
  }
}

TEST_F(Grapher, TheAxisLiesAtZeroWhenTheRangeGoesBelowIt) {
  struct Case {
    int yMin, yMax, axisY;
  };
  // A 200-pixel-high area from 10 to 210.
  for (const Case c : {Case{-500, 1500, 160}, Case{0, 1500, 211}, Case{-300, 0, 10}}) {
    g.SetXRange(0, 11, 0);  // no grid
    g.SetYRange(c.yMin, c.yMax, 0);
    Picture(10, 10, 190, 210);
    EXPECT_EQ(g.AxisY(), c.axisY) << c.yMin;
    RulePicture want;
    want.Line(9, c.axisY, 191, c.axisY, axis);
    want.Line(9, 9, 9, 211, axis);
    EXPECT_EQ(Differences(want, 0, 0, 200, 215), 0) << c.yMin;
  }
}

TEST_F(Grapher, OneValueDrawsOnlyItsNumberAtTheTop) {
  g.SetXRange(0, 11, 0);
  g.SetYRange(0, 1000, 0);
  Picture(10, 10, 190, 210);
  const int32_t value = 123;
  g.DrawGraph(&value, 0, 12, series);
  RulePicture want;
  want.Line(9, 211, 191, 211, axis);
  want.Line(9, 9, 9, 211, axis);
  want.Label(10, 2, "123", series);
  EXPECT_EQ(Differences(want, 0, 0, kW - 1, kH - 1), 0);
}

// Four months on a 12-month axis 180 pixels wide: points 15 pixels apart, each marked, the line
// ending at the fourth with its number right-aligned to it.
TEST_F(Grapher, AShortSeriesStopsPartWayWithMarkersAndItsLastValue) {
  g.SetXRange(0, 11, 0);
  g.SetYRange(0, 200, 0);
  Picture(10, 10, 190, 210);
  const int32_t values[4] = {100, 100, 100, 100};  // y 110
  g.DrawGraph(values, 3, 12, series);
  RulePicture want;
  want.Line(9, 211, 191, 211, axis);
  want.Line(9, 9, 9, 211, axis);
  for (int x : {25, 40, 55}) {
    want.Line(x - 15, 110, x, 110, series);
    want.Marker(x, 110, series);
  }
  want.Label(55 - 3 * kGlyphW, 104, "100", series);
  EXPECT_EQ(Differences(want, 0, 0, kW - 1, kH - 1), 0);
}

TEST_F(Grapher, LongSpansDrawNoMarkersAndValuesStayInsideTheArea) {
  g.SetXRange(0, 143, 0);
  g.SetYRange(0, 200, 0);
  Picture(10, 10, 154, 210);  // one pixel a month
  const int32_t flat[3] = {100, 100, 100};
  g.DrawGraph(flat, 2, 144, series);
  RulePicture want;
  want.Line(9, 211, 155, 211, axis);
  want.Line(9, 9, 9, 211, axis);
  want.Line(10, 110, 11, 110, series);
  want.Line(11, 110, 12, 110, series);
  want.Label(10, 104, "100", series);  // wider than the room left of the point: from the left edge
  EXPECT_EQ(Differences(want, 0, 0, kW - 1, kH - 1), 0);
  // Values beyond the range lie on the area's edges.
  EXPECT_EQ(g.HeightOf(-50), 210);
  EXPECT_EQ(g.HeightOf(900), 10);
  g.SetYRange(0, 0, 0);
  EXPECT_EQ(g.HeightOf(900), 210) << "an empty range puts everything on the bottom";
}

}  // namespace
