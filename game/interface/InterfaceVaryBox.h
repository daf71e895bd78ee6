// The small value widgets: vary boxes (kind 12), knobs (kind 11), bars (kind 9), light panels
// (kind 13) and images (kind 6).
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

// Declares widgets that each hold one number and differ in how it is changed and shown. They share
// the InterfaceWindow interface: WhatAmI gives the kind, SetValue and GetValue reach the number,
// and operator- in the vary box, knob and bar subtracts the values of two windows of the same
// kind. Limits, steps and ranges are public fields, so code that writes them directly must keep
// them consistent.
class InterfaceVaryBox : public InterfaceWindow {
 public:
  InterfaceVaryBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                   int16_t y2);
  int32_t WhatAmI() override { return 12; }
  int32_t GetValue() override { return mValue; }
  int32_t SetValue(int32_t value) override { return Apply(value); }
  int32_t ChangeValue(int32_t value) { return Apply(value); }
  void SetMinMaxValues(const int32_t* minimum, const int32_t* maximum);
  void SetInc(const int32_t* step) {
    if (step) mStep = *step;
  }
  void DoVaryBoxButton(int32_t kind);
  int32_t operator-(InterfaceWindow& other) override;
  int32_t Apply(int32_t candidate);

  int32_t mMin = 0;
  int32_t mMax = 1;
  // Starts outside the default range of 0 to 1; the first Apply or SetMinMaxValues brings it
  // inside.
  int32_t mValue = 9898189;
  int32_t mPrevious = 0;
  int32_t mStep = 1;
  // Held repeats left before the step grows or, with a step other than 1, before the next step is
  // applied.
  int32_t mCountdown = 0;
  // The growing step of a held button, used while mStep is 1.
  int32_t mFastStep = 0;
  // Set until the first Apply, which then counts as a change even if the value is equal.
  uint8_t mForce = 1;
};

// A dial that maps an angle range onto a value range. The two setters differ: SetValue also moves
// the dial angle and returns 1, while ChangeValue returns whether the value changed.
class InterfaceKnob : public InterfaceWindow {
 public:
  InterfaceKnob(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                int16_t y2);
  int32_t WhatAmI() override { return 11; }
  int32_t GetValue() override { return mValue; }
  int32_t SetValue(int32_t value) override;
  int32_t ChangeValue(int32_t value);
  int32_t ChangeAngle(int32_t angle);
  int32_t DoKnobMove(int16_t y);
  void SetMinMaxAngles(const int32_t* minimum, const int32_t* maximum);
  int32_t operator-(InterfaceWindow& other) override;
  // Shows the value (clamped); answers whether it changed.
  bool TakeValue(int32_t value);

  // mAngleRange must equal mMaxAngle minus mMinAngle; SetMinMaxAngles keeps it so.
  int32_t mMinAngle = 0, mMaxAngle = 4095, mAngleRange = 4095;
  int32_t mDialAngle = 0, mShownAngle = 0;
  // mValueRange has to be kept in step with the two limits by whoever writes them.
  int32_t mMinValue = 0, mMaxValue = 1, mValueRange = 1;
  int32_t mValue = 0, mPrevious = 0;
  uint32_t mDragY = 0;  // last y in the low half, the one before in the high half
  int16_t mDragging = 0;
};

class InterfaceBar : public InterfaceWindow {
 public:
  InterfaceBar(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
      : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2), mArea(mPosition) {}
  int32_t WhatAmI() override { return 9; }
  int32_t SetValue(int32_t value) override;
  int32_t GetValue() override { return mLevel; }
  int32_t operator-(InterfaceWindow& other) override;

  void* mUnused = nullptr;
  // Within 0 to 1024 once set.
  int32_t mLevel = 0;
  CoolRect mArea;
};

class InterfaceLightPanel : public InterfaceWindow {
 public:
  using InterfaceWindow::InterfaceWindow;
  int32_t WhatAmI() override { return 13; }
  int32_t SetValue(int32_t value) override;
  int32_t GetValue() override { return static_cast<int32_t>(mBits); }

  // The last value set, one bit per light; comparing against it finds the lights to switch.
  uint32_t mBits = 0;
};

class InterfaceImage : public InterfaceWindow {
 public:
  using InterfaceWindow::InterfaceWindow;
  int32_t WhatAmI() override { return 6; }
  int32_t SetValue(int32_t value) override;
  // Frame 0 until the first SetValue.
  int32_t GetValue() override { return mValue; }

  int32_t mValue = 0;
};

int32_t UI_DefaultVaryBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_DefaultKnobCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
