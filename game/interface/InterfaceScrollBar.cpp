/*
 * Keeps a value between two limits in step with the position of a thumb on a track. Arrow clicks,
 * track clicks and direct calls change mValue first, and PlaceThumb then moves the thumb to match;
 * a drag moves the thumb first, and ReCalcValue derives mValue from where it lies. One callback
 * serves the bar and another its thumb, and the parent hears of changes through message 2048, with
 * 2049 and 2050 at the press and release of the thumb. A drag relies on the press having recorded
 * the mouse position and the thumb's starting rectangle.
 */
#include "game/interface/InterfaceScrollBar.h"

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/UI_Base.h"

namespace {
// Going through unsigned keeps just the low 16 bits, so 65546 becomes 10.
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
}  // namespace

InterfaceScrollBar::InterfaceScrollBar(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1,
                                       int16_t y1, int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  // Has to be set before CalcClientArea, which reads it to shape the track; the children below are
  // then placed from that track.
  mOrientation = static_cast<uint16_t>(((attributes & UIATTR_VERTICAL) ? 1 : 2) |
                                       ((attributes & UIATTR_BUTTLESS_SCROLL) ? 4 : 0));
  CalcClientArea();
  mHandler = UI_DefaultScrollBarCallback;
  mDefaultHandler = UI_DefaultScrollBarCallback;
  if (attributes & UIATTR_SCROLL_CHILDREN) {
    const CoolRect& p = mPosition;
    const CoolRect& t = mClientRect;
    if (!(mOrientation & 4)) {
      if (Vertical()) {
        // The end that raises the value is the top of a vertical bar but the right of a horizontal
        // one, so the two arrows swap ends between the branches.
        CreateObject(2, 0, UIID_SCROLLUP, p.left, p.top, p.right, t.top);
        CreateObject(2, 0, UIID_SCROLLDN, p.left, t.bottom, p.right, p.bottom);
      } else {
        CreateObject(2, 0, UIID_SCROLLUP, t.right, p.top, p.right, p.bottom);
        CreateObject(2, 0, UIID_SCROLLDN, p.left, p.top, t.left, p.bottom);
      }
    }
    InterfaceWindow* thumb = Vertical() ? CreateObject(2, 0, UIID_SCROLLTHUMB, t.left, t.top, t.right, W16(t.top + 64))
                                        : CreateObject(2, 0, UIID_SCROLLTHUMB, t.left, t.top, W16(t.left + 64), t.bottom);
    if (thumb) thumb->SetCallbackFunction(UI_DefaultThumbtrackCallback);
    for (InterfaceWindow* c = GetChild(); c; c = c->GetNext()) c->Show(1);
  }
}

void InterfaceScrollBar::CalcClientArea() {
  const CoolRect& p = mPosition;
  if (mOrientation & 4) {
    mClientRect = p;
  } else if (mOrientation & 1) {
    // Each arrow is a square as long as the bar is wide: a vertical bar 20 wide, running from 0 to
    // 200, keeps 20 to 180 as its track.
    const int32_t w = p.right - p.left;
    mClientRect.Set(p.left, W16(p.top + w), p.right, W16(p.bottom - w));
  } else {
    const int32_t h = p.bottom - p.top;
    mClientRect.Set(W16(p.left + h), p.top, W16(p.right - h), p.bottom);
  }
}

int32_t InterfaceScrollBar::Enable(int16_t flag) {
  const bool disabled = (mAttributes & UIATTR_DISABLED) != 0;
  // Already in the wanted state: returning 0 here spares the children and the redraw.
  if ((flag != 0) == !disabled) return 0;
  InterfaceWindow::Enable(flag);
  for (InterfaceWindow* c = GetChild(); c; c = c->GetNext()) c->Enable(flag);
  UI_AutoRedraw(this, 1);
  return 1;
}

void InterfaceScrollBar::SetMinMax(int32_t minimum, int32_t maximum) {
  if (minimum == mMin && maximum == mMax) return;
  // The sign of mStep records which way the range runs. With minimum 100 and maximum 0 it turns
  // negative, so adding a step still moves towards mMax.
  if ((maximum >= minimum) != (mStep > 0)) mStep = -mStep;
  mMin = minimum;
  mMax = maximum;
}

int32_t InterfaceScrollBar::Clamp(int32_t v) const {
  // In a reversed range mMax is the smaller number, so the bounds swap with the sign of mStep.
  const int32_t low = mStep > 0 ? mMin : mMax, high = mStep > 0 ? mMax : mMin;
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

// Maps mValue onto the room the thumb has, which is the track less the thumb's own length. With a
// track from 0 to 200, a thumb of 64 and a range of 0 to 100, value 25 puts a horizontal thumb at
// 136 * 25 / 100 = 34; a vertical one has its maximum at the top, so it goes to 75 * 136 / 100 =
// 102.
void InterfaceScrollBar::PlaceThumb() {
  InterfaceWindow* thumb = GetWindow(UIID_SCROLLTHUMB);
  if (thumb) {
    CoolRect r = thumb->mPosition;
    const CoolRect& t = mClientRect;
    const int32_t range = mMax - mMin;
    if (Vertical()) {
      const int32_t h = r.bottom - r.top;
      const int32_t top = range == 0 ? t.top : t.top + (mMax - mValue) * (t.bottom - t.top - h) / range;
      r.Set(r.left, W16(top), r.right, W16(top + h));
    } else {
      const int32_t w = r.right - r.left;
      const int32_t left = range == 0 ? t.left : t.left + (t.right - t.left - w) * (mValue - mMin) / range;
      r.Set(W16(left), r.top, W16(left + w), r.bottom);
    }
    thumb->SetPosition(&r);
  }
  if (mMin != mMax) {
    DOChange c{};
    // The attached objects get the position in 1024ths of the range: 25 out of 0 to 100 is sent as
    // 256. The 64-bit product cannot overflow, and the test above keeps the divisor from being
    // zero.
    c.value = static_cast<int32_t>((static_cast<int64_t>(mValue) - mMin) * 1024 / (static_cast<int64_t>(mMax) - mMin));
    UI_TellObject(mFrameObject, 0x8, c);
    UI_TellObject(mClientObject, 0x8, c);
  }
  // The qualified call is needed: the bar's own SetValue would find the value unchanged and return
  // before reaching the base class.
  InterfaceWindow::SetValue(mValue);
}

int32_t InterfaceScrollBar::SetValue(int32_t value) {
  const int32_t v = Clamp(value);
  // The comparison uses the clamped value, so pushing past a limit already reached sends the
  // parent nothing.
  if (v == mValue) return 0;
  mValue = v;
  PlaceThumb();
  UI_SendMessage(mParent, 2048, mId, mValue);
  return 1;
}

// Kind -1 takes the given value, 0 and 1 move one step towards mMin or mMax, and 2 and 3 add or
// subtract a page. Kind -2 keeps the value but still clamps it and puts the thumb back in its
// exact place, telling the parent only if clamping changed something.
int32_t InterfaceScrollBar::ReCalcThumbPos(int32_t kind, int32_t value) {
  int32_t candidate = mValue;
  switch (kind) {
    case -1: candidate = value; break;
    case 0: candidate = mValue - mStep; break;
    case 1: candidate = mValue + mStep; break;
    case 2: candidate = mValue + mPage; break;
    case 3: candidate = mValue - mPage; break;
    default: break;
  }
  candidate = Clamp(candidate);
  if (candidate == mValue && kind != -2) return 0;
  const bool changed = candidate != mValue;
  mValue = candidate;
  PlaceThumb();
  if (changed) UI_SendMessage(mParent, 2048, mId, mValue);
  return 1;
}

// The inverse of PlaceThumb, used while dragging. It leaves the thumb where the mouse put it, and
// posts the change where the other paths send it.
void InterfaceScrollBar::ReCalcValue() {
  InterfaceWindow* thumb = GetWindow(UIID_SCROLLTHUMB);
  if (!thumb) return;
  const CoolRect& r = thumb->mPosition;
  const CoolRect& t = mClientRect;
  const int64_t range = static_cast<int64_t>(mMax) - mMin;
  int64_t travel, room;
  if (Vertical()) {
    // Measured from the bottom, where a vertical bar has its minimum. In a track from 0 to 200, a
    // 64-long thumb with its top at 102 ends at 166, so it has travelled 34 of 136, which is 25 in
    // a range of 0 to 100.
    travel = t.bottom - r.bottom;
    room = (t.bottom - t.top) - (r.bottom - r.top);
  } else {
    travel = r.left - t.left;
    room = (t.right - t.left) - (r.right - r.left);
  }
  // A thumb as long as its track leaves no room to move: the value is the minimum.
  const int32_t value = static_cast<int32_t>(mMin + (room == 0 ? 0 : travel * range / room));
  if (value == mValue) return;
  mValue = value;
  UI_PostMessage(mParent, 2048, mId, mValue);
}

void InterfaceScrollBar::ClientClick(int16_t x, int16_t y) {
  InterfaceWindow* thumb = GetWindow(UIID_SCROLLTHUMB);
  if (!thumb) return;
  const bool towardsMin = Vertical() ? y > thumb->mPosition.bottom : x < thumb->mPosition.right;
  // mPage does not change sign with the range as mStep does, so the kind is chosen here: in a
  // reversed range, moving towards mMin means adding a page.
  const int32_t kind = towardsMin ? (mStep > 0 ? 3 : 2) : (mStep > 0 ? 2 : 3);
  ReCalcThumbPos(kind, 0);
}

int32_t UI_DefaultScrollBarCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* bar = static_cast<InterfaceScrollBar*>(window);
  if (!bar) return 0;
  switch (message) {
    case 3:
      bar->ClientDraw();
      if (InterfaceWindow* thumb = bar->GetWindow(UIID_SCROLLTHUMB)) thumb->DrawMe();
      return 0;
    case 256:
    case 65544:
    case 65545:
      // The sender's id tells which arrow was used; other children pass straight on to the default
      // handler.
      if (first == UIID_SCROLLDN) bar->ReCalcThumbPos(0, 0);
      if (first == UIID_SCROLLUP) bar->ReCalcThumbPos(1, 0);
      break;
    case 65549:
      bar->SetValue(bar->mValue - first);
      break;
    case 69638:
      bar->ClientClick(UI_PositionX(second), UI_PositionY(second));
      break;
    case -1:
      if (gUIAutoRedraw) {
        if (InterfaceWindow* thumb = bar->GetWindow(UIID_SCROLLTHUMB)) UI_PostMessage(thumb, 1, 0, 0);
        bar->ClientDraw();
      }
      break;
    default:
      break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}

int32_t UI_DefaultThumbtrackCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* thumb = static_cast<InterfaceButton*>(window);
  // The casts below hold only for a button inside a scroll bar, so other windows are turned away
  // before their fields are read.
  if (!thumb || thumb->WhatAmI() != 2 || !thumb->mParent || thumb->mParent->WhatAmI() != 3) {
    return UI_DefaultWindowCallback(window, message, first, second);
  }
  auto* bar = static_cast<InterfaceScrollBar*>(thumb->mParent);
  // Only button 0 drags, though a press of the other two is recorded as well.
  const bool held = (thumb->mHeldButtons & 1u) != 0;
  switch (message) {
    case 12:
      return UI_SendMessage(bar, 12, first, second);
    case 19:
      UI_AutoRedraw(bar, 3);
      break;
    case 21:
      thumb->UpdatePreviousPosition();
      bar->ReCalcThumbPos(-2, 0);
      break;
    case 65537:
      // Help text is given the bar rather than the thumb, so both count as one object to it.
      if (gUIHelpText) gUIHelpText->OnMouseMovedIn(bar, UI_PositionX(first), UI_PositionY(first));
      if (!held) thumb->HiLight(1, 1);
      return 0;
    case 65538:
      if (gUIHelpText) gUIHelpText->OnMouseLeft(bar);
      if (!held) thumb->HiLight(0, 1);
      return 0;
    case 65539: {
      const int16_t x = UI_PositionX(first), y = UI_PositionY(first);
      if (gUIHelpText) gUIHelpText->OnMouseMoved(bar, x, y);
      if (held) {
        // Each move starts again from the rectangle saved at the press and adds the whole mouse
        // distance since then, so limiting the thumb at an end builds up no error. Pressed at y 70
        // with the thumb's top at 50, a mouse at y 90 puts the top at 70.
        CoolRect r = thumb->mPreviousPosition;
        const CoolRect& t = bar->mClientRect;
        if (bar->Vertical()) {
          const int32_t len = r.bottom - r.top;
          int32_t top = r.top + (y - gUIButtons[0].y);
          if (top < t.top) top = t.top;
          if (top + len > t.bottom) top = t.bottom - len;
          r.Set(r.left, W16(top), r.right, W16(top + len));
        } else {
          const int32_t len = r.right - r.left;
          int32_t left = r.left + (x - gUIButtons[0].x);
          if (left < t.left) left = t.left;
          if (left + len > t.right) left = t.right - len;
          r.Set(W16(left), r.top, W16(left + len), r.bottom);
        }
        thumb->SetPosition(&r);
        bar->ReCalcValue();
      }
      return 0;
    }
    case 65540: {
      const int b = (first >= 0 && first < 3) ? first : 0;
      thumb->SetState(0, 1);
      thumb->mHeldButtons &= ~(1u << b);
      gUIButtons[b].state = 0;
      thumb->UnCaptureDevice();
      // Moves the thumb from where the mouse left it to the exact place of its rounded value; the
      // saved rectangle is then refreshed from that place.
      bar->ReCalcThumbPos(-2, 0);
      thumb->UpdatePreviousPosition();
      UI_SendMessage(bar->mParent, 2050, bar->GetID(), bar->mValue);
      return 0;
    }
    case 65541: {
      const int b = (first >= 0 && first < 3) ? first : 0;
      thumb->CheckFocus();
      // A button already recorded as down keeps its first press position, which a drag in progress
      // measures from.
      if (gUIButtons[b].state != 0) return 0;
      gUIButtons[b].x = UI_PositionX(second);
      gUIButtons[b].y = UI_PositionY(second);
      gUIButtons[b].state = 1;
      thumb->mHeldButtons |= 1u << b;
      thumb->HiLight(0, 0);
      thumb->SetState(1, 1);
      thumb->UpdatePreviousPosition();
      thumb->CaptureDevice();
      UI_SendMessage(bar->mParent, 2049, bar->GetID(), bar->mValue);
      return 0;
    }
    case 65549:
      bar->SetValue(bar->mValue - first);
      break;
    default:
      break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}
