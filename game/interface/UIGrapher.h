// Month-by-month line graphs drawn into the current render area of the 2D library: a background,
// a grid with month labels along the bottom, the axes, and integer series each ending in a label
// with its last value. All coordinates are pixels of the surface being drawn.
#pragma once

#include <cstdint>

#include "studio/draw/XnPixFormat.h"

class CUIGrapher {
 public:
  void SetDrawArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A step count of 0 turns the grid off.
  void SetXRange(int32_t minimum, int32_t maximum, int32_t steps);
  void SetYRange(int32_t minimum, int32_t maximum, int32_t steps);
  void SetXAxisStyle(const XnColour& colour) { mXAxisColour = colour; }
  void SetYAxisStyle(const XnColour& colour) { mYAxisColour = colour; }
  void SetGridStyle(const XnColour& colour) { mGridColour = colour; }
  void SetBGStyle(const XnColour& colour) { mBackgroundColour = colour; }

  void Clear();
  void DrawGrid();
  void DrawAxes();
  // One series of n + 1 values (n intervals) over a horizontal axis of span months.
  void DrawGraph(const int32_t* values, int32_t n, int32_t span, const XnColour& colour);

  // The height in pixels of a value, clamped to the draw area.
  int32_t HeightOf(int32_t value) const;
  // Where the horizontal axis lies.
  int32_t AxisY() const;

  int32_t mWidth = 0, mHeight = 0;
  int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
  int32_t mXMin = 0, mYMin = 0, mXMax = 0, mYMax = 0;
  int32_t mXSteps = 0, mYSteps = 0;
  XnColour mXAxisColour, mYAxisColour, mGridColour, mBackgroundColour;
};

// The graph font (an interface draw-text font) and the numbers' format.
extern const uint8_t gGrapherFont;
extern const char16_t gGrapherNumberFormat[];
