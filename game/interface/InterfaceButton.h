// Push buttons (kind 2) and check-button groups (kind 8).
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

// UIATTR_TOGGLE and UIATTR_RADIO share one bit: buttons read it as toggle and check-button groups
// as radio, so its meaning depends on the window's class.
enum : uint32_t { UIATTR_TOGGLE = 0x10, UIATTR_AUTOREPEAT = 0x20, UIATTR_RADIO = 0x10 };

class InterfaceButton : public InterfaceWindow {
 public:
  InterfaceButton(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                  int16_t y2);
  ~InterfaceButton() override;
  // The kind number is what the group code checks before casting a child to InterfaceButton.
  int32_t WhatAmI() override { return 2; }
  int32_t Enable(int16_t flag) override;
  int32_t SetText(const char16_t* text) override;
  const char16_t* GetText() override { return mText; }
  int32_t GetHelpText() override;

  uint8_t GetState() const { return mState; }
  int32_t SetState(uint8_t state, int16_t redraw);
  int32_t HiLight(uint8_t flag, int16_t redraw);
  int16_t CalcFrame() const;
  void DoTextColour();
  void SetAutoRepeat(int32_t delay, int32_t interval) {
    mRepeatDelay = delay;
    mRepeatInterval = interval;
  }
  bool StopHeldTimer();
  void SetTextUpColour(uint32_t colour);
  void SetTextDownColour(uint32_t colour);

  uint8_t mState = 0;  // bit 0 down, bit 1 pressed
  // Nonzero while the button is highlighted; a press clears it and a release sets it again.
  uint8_t mHighlight = 0;
  // Both times are in the units of IveGotTicks: the wait before the first repeat, then the gap
  // between later ones.
  int32_t mRepeatDelay = 500;
  int32_t mRepeatInterval = 125;
  // Tick of the press, and later of the last repeat step.
  int32_t mRepeatStamp = 0;
  char16_t* mText = nullptr;  // a string-heap slot
  // Red is the lowest byte and alpha the highest, so the defaults are opaque white and opaque
  // black.
  uint32_t mTextUpColour = 0xFFFFFFFFu;
  uint32_t mTextDownColour = 0xFF000000u;
  int8_t mDownOffsetX = 1, mDownOffsetY = 1;
  uint8_t mRepeatPhase = 0;  // 0 idle, 1 waiting for the delay, 2 repeating
};

class InterfaceCheckButtons : public InterfaceWindow {
 public:
  InterfaceCheckButtons(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                        int16_t y2);
  int32_t WhatAmI() override { return 8; }
  int32_t GetCurrent() const { return mCurrent; }
  int32_t SetCurrent(int32_t id);
  static void Select(InterfaceCheckButtons* group, int32_t id);

  // Id of the chosen child, or -1 for none, so a child with id -1 cannot be selected.
  int32_t mCurrent = -1;
};

int32_t UI_DefaultButtonCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_DefaultCheckButtonsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
