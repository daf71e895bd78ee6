/*
 * Turns button presses, drags and plain value calls into a clamped number, shows it through the
 * window's draw objects and, for vary boxes and knobs, posts message 2048 with the new value to
 * the parent. A vary box gets its button messages in UI_DefaultVaryBoxCallback, which leads
 * through DoVaryBoxButton to Apply. A knob works both ways: dragging goes from angle to value in
 * ChangeAngle, setting goes from value to angle in TakeValue. Bars, light panels and images just
 * pass their value on to draw objects or child windows.
 */
#include "game/interface/InterfaceVaryBox.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWidgets.h"

// ---- Vary box

namespace {
// A held button's step grows tenfold every 20 ticks; sums are taken wide and kept to 32 bits so
// that a long hold stays at the box's end instead of wrapping round to the other one.
int32_t Sum(int32_t value, int64_t change) {
  const int64_t sum = static_cast<int64_t>(value) + change;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}
}  // namespace

InterfaceVaryBox::InterfaceVaryBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                   int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mHandler = UI_DefaultVaryBoxCallback;
}

// Both setters and the buttons end here. An unchanged value returns 0 and tells nobody, except on
// the first call, when mForce lets it through so that the starting value gets drawn and announced.
int32_t InterfaceVaryBox::Apply(int32_t candidate) {
  if (candidate > mMax) {
    candidate = mMax;
  } else if (candidate < mMin) {
    candidate = mMin;
  }
  if (candidate == mValue && !mForce) return 0;
  mForce = 0;
  mPrevious = mValue;
  mValue = candidate;
  InterfaceWindow::SetValue(mValue);
  UI_PostMessage(mParent, 2048, mId, mValue);
  return 1;
}

// A null pointer leaves that bound as it is. Crossed bounds collapse onto the maximum: 5 and 3
// become 3 and 3. The value is pulled into range without telling the draw objects or the parent;
// on a fresh box mForce still makes the next Apply do that.
void InterfaceVaryBox::SetMinMaxValues(const int32_t* minimum, const int32_t* maximum) {
  if (minimum) mMin = *minimum;
  if (maximum) mMax = *maximum;
  if (mMax < mMin) mMin = mMax;
  if (mValue < mMin) mValue = mMin;
  if (mValue > mMax) mValue = mMax;
}

void InterfaceVaryBox::DoVaryBoxButton(int32_t kind) {
  switch (kind) {
    case 0: Apply(Sum(mValue, -int64_t{mStep})); break;
    case 1: Apply(Sum(mValue, mStep)); break;
    case 2:
    case 3:
      // A press must arm the hold before the repeats of kinds 4 and 5 arrive: mFastStep starts at
      // 0, and with a step of 1 a repeat would then add nothing.
      if (mStep == 1) {
        mCountdown = 20;
        mFastStep = 1;
      } else {
        mCountdown = 5;
      }
      if (kind == 3) Apply(Sum(mValue, mStep));
      break;
    case 4:
    case 5: {
      const int64_t sign = kind == 4 ? -1 : 1;
      // With a step of 1 each repeat moves the value by mFastStep, which grows after 20 repeats:
      // the first 20 add 1 each and the next 20 add 10 each, 220 in all. Other steps stay constant
      // and are applied on each fifth repeat.
      if (mStep == 1) {
        Apply(Sum(mValue, sign * mFastStep));
        if (--mCountdown <= 0) {
          mCountdown = 20;
          // Beyond this one step already spans any range a box can have.
          if (mFastStep <= std::numeric_limits<int32_t>::max() / 10) mFastStep *= 10;
        }
      } else if (--mCountdown <= 0) {
        Apply(Sum(mValue, sign * mStep));
        mCountdown = 5;
      }
      break;
    }
    default: break;
  }
}

// The kind check is what makes the cast valid; a window of another kind compares as equal.
int32_t InterfaceVaryBox::operator-(InterfaceWindow& other) {
  return other.WhatAmI() == 12 ? mValue - static_cast<InterfaceVaryBox&>(other).mValue : 0;
}

int32_t UI_DefaultVaryBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* box = static_cast<InterfaceVaryBox*>(window);
  if (!box) return 0;
  // For the three button messages the first argument is the child's id. The flags are worked out
  // for other messages too, where they mean nothing and are not used.
  const bool minus = first == UIID_VARYBOXMINUSBUT, plus = first == UIID_VARYBOXPLUSBUT;
  switch (message) {
    case 21:
      // Message 21 is the one the window constructor posts. The buttons are optional direct
      // children, and their kind is checked before the cast.
      for (int32_t id : {UIID_VARYBOXPLUSBUT, UIID_VARYBOXMINUSBUT}) {
        InterfaceWindow* b = box->GetWindow(id);
        if (b && b->WhatAmI() == 2) static_cast<InterfaceButton*>(b)->SetAutoRepeat(200, 50);
      }
      break;
    case 256:
      if (minus || plus) box->DoVaryBoxButton(minus ? 0 : 1);
      break;
    case 65545:
      if (minus || plus) box->DoVaryBoxButton(minus ? 2 : 3);
      break;
    case 65544:
      if (minus || plus) box->DoVaryBoxButton(minus ? 4 : 5);
      break;
    case 65549:
      box->SetValue(Sum(box->mValue, first));
      break;
    default: break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}

// ---- Knob

InterfaceKnob::InterfaceKnob(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                             int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mHandler = UI_DefaultKnobCallback;
}

namespace {
// The product is formed in 64 bits and the quotient is truncated. An empty range gives 0 instead
// of a division by zero.
int32_t Scale(int64_t a, int64_t b, int64_t c) { return c == 0 ? 0 : static_cast<int32_t>(a * b / c); }
}  // namespace

// Keeps two angles: mDialAngle follows the drag exactly, while mShownAngle snaps to the value.
// With values 0 to 10 and angles 0 to 4095, a dial angle of 1000 gives 1000 * 10 / 4095 = 2, which
// is shown at 2 * 4095 / 10 = 819. Small drags thus add up even while the value stands still.
int32_t InterfaceKnob::ChangeAngle(int32_t angle) {
  if (angle < mMinAngle) {
    angle = mMinAngle;
  } else if (angle > mMaxAngle) {
    angle = mMaxAngle;
  }
  if (angle == mDialAngle) return 0;
  mDialAngle = angle;
  int32_t candidate;
  // The ends are matched exactly so that truncation in Scale can't keep the knob from reaching its
  // maximum.
  if (angle == mMaxAngle) {
    candidate = mMaxValue;
  } else if (angle == mMinAngle) {
    candidate = mMinValue;
  } else {
    candidate = mMinValue + Scale(angle, mValueRange, mAngleRange);
  }
  int32_t value;
  if (candidate > mMaxValue) {
    value = mMaxValue;
    mShownAngle = mMaxAngle;
  } else {
    value = candidate < mMinValue ? mMinValue : candidate;
    if (value == mMaxValue) {
      mShownAngle = mMaxAngle;
    } else if (candidate > mMinValue) {
      mShownAngle = mMinAngle + Scale(value - mMinValue, mAngleRange, mValueRange);
    } else {
      mShownAngle = mMinAngle;
    }
  }
  if (value == mValue) return 0;
  mPrevious = mValue;
  mValue = value;
  DOChange c{};
  c.zRot = static_cast<int16_t>(mShownAngle);
  UI_TellObject(mClientObject, 0x4, c);
  UI_PostMessage(mParent, 2048, mId, mValue);
  return 1;
}

// mDialAngle is left alone here. SetValue brings it in line afterwards, while ChangeValue does
// not, so the next drag after ChangeValue goes on from the old dial angle.
bool InterfaceKnob::TakeValue(int32_t v) {
  if (v > mMaxValue) v = mMaxValue;
  if (v < mMinValue) v = mMinValue;
  if (v == mMaxValue) {
    mShownAngle = mMaxAngle;
  } else if (v == mMinValue) {
    mShownAngle = mMinAngle;
  } else {
    mShownAngle = mMinAngle + Scale(v - mMinValue, mAngleRange, mValueRange);
  }
  if (v == mValue) return false;
  mPrevious = mValue;
  mValue = v;
  DOChange c{};
  c.zRot = static_cast<int16_t>(mShownAngle);
  UI_TellObject(mClientObject, 0x4, c);
  UI_PostMessage(mParent, 2048, mId, mValue);
  return true;
}

int32_t InterfaceKnob::SetValue(int32_t value) {
  TakeValue(value);
  mDialAngle = mShownAngle;
  return 1;
}

int32_t InterfaceKnob::ChangeValue(int32_t value) { return TakeValue(value) ? 1 : 0; }

int32_t InterfaceKnob::DoKnobMove(int16_t y) {
  const int16_t last = static_cast<int16_t>(mDragY & 0xFFFF);
  if (!mDragging || y == last) return 0;
  mDragY = static_cast<uint32_t>(static_cast<uint16_t>(last)) << 16 | static_cast<uint16_t>(y);
  // Moving up the screen lowers y and raises the angle, 8 units per pixel: from y 100 to y 90 adds
  // 80.
  ChangeAngle(mDialAngle + (last - y) * 8);
  return 1;
}

void InterfaceKnob::SetMinMaxAngles(const int32_t* minimum, const int32_t* maximum) {
  if (minimum) mMinAngle = *minimum;
  if (maximum) mMaxAngle = *maximum;
  if (mMaxAngle < mMinAngle) {
    mMinAngle = mMaxAngle;
    // mAngleRange has to match the two limits, because both directions of the conversion use it.
    mAngleRange = 0;
  } else {
    mAngleRange = mMaxAngle - mMinAngle;
  }
}

int32_t InterfaceKnob::operator-(InterfaceWindow& other) {
  return other.WhatAmI() == 11 ? mValue - static_cast<InterfaceKnob&>(other).mValue : 0;
}

int32_t UI_DefaultKnobCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* knob = static_cast<InterfaceKnob*>(window);
  if (!knob) return 0;
  switch (message) {
    case 65541:
      knob->CheckFocus();
      if (first == 0) {
        const uint16_t y = static_cast<uint16_t>(UI_PositionY(second));
        knob->mDragging = 1;
        // Both halves get the press position, so the first move is measured from where the knob
        // was grabbed. The device is captured so the drag belongs to the knob until button 0 is
        // released.
        knob->mDragY = static_cast<uint32_t>(y) << 16 | y;
        knob->CaptureDevice();
      }
      return 0;
    case 65540:
      if (first == 0) {
        knob->mDragging = 0;
        knob->UnCaptureDevice();
      }
      return 0;
    case 65539:
      knob->DoKnobMove(UI_PositionY(first));
      break;
    default: break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}

// ---- Bar, light panel, image

int32_t InterfaceBar::SetValue(int32_t value) {
  if (value == mLevel) return 0;
  // The level is kept within 0 to 1024; 1500 is stored and drawn as 1024.
  mLevel = value < 0 ? 0 : value > 1024 ? 1024 : value;
  DOChange c{};
  c.value = mLevel;
  UI_TellObject(mFrameObject, 0x8, c);
  UI_TellObject(mClientObject, 0x8, c);
  return 1;
}

int32_t InterfaceBar::operator-(InterfaceWindow& other) {
  return other.WhatAmI() == 9 ? mLevel - static_cast<InterfaceBar&>(other).mLevel : 0;
}

int32_t InterfaceLightPanel::SetValue(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int32_t i = 0; i <= 30; ++i) {
    const uint32_t bit = 1u << i;
    // Lights whose bit did not change are skipped: going from 4 to 5 touches just the child with
    // id UIID_LIGHTBASE. Bit 31 is stored but has no light, and a missing child is passed over.
    if ((bits & bit) == (mBits & bit)) continue;
    if (InterfaceWindow* light = GetWindow(static_cast<int32_t>(UIID_LIGHTBASE + i))) light->SetFrame(bits & bit ? 1 : 0);
  }
  mBits = bits;
  InterfaceWindow::SetValue(value);
  return 1;
}

int32_t InterfaceImage::SetValue(int32_t value) {
  mValue = value;
  DOChange c{};
  // The frame is cut to 16 bits, while mValue keeps the full number.
  c.frame = static_cast<int16_t>(value);
  UI_TellObject(mFrameObject, 0x1, c);
  UI_TellObject(mClientObject, 0x1, c);
  InterfaceWindow::SetValue(value);
  return 1;
}
