// The visible part of the terrain grid as rows of column spans: one record shared by the visible
// area and the terrain. Rows and columns count cells from the terrain's origin; an area of 128
// cells reaches 128 at its far edge, and the vertex spans read one row beyond the last, so the
// record has 130 rows and 16-bit columns.
#pragma once

#include <cstdint>

inline constexpr int32_t kSpanRows = 130;

struct SSpans {
  int32_t firstRow;
  int32_t lastRow;
  int16_t first[kSpanRows];
  int16_t last[kSpanRows];  // vertex spans: highest column (inclusive); cell spans: end column
  uint64_t extra;
};
