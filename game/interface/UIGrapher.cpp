/*
 * Draws integer series as line graphs into a pixel rectangle, through the line, fill and text
 * calls of the 2D library. The area and the two ranges have to be set first, since the drawing
 * methods only read the edges, sizes and limits stored there. A value becomes a pixel row in
 * HeightOf, and AxisY uses the same scale to find the row of zero. Painting happens at once, so
 * the order of the calls decides what lies on top: background, grid, axes, then the series.
 */
#include "game/interface/UIGrapher.h"

#include <algorithm>
#include <cstdio>

#include "game/panels/ui_text.h"
#include "studio/draw/QdDraw.h"

const uint8_t gGrapherFont = 10;
const char16_t gGrapherNumberFormat[] = u"%d";

namespace {

// "%d" of a value in at most `limit` characters.
void FormatNumber(int32_t value, char16_t* out, int limit) {
  // The longest int32_t text, "-2147483648", takes 11 characters and a terminator, so 16 bytes
  // hold any value.
  char ascii[16];
  std::snprintf(ascii, sizeof ascii, "%d", value);
  int i = 0;
  // The terminator follows the last copied character, so out needs room for limit + 1 elements.
  for (; ascii[i] && i < limit; ++i) out[i] = static_cast<char16_t>(ascii[i]);
  out[i] = 0;
}

}  // namespace

void CUIGrapher::SetDrawArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  mLeft = left;
  mTop = top;
  mRight = right;
  mBottom = bottom;
  mWidth = right - left;
  mHeight = bottom - top;
}

void CUIGrapher::SetXRange(int32_t minimum, int32_t maximum, int32_t steps) {
  mXMin = minimum;
  mXMax = maximum;
  mXSteps = steps;
}

void CUIGrapher::SetYRange(int32_t minimum, int32_t maximum, int32_t steps) {
  mYMin = minimum;
  mYMax = maximum;
  mYSteps = steps;
}

void CUIGrapher::Clear() { QdDraw_RectangleFilled(XnRect{mLeft, mTop, mRight, mBottom}, mBackgroundColour); }

void CUIGrapher::DrawGrid() {
  // One count at 0 drops the whole grid with its labels, and keeps a zero out of the divisions
  // below.
  if (mXSteps == 0 || mYSteps == 0) return;
  const float rowSpacing = static_cast<float>(mHeight) / static_cast<float>(mYSteps);
  const float columnSpacing = static_cast<float>(mWidth) / static_cast<float>(mXSteps);
  // Long ranges are thinned to twelve columns: 36 steps give 3, 6 up to 36, and 144 steps give 12,
  // 24 up to 144.
  const int32_t every = mXSteps == 36 ? 3 : mXSteps == 144 ? 12 : 1;
  for (int32_t j = 1; j <= mXSteps; ++j) {
    if (j % every != 0) continue;
    const int32_t x = static_cast<int32_t>(static_cast<float>(mLeft) + static_cast<float>(j) * columnSpacing);
    QdDraw_Line(x, mTop, x, mBottom, mGridColour);
    char16_t label[4];
    FormatNumber(j, label, 3);
    UI_DrawText(label, XnRect{std::max(2, x), std::max(2, mBottom + 4), std::max(2, x) + 32000,
                              std::max(2, mBottom + 4) + 32000},
                mXAxisColour, gGrapherFont, 0, 0, 0, nullptr, 1);
  }
  for (int32_t i = 0; i < mYSteps; ++i) {
    // Rows are counted upwards from the bottom edge. With mBottom 100, a height of 100 and 4 steps
    // the lines lie at 76, 51, 26 and 1.
    const int32_t y = static_cast<int32_t>(static_cast<float>(mBottom) - static_cast<float>(i + 1) * rowSpacing + 1.0f);
    QdDraw_Line(mLeft, y, mRight, y, mGridColour);
  }
}

// Zero gets its own row only when the range starts below it. For -50 to 150 over a height of 100
// with mBottom 100, 50 * 100 / 200 = 25 gives row 75. Otherwise the axis lies one pixel under the
// area. The 64-bit arithmetic keeps the negation and the product from overflowing.
int32_t CUIGrapher::AxisY() const {
  if (mYMin < 0 && mYMax > mYMin)
    return mBottom - static_cast<int32_t>(-int64_t{mYMin} * mHeight / (int64_t{mYMax} - mYMin));
  return mBottom + 1;
}

void CUIGrapher::DrawAxes() {
  const int32_t y = AxisY();
  QdDraw_Line(mLeft - 1, y, mRight + 1, y, mXAxisColour);
  QdDraw_Line(mLeft - 1, mTop - 1, mLeft - 1, mBottom + 1, mYAxisColour);
}

int32_t CUIGrapher::HeightOf(int32_t value) const {
  int64_t y = mBottom;
  // An empty range would divide by zero, so its values stay on the bottom row.
  if (mYMax != mYMin) y = mBottom - (int64_t{value} - mYMin) * mHeight / (int64_t{mYMax} - mYMin);
  // std::clamp needs its lower bound not above the upper one; the inner max ensures that even when
  // mBottom is less than mTop.
  return static_cast<int32_t>(std::clamp<int64_t>(y, mTop, std::max(mTop, mBottom)));
}

void CUIGrapher::DrawGraph(const int32_t* values, int32_t n, int32_t span, const XnColour& colour) {
  if (!values) return;
  char16_t label[12];
  // Without an interval there is no line, only the first value as text near the top, so values
  // must hold at least one element even here.
  if (n < 1) {
    FormatNumber(values[0], label, 9);
    XnRect measured{0, 0, 0, 0};
    UI_MeasureText(label, XnRect{mLeft, -6, 0, mBottom}, gGrapherFont, 2, 0, 0, &measured);
    UI_DrawText(label, XnRect{std::max(2, mLeft), 2, std::max(0, mLeft + (measured.right - measured.left)), mBottom},
                colour, gGrapherFont, 2, 0, 0, nullptr, 1);
    return;
  }
  // A span of 0 puts all points on the left edge; points past the span are held at the right edge
  // by clampX.
  const float step = span != 0 ? static_cast<float>(mWidth) / static_cast<float>(span) : 0.0f;
  const bool markers = span < 144;
  auto clampX = [this](int32_t x) { return std::clamp(x, mLeft, std::max(mLeft, mRight)); };
  int32_t x = clampX(mLeft);
  int32_t y = HeightOf(values[0]);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t nextX = clampX(static_cast<int32_t>(static_cast<float>(mLeft) + static_cast<float>(k + 1) * step));
    // Interval k joins values k and k + 1, so the last pass reads values[n].
    const int32_t nextY = HeightOf(values[k + 1]);
    QdDraw_Line(x, y, nextX, nextY, colour);
    if (markers) {
      QdDraw_Line(nextX - 1, nextY - 1, nextX + 1, nextY - 1, colour);
      QdDraw_Line(nextX + 1, nextY - 1, nextX + 1, nextY + 1, colour);
      QdDraw_Line(nextX + 1, nextY + 1, nextX - 1, nextY + 1, colour);
      QdDraw_Line(nextX - 1, nextY + 1, nextX - 1, nextY - 1, colour);
    }
    x = nextX;
    y = nextY;
  }
  FormatNumber(values[n], label, 9);
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(label, XnRect{mLeft, y - 6, x, mBottom}, gGrapherFont, 2, 0, 0, &measured);
  const int32_t width = measured.right - measured.left;
  // x and y are now the last point. The rectangle ends at that x, or at mLeft plus the text width
  // when the text is wider than the line drawn so far.
  UI_DrawText(label, XnRect{std::max(2, mLeft), std::max(2, y - 6), std::max(x, mLeft + width), mBottom}, colour,
              gGrapherFont, 2, 0, 0, nullptr, 1);
}
