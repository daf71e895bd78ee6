/*
 * Turns pointer messages into button states and passes the resulting frame and text colour to the
 * attached frame and client objects. A press claims the shared record gUIButtons[0], leaving the
 * button parks it at 2, coming back restores 1, and the release reads it to decide whether a click
 * goes to the parent. Check-button groups receive those clicks from their children, keep one
 * current id, and post the changes to their own parent.
 */
#include "game/interface/InterfaceButton.h"

#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/UI_Base.h"

InterfaceButton::InterfaceButton(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                 int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mHandler = UI_DefaultButtonCallback;
  mDefaultHandler = UI_DefaultButtonCallback;
}

InterfaceButton::~InterfaceButton() {
  // The text is a string-heap slot, so it is returned to that heap instead of being deleted.
  InterfaceStringHeap::ReleaseString(mText);
  mText = nullptr;
}

// The order of the tests is the priority: disabled gives 1, highlighted 2 or 3, pressed 4, down 5,
// idle 0. State 3 therefore shows frame 3 when highlighted and frame 4 when not.
int16_t InterfaceButton::CalcFrame() const {
  if (mAttributes & UIATTR_DISABLED) return 1;
  if (mHighlight) return static_cast<int16_t>(2 + (mState & 1));
  if (mState & 2) return 4;
  if (mState & 1) return 5;
  return 0;
}

void InterfaceButton::DoTextColour() {
  DOTextChange t{};
  DOChange c{};
  // The change only points at the local t, so it is valid just for the duration of this function.
  c.text = &t;
  if (mAttributes & UIATTR_DISABLED) {
    UI_TellObject(mClientObject, 0, c);
    return;
  }
  uint32_t colour = mTextUpColour;
  int16_t dx = 0, dy = 0;
  if (mHighlight) {
    if (mState & 1) {
      colour = mTextDownColour;
      dx = mDownOffsetX;
      dy = mDownOffsetY;
    }
  } else if (mState & 2) {
    // A pressed button keeps the up colour but shifts one unit further in x: the default offsets
    // of 1,1 become 2,1.
    dx = static_cast<int16_t>(mDownOffsetX + 1);
    dy = mDownOffsetY;
  } else if (mState & 1) {
    colour = mTextDownColour;
    dx = mDownOffsetX;
    dy = mDownOffsetY;
  }
  // UI_RGBA: red, green, blue, alpha bytes in that order.
  t.colour[0] = static_cast<uint8_t>(colour);
  // The low byte is red, so the default down colour 0xFF000000 unpacks to 0, 0, 0, 255, an opaque
  // black.
  t.colour[1] = static_cast<uint8_t>(colour >> 8);
  t.colour[2] = static_cast<uint8_t>(colour >> 16);
  t.colour[3] = static_cast<uint8_t>(colour >> 24);
  t.offsetX = dx;
  t.offsetY = dy;
  UI_TellObject(mClientObject, 0x4C000, c);
}

int32_t InterfaceButton::SetState(uint8_t state, int16_t redraw) {
  // An unchanged state sends nothing. Otherwise the new state is stored first, because CalcFrame
  // and DoTextColour both read it, and redraw 0 still updates the attached objects.
  if (state == mState) return 0;
  mState = state;
  if (redraw) UI_AutoRedraw(this, 1);
  UI_TellFrame(mFrameObject, CalcFrame());
  DoTextColour();
  return 1;
}

int32_t InterfaceButton::HiLight(uint8_t flag, int16_t redraw) {
  if (flag == mHighlight) return 0;
  mHighlight = flag;
  if (redraw) UI_AutoRedraw(this, 1);
  // The client object gets the frame number here, whereas SetState sends it the text colour.
  const int16_t frame = CalcFrame();
  UI_TellFrame(mFrameObject, frame);
  UI_TellFrame(mClientObject, frame);
  return 1;
}

int32_t InterfaceButton::Enable(int16_t flag) {
  const int32_t result = InterfaceWindow::Enable(flag);
  if (!result) return result;
  // The frame is worked out after the base call because CalcFrame reads the disabled attribute.
  const int16_t frame = CalcFrame();
  UI_TellFrame(mFrameObject, frame);
  UI_TellFrame(mClientObject, frame);
  return 1;
}

int32_t InterfaceButton::SetText(const char16_t* text) {
  DoTextColour();
  InterfaceWindow::SetText(text);
  return 1;
}

// The second help id applies only to a button that is down and not being pressed; state 3 still
// gives the first.
int32_t InterfaceButton::GetHelpText() { return mState == 1 ? mHelpId2 : mHelpId; }

bool InterfaceButton::StopHeldTimer() {
  // Returns false if the button had begun repeating, the same condition that stops a release from
  // counting as a click.
  const bool wasRepeating = mRepeatPhase == 2;
  mRepeatPhase = 0;
  return !wasRepeating;
}

void InterfaceButton::SetTextUpColour(uint32_t colour) {
  mTextUpColour = colour;
  DoTextColour();
}

void InterfaceButton::SetTextDownColour(uint32_t colour) {
  mTextDownColour = colour;
  DoTextColour();
}

int32_t UI_DefaultButtonCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // The cast is unchecked, so this handler may only be installed on an InterfaceButton.
  auto* button = static_cast<InterfaceButton*>(window);
  if (!button) return 0;
  const int32_t id = button->GetID();
  const bool held = (button->mHeldButtons & 1u) != 0;
  switch (message) {
    case 30:
      // Auto-repeat posts 65545 once after the delay, then 65544 at intervals. With the defaults,
      // a press at tick 1000 can fire at 1500 and next at 1626, since the interval test is strict.
      // The timing runs on while the pointer is away, but nothing is posted until the pressed bit
      // returns.
      if (button->mHeldButtons && (button->mAttributes & UIATTR_AUTOREPEAT)) {
        const int32_t now = static_cast<int32_t>(IveGotTicks());
        if (button->mRepeatPhase == 1) {
          if (now - button->mRepeatStamp >= button->mRepeatDelay) {
            button->mRepeatPhase = 2;
            button->mRepeatStamp = now;
            if (button->mState & 2) UI_PostMessage(button->mParent, 65545, id, 0);
          }
        } else if (button->mRepeatPhase == 2) {
          if (now - button->mRepeatStamp > button->mRepeatInterval) {
            if (button->mState & 2) UI_PostMessage(button->mParent, 65544, id, 0);
            button->mRepeatStamp = now;
          }
        }
      }
      return UI_DefaultWindowCallback(window, message, first, second);
    case 65537:
      UI_SetCursor(button->mCursor);
      if (gUIHelpText) gUIHelpText->OnMouseMovedIn(button, UI_PositionX(first), UI_PositionY(first));
      if (held) {
        // Re-entering with the button held reactivates the parked records, so a release here can
        // count as a click again.
        for (UIButtonRecord& r : gUIButtons) {
          if (r.state == 2) r.state = 1;
        }
        button->SetState(static_cast<uint8_t>(button->mState | 2), 1);
        UI_PostMessage(button, 65544, id, first);
      } else {
        button->HiLight(1, 1);
      }
      return 0;
    case 65538:
      if (gUIHelpText) gUIHelpText->OnMouseLeft(button);
      if (held) {
        // Parks the active records at 2; a release in that state posts no click.
        for (UIButtonRecord& r : gUIButtons) {
          if (r.state == 1) r.state = 2;
        }
        button->SetState(static_cast<uint8_t>(button->mState & ~2), 1);
      } else {
        button->HiLight(0, 1);
      }
      return 0;
    case 65539:
      if (gUIHelpText) gUIHelpText->OnMouseMoved(button, UI_PositionX(first), UI_PositionY(first));
      return 0;
    case 65540: {
      if (first != 0) return UI_DefaultWindowCallback(window, message, first, second);
      bool clicked = false;
      if (gUIButtons[0].state == 1) {
        // A hold that has already repeated has done its work, so its release is not also a click.
        clicked = button->mRepeatPhase != 2;
        button->mRepeatPhase = 0;
      }
      if (button->mAttributes & UIATTR_TOGGLE) {
        // Flips bit 0 and drops the pressed bit in one step: state 2 becomes 1 and state 3 becomes
        // 0. If the pointer had left, the pressed bit is already gone and the toggle stays as it
        // was.
        if (button->mState & 2) button->SetState((button->mState & 1) ? 0 : 1, 1);
        // A toggle's help can name what the next click does, so the help shown must follow the flip.
        if (gUIHelpText) gUIHelpText->Update();
      } else if (button->mState != 0) {
        button->SetState(0, 1);
      }
      button->mHeldButtons &= ~1u;
      gUIButtons[0].state = 0;
      gUIButtons[0].tick = 0;
      button->HiLight(1, 1);
      // Posted last so that it carries the settled state: 1 or 0 for a toggle, 0 for a push
      // button.
      if (clicked) UI_PostMessage(button->mParent, 256, id, static_cast<int8_t>(button->mState));
      return 0;
    }
    case 65541: {
      if (first != 0) return UI_DefaultWindowCallback(window, message, first, second);
      button->CheckFocus();
      // A press already being tracked blocks a second one, though focus has been checked by then.
      if (gUIButtons[0].state != 0) return 0;
      const uint32_t now = IveGotTicks();
      button->mHeldButtons |= 1u;
      gUIButtons[0].tick = now;
      gUIButtons[0].x = UI_PositionX(second);
      gUIButtons[0].y = UI_PositionY(second);
      gUIButtons[0].state = 1;
      // The highlight outranks the pressed bit in CalcFrame, so it must go off first for frame 4
      // to show. Its redraw is left to SetState.
      button->HiLight(0, 0);
      button->SetState(static_cast<uint8_t>(button->mState | 2), 1);
      if (button->mAttributes & UIATTR_AUTOREPEAT) {
        button->mRepeatPhase = 1;
        button->mRepeatStamp = static_cast<int32_t>(now);
      }
      return 0;
    }
    default:
      return UI_DefaultWindowCallback(window, message, first, second);
  }
}

InterfaceCheckButtons::InterfaceCheckButtons(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1,
                                             int16_t y1, int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mHandler = UI_DefaultCheckButtonsCallback;
  mDefaultHandler = UI_DefaultCheckButtonsCallback;
}

namespace {
InterfaceButton* ChildButton(InterfaceWindow* group, int32_t id) {
  for (InterfaceWindow* c = group->GetChild(); c; c = c->GetNext()) {
    // The first child with the id settles the search, and one of another kind gives null, which
    // guards the cast.
    if (c->GetID() == id) return c->WhatAmI() == 2 ? static_cast<InterfaceButton*>(c) : nullptr;
  }
  return nullptr;
}
bool HasChild(InterfaceWindow* group, int32_t id) {
  for (InterfaceWindow* c = group->GetChild(); c; c = c->GetNext()) {
    if (c->GetID() == id) return true;
  }
  return false;
}
void SetChildState(InterfaceWindow* group, int32_t id, uint8_t state) {
  if (id == -1) return;
  if (InterfaceButton* b = ChildButton(group, id)) b->SetState(state, 1);
}
}  // namespace

// Returns the previous id only when the selection moves to another child. With 3 current,
// selecting 5 raises 3, lowers 5 and returns 3; the same id, an unknown id or -1 returns -1.
// SetState posts no click, so this cannot set off another round of messages.
int32_t InterfaceCheckButtons::SetCurrent(int32_t id) {
  if (id == mCurrent) return -1;
  if (id == -1) {
    SetChildState(this, mCurrent, 0);
    mCurrent = -1;
    return -1;
  }
  if (!HasChild(this, id)) return -1;
  const int32_t previous = mCurrent;
  SetChildState(this, mCurrent, 0);
  mCurrent = id;
  SetChildState(this, id, 1);
  return previous;
}

void InterfaceCheckButtons::Select(InterfaceCheckButtons* group, int32_t id) {
  if (group) group->SetCurrent(id);
}

int32_t UI_DefaultCheckButtonsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* group = static_cast<InterfaceCheckButtons*>(window);
  if (!group) return 0;
  if (message == 256 && HasChild(group, first)) {
    if (second == 1) {
      // The old choice is reported off before Select overwrites mCurrent, so the parent hears off,
      // then on.
      if (group->mCurrent != -1) UI_PostMessage(group->mParent, 257, group->mCurrent, 0);
      InterfaceCheckButtons::Select(group, first);
      UI_PostMessage(group->mParent, 257, first, 1);
    } else if (group->mAttributes & UIATTR_RADIO) {
      // Clicking the current radio button has just raised it. Select does nothing for an unchanged
      // id, so the state is set again to keep one button down.
      InterfaceCheckButtons::Select(group, first);
      SetChildState(group, first, 1);
    } else {
      if (group->mCurrent != -1) {
        SetChildState(group, group->mCurrent, 0);
        group->mCurrent = -1;
      }
      UI_PostMessage(group->mParent, 257, first, 0);
    }
  } else if (message == 21 && (group->mAttributes & UIATTR_RADIO) && group->mCurrent == -1) {
    // A radio group with no choice takes its first child, if that is a button, without posting
    // 257.
    InterfaceWindow* child = group->GetChild();
    if (child && child->WhatAmI() == 2) InterfaceCheckButtons::Select(group, child->GetID());
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}
