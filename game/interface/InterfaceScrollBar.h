// Scroll bars (kind 3): a track with a draggable thumb and optional arrow buttons.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

// A scroll bar's attribute bits; plain numbers, as they are or-ed with the window's own.
inline constexpr uint32_t UIATTR_VERTICAL = 0x10, UIATTR_BUTTLESS_SCROLL = 0x40, UIATTR_SCROLL_CHILDREN = 0x80;

class InterfaceScrollBar : public InterfaceWindow {
 public:
  InterfaceScrollBar(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                     int16_t y2);
  void CalcClientArea() override;
  int32_t WhatAmI() override { return 3; }
  void ClientDraw() override {}
  int32_t Enable(int16_t flag) override;
  int32_t SetValue(int32_t value) override;
  int32_t GetValue() override { return mValue; }

  void SetMinMax(int32_t minimum, int32_t maximum);
  void SetPageValue(int32_t page) { mPage = page; }
  void ReCalcValue();
  int32_t ReCalcThumbPos(int32_t kind, int32_t value);
  void ClientClick(int16_t x, int16_t y);

  bool Vertical() const { return (mOrientation & 1) != 0; }
  int32_t Clamp(int32_t value) const;
  void PlaceThumb();

  int32_t mMax = 0;
  int32_t mMin = 0;
  int32_t mValue = 0;
  int32_t mStep = 1;
  int32_t mPage = 1;
  uint16_t mOrientation = 2;  // 1 vertical, 2 horizontal, 4 no arrows
};

int32_t UI_DefaultScrollBarCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_DefaultThumbtrackCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
