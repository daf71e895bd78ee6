// The widget kinds (2 to 13) before their own classes exist: a plain window that answers its kind
// and keeps what layout scripts tell it (list rectangle, columns, knob angles), so scripts build.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interface/InterfaceWindow.h"

class InterfaceWidget_standin : public InterfaceWindow {
 public:
  InterfaceWidget_standin(InterfaceWindow* parent, int32_t kind, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                          int16_t x2, int16_t y2)
      : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2), mKind(kind) {}
  int32_t WhatAmI() override { return mKind; }

  void SetListRect(const CoolRect& rect) { mListRect = rect; }
  void SetColumns(int32_t count) { mColumns.assign(count > 0 ? count : 0, {0, 0}); }
  void SetColumnPos(int32_t column, int16_t left, int16_t right) {
    if (column >= 0 && column < static_cast<int32_t>(mColumns.size())) mColumns[column] = {left, right};
  }
  void SetMinMaxAngles(int16_t minimum, int16_t maximum) {
    mMinAngle = minimum;
    mMaxAngle = maximum;
  }

  int32_t mKind;
  CoolRect mListRect;
  std::vector<std::pair<int16_t, int16_t>> mColumns;
  int16_t mMinAngle = 0, mMaxAngle = 0;
};
