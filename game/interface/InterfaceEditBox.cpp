/*
 * Runs text entry for the interface: an edit box, a plain text box, a pool of fixed-size string
 * slots and the link to the input method. Window messages reach the edit box's callback, which
 * turns keys into Edit or Keydown and mouse positions into MoveCursor calls. An edit changes the
 * buffer, sends it to the client draw object and then moves the caret, in that order, because
 * caret positions are asked of that object. The input method link remembers one box, which clears
 * itself from it when destroyed.
 */
#include "game/interface/InterfaceEditBox.h"

#include <cstdlib>
#include <cstring>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/msl.h"

namespace {

// Keeps the low 16 bits, so 65535 becomes -1 and does not saturate.
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

int32_t Len(const char16_t* t) {
  int32_t n = 0;
  if (t) {
    while (t[n]) ++n;
  }
  return n;
}

bool InList(const char16_t* list, char16_t c) {
  for (; list && *list; ++list) {
    if (*list == c) return true;
  }
  return false;
}

constexpr int32_t kKeyLeft = 0x2500, kKeyRight = 0x2700, kKeyEnd = 0x2300, kKeyHome = 0x2400, kKeyUp = 0x2600,
                  kKeyDown = 0x2800, kKeyDelete = 0x2E00;

bool Shift(int32_t modifiers) { return ((modifiers >> 16) & 0xFF) == 3; }

}  // namespace

// ---- Edit box

InterfaceEditBox::InterfaceEditBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                   int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mRightToLeft = gUIHebrew;
  // An owned buffer has one character more than its capacity, for the end marker. Other boxes take
  // no buffer here and get theirs from SetStaticTextArea.
  if (attributes & UIATTR_EDIT_OWNED) {
    mText = new char16_t[256]();
    mCapacity = 255;
    mOwnsBuffer = 1;
  }
  mBlinkTimer = UI_AddTimer(this, kEditBlinkSlice, kEditBlinkTimer);
  mHandler = UI_DefaultEditBoxCallback;
  mDefaultHandler = UI_DefaultEditBoxCallback;
}

InterfaceEditBox::~InterfaceEditBox() {
  // The blink timer goes back to the pool before the window does.
  if (mBlinkTimer) InterfaceTimer::OperatorDelete(mBlinkTimer);
  mBlinkTimer = nullptr;
  // The shared input method link would otherwise keep a pointer to a destroyed box.
  if (gUIIME.mBox == this) {
    gUIIME.mBox = nullptr;
    gUIIME.mActive = 0;
  }
  UI_ReleaseMarker(mCursorObject);
  if (mOwnsBuffer) delete[] mText;
  mText = nullptr;
}

int32_t InterfaceEditBox::GetCurrentLen() const { return Len(mText); }

// The buffer stays the caller's and must outlive its use here. It needs capacity + 1 characters,
// because _SetText writes an end marker at index capacity. mFresh makes the next _SetText go
// through even if the text is the same.
int32_t InterfaceEditBox::SetStaticTextArea(char16_t* buffer, int32_t capacity) {
  if ((mAttributes & UIATTR_EDIT_OWNED) || !buffer || capacity == 0) return 0;
  if (mOwnsBuffer) delete[] mText;
  mOwnsBuffer = 0;
  mText = buffer;
  mCapacity = capacity;
  mFresh = 1;
  return 1;
}

// An owned buffer grows to fit the text, while a caller's buffer cuts it to the capacity. For a
// caller's buffer, equal text from another pointer returns 0 without redraw or message, unless the
// buffer was just set. Success puts the caret at the end with no selection, and tells the parent
// when notify is set.
int32_t InterfaceEditBox::_SetText(const char16_t* text, int32_t notify) {
  if (!text) return 0;
  const int32_t n = Len(text);
  if (mAttributes & UIATTR_EDIT_OWNED) {
    if (n > mCapacity || !mText) {
      auto* grown = new char16_t[n + 1]();
      delete[] mText;
      mText = grown;
      mCapacity = n;
      mOwnsBuffer = 1;
    }
    if (text != mText) std::memmove(mText, text, sizeof(char16_t) * static_cast<size_t>(n + 1));
  } else {
    if (!mText) return 0;
    if (mCapacity <= 0) {
      if (text != mText) return 0;
    } else {
      bool differs = text != mText;
      if (differs) {
        int32_t i = 0;
        while (text[i] && text[i] == mText[i]) ++i;
        differs = text[i] != mText[i];
      }
      if (differs || mFresh) {
        if (text != mText) {
          const int32_t copy = n < mCapacity ? n : mCapacity;
          std::memmove(mText, text, sizeof(char16_t) * static_cast<size_t>(copy));
          mText[copy] = 0;
        }
        mText[mCapacity] = 0;
      } else if (text != mText) {
        return 0;
      }
    }
  }
  mFresh = 0;
  UI_AutoRedraw(this, 3);
  InterfaceWindow::SetText(mText);
  MoveCursor(-5, 0, -1);
  if (notify) UI_PostMessage(mParent, 2049, mId, 0);
  return 1;
}

bool InterfaceEditBox::CaretAt(int32_t index, int16_t* x, int16_t* y) const {
  *x = 0;
  *y = 0;
  if (!mClientObject) return false;
  const CoolRect* at = mClientObject->Query(DOQ_TXT_CURPOS, static_cast<uint64_t>(static_cast<uint32_t>(index)));
  if (!at) return false;
  *x = at->left;
  *y = at->top;
  return true;
}

// Text and scroll offsets go together, since CaretAt answers from what the client object holds;
// call this before asking for positions after an edit.
void InterfaceEditBox::SendText() {
  DOTextChange t{};
  t.text = mText;
  t.offsetX = mScrollX;
  t.offsetY = mScrollY;
  DOChange c{};
  c.text = &t;
  UI_TellObject(mClientObject, 0x4100, c);
}

void InterfaceEditBox::PlaceCursorObject() {
  if (!mCursorObject) return;
  // The marker covers the span between the two ends whichever way the selection runs: caret 40 and
  // end 16 give 16 to 40.
  const int16_t low = mCaretX < mSelX ? mCaretX : mSelX, high = mCaretX < mSelX ? mSelX : mCaretX;
  const int32_t height = mClientRect.bottom - mClientRect.top;
  const int32_t bottom = mCaretY + mLineHeight < height ? mCaretY + mLineHeight : height;
  UI_PlaceMarker(mCursorObject, CoolRect(W16(mClientRect.left + low), W16(mClientRect.top + mCaretY),
                                         W16(mClientRect.left + high), W16(mClientRect.top + bottom)));
}

// Moves the caret to point and the selection's other end to end. Negative values are orders: for
// point, -1 keeps it, -2 and -3 step back and forward, -4 and -5 go to the start and end, and -6
// and -7 go a line up and down. For end, -2 to -5 mean the same but count from the present
// selection end, and -1 drops the selection. With the caret at 5 and nothing selected, end -2
// selects 4 to 5.
void InterfaceEditBox::MoveCursor(int32_t point, int32_t flags, int32_t end) {
  (void)flags;
  if (!mText || !mFont) return;
  if (mLineHeight == 0) {
    const int32_t screen = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1536;
    // Turns the font's pixel height into units of a 1536-high screen: 20 pixels on a 768-pixel
    // screen give 40.
    mLineHeight = W16(mFont->GetHeight() * 1536 / screen);
  }
  int16_t probeX, probeY;
  // Probing index 0 first means an object that cannot report positions leaves caret and selection
  // untouched.
  if (mClientObject && !CaretAt(0, &probeX, &probeY)) {
    msl_assertion_failed("lpClientDrawObject->Query(DOQ_TXT_CURPOS, 0)", "ui_editbox", __LINE__);
    return;
  }
  const int32_t length = Len(mText);
  const int32_t selectionFrom = mSelEnd >= 0 ? mSelEnd : mPoint;
  switch (point) {
    case -1: point = mPoint; break;
    case -2: point = mPoint - 1 < 0 ? 0 : mPoint - 1; break;
    case -3: point = mPoint + 1; break;
    case -4: point = 0; break;
    case -5: point = length; break;
    case -6:
    case -7: {
      if (!Multiline()) return;
      int16_t cx, cy;
      CaretAt(mPoint, &cx, &cy);
      // The nearest line above or below, then its character nearest in x.
      bool found = false;
      int16_t lineY = 0;
      for (int32_t i = 0; i <= length; ++i) {
        int16_t x, y;
        CaretAt(i, &x, &y);
        if (point == -6 ? y < cy && (!found || y > lineY) : y > cy && (!found || y < lineY)) {
          lineY = y;
          found = true;
        }
      }
      if (!found) return;
      // Walks from the caret towards that line and on to the text's limit; on a tie the character
      // met first wins.
      int32_t best = -1, bestDx = 0;
      const int32_t step = point == -6 ? -1 : 1;
      for (int32_t i = mPoint; i >= 0 && i <= length; i += step) {
        int16_t x, y;
        CaretAt(i, &x, &y);
        if (y != lineY) continue;
        const int32_t dx = std::abs(x - cx);
        if (best < 0 || dx < bestDx) {
          best = i;
          bestDx = dx;
        }
      }
      if (best < 0) return;
      point = best;
      break;
    }
    default: break;
  }
  switch (end) {
    case -2: end = selectionFrom - 1 < 0 ? 0 : selectionFrom - 1; break;
    case -3: end = selectionFrom + 1; break;
    case -4: end = 0; break;
    case -5: end = length; break;
    default: break;
  }
  // A right-to-left box accepts the caret at the end of the text and refuses earlier positions
  // before anything changes.
  if (mRightToLeft && point < length) return;
  if (point > length) point = length;
  if (end > length) end = length;
  if (end == point) end = -1;
  if (point < 0) return;
  // An unchanged request stops here, so callers that have altered the text under the same caret
  // must first set mPoint to another value.
  if (point == mPoint && end == mSelEnd) return;
  mPoint = static_cast<int16_t>(point);
  mSelEnd = static_cast<int16_t>(end < 0 ? -1 : end);

  const int32_t width = mClientRect.right - mClientRect.left, height = mClientRect.bottom - mClientRect.top;
  int16_t px, py, ex, ey;
  CaretAt(mPoint, &px, &py);
  if (!Multiline()) {
    const int32_t far = mSelEnd >= 0 ? mSelEnd : mPoint;
    int16_t x, y;
    CaretAt(far, &x, &y);
    int32_t scroll = mScrollX;
    if (x > width) {
      // With width 200, no scroll and x 230 this gives -38: the overrun of 30 and 8 more units of
      // room.
      scroll = width + mScrollX - x - 8;
    } else if (x < 0) {
      scroll = (mPoint == 0 || mSelEnd == 0) ? 0 : mScrollX - x - 8;
    }
    if (scroll != mScrollX) {
      mScrollX = W16(scroll);
      SendText();
      CaretAt(mPoint, &px, &py);
    }
  } else if (mLineHeight > 0) {
    const int32_t h = mLineHeight;
    int32_t scroll = mScrollY;
    if (py + h > height) {
      // Scrolls by whole lines. With lines of 20, a height of 100 and py 90, the caret's line ends
      // at 110, and the offset drops by 20 * (1 + 10 / 20), which is 20 in whole numbers.
      scroll -= h * (1 + (py + h - height) / h);
    } else if (py < 0) {
      scroll += h * (-py / h);
    }
    if (scroll != mScrollY) {
      mScrollY = W16(scroll);
      DOTextChange t{};
      t.offsetY = mScrollY;
      DOChange c{};
      c.text = &t;
      UI_TellObject(mClientObject, 0x8000, c);
      CaretAt(mPoint, &px, &py);
    }
  }
  auto limit = [width](int32_t v) { return W16(v < 0 ? 0 : v > width ? width : v); };
  const int16_t caretX = limit(px);
  // Without a selection the marker is 8 units wide, cut at the right edge: a caret at 195 in a
  // width of 200 ends at 200.
  int16_t selX = limit(caretX + 8);
  if (mSelEnd >= 0) {
    CaretAt(mSelEnd, &ex, &ey);
    selX = limit(ex);
  }
  if (caretX != mCaretX || selX != mSelX || py != mCaretY) {
    mCaretX = caretX;
    mSelX = selX;
    mCaretY = py;
    UI_AutoRedraw(this, 3);
    PlaceCursorObject();
    // A state of -1 is set when message 32 hides the caret, so moves leave it hidden. Otherwise it
    // is shown at once, whatever the blink phase.
    if (mCursorState != -1) {
      if (mCursorObject) mCursorObject->Show(1);
      mCursorState = 1;
    }
  }
}

// The caret goes to 0 and the selection end to the last position. A right-to-left box would refuse
// that, so its caret just goes to the end.
void InterfaceEditBox::SelectAll() {
  if (mRightToLeft) {
    MoveCursor(-5, 0, -1);
  } else {
    MoveCursor(0, 0, -5);
  }
}

// Removes from up to but not including to: in "abcde", 1 to 3 leaves "ade". The move takes the end
// marker along. Caret, selection and draw object are not touched, so the caller must update them.
void InterfaceEditBox::RemoveRange(int32_t from, int32_t to) {
  const int32_t length = Len(mText);
  if (from < 0) from = 0;
  if (to > length) to = length;
  if (from >= to) return;
  std::memmove(mText + from, mText + to, sizeof(char16_t) * static_cast<size_t>(length - to + 1));
  // Zeros behind the new end, up to the capacity.
  for (int32_t i = length - (to - from); i <= mCapacity && i <= length; ++i) mText[i] = 0;
}

void InterfaceEditBox::Edit(char16_t character) {
  if (!mText) return;
  // These control characters are not stored as text. Character 10 passes, which is how Keydown
  // adds a line break, though the accepted and refused lists still apply to it.
  if (character == 8 || character == 9 || character == 13 || character == 27) return;
  if (mAccepted && !InList(mAccepted, character)) return;
  if (mRefused && InList(mRefused, character)) return;
  if (mPoint < 0) return;
  const int32_t length = Len(mText);
  int32_t at = mPoint;
  if (mSelEnd < 0) {
    if (length >= mCapacity) return;
    if (at > length) at = length;
    std::memmove(mText + at + 1, mText + at, sizeof(char16_t) * static_cast<size_t>(length - at + 1));
    mText[at] = character;
  } else {
    const int32_t from = mPoint < mSelEnd ? mPoint : mSelEnd, to = mPoint < mSelEnd ? mSelEnd : mPoint;
    // The selection is removed before the capacity is checked, so typing over selected text works
    // in a full box.
    RemoveRange(from, to);
    const int32_t rest = Len(mText);
    if (rest >= mCapacity) return;
    std::memmove(mText + from + 1, mText + from, sizeof(char16_t) * static_cast<size_t>(rest - from + 1));
    mText[from] = character;
    at = from;
  }
  // MoveCursor asks the client object where characters are, so that object must have the new text
  // first.
  SendText();
  UI_PostMessage(mParent, 2049, mId, 0);
  MoveCursor(at + 1, 0, -1);
}

void InterfaceEditBox::Keydown(int32_t key, int32_t modifiers) {
  if (!mText) return;
  const bool shift = Shift(modifiers);
  switch (key) {
    case kKeyLeft:
    case kKeyRight: {
      // The Hebrew setting swaps the two arrows: the left key then steps forward through the text.
      const bool left = (key == kKeyLeft) != (gUIHebrew != 0);
      if (shift) {
        // With shift the caret stays as the fixed end and the selection's other end moves.
        MoveCursor(-1, 0, left ? -2 : -3);
      } else {
        MoveCursor(left ? -2 : -3, 0, -1);
      }
      return;
    }
    case kKeyEnd:
    case kKeyHome: {
      const int32_t where = key == kKeyEnd ? -5 : -4;
      if (shift) {
        MoveCursor(-1, 0, where);
      } else {
        MoveCursor(where, 0, -1);
      }
      return;
    }
    case 13:
      if (Multiline()) Edit(10);
      return;
    case kKeyUp:
    case kKeyDown:
      if (Multiline()) {
        MoveCursor(key == kKeyUp ? -6 : -7, 0, -1);
      } else {
        UI_SendMessage(mParent, 2053, mId, key);
      }
      return;
    case 8: {
      int32_t point;
      if (mSelEnd >= 0) {
        const int32_t from = mPoint < mSelEnd ? mPoint : mSelEnd, to = mPoint < mSelEnd ? mSelEnd : mPoint;
        RemoveRange(from, to);
        point = from;
      } else {
        if (mPoint <= 0) return;
        RemoveRange(mPoint - 1, mPoint);
        point = mPoint - 1;
      }
      mSelEnd = -1;
      SendText();
      UI_PostMessage(mParent, 2049, mId, 0);
      // An impossible position forces MoveCursor past its no-change test, since the text has
      // changed even if the caret has not. If it returns early, for lack of a font say, the
      // position is put back by hand below.
      mPoint = -1;  // placed again below
      MoveCursor(point, 0, -1);
      if (mPoint < 0) mPoint = static_cast<int16_t>(point);
      return;
    }
    case kKeyDelete: {
      if (mSelEnd >= 0) {
        const int32_t from = mPoint < mSelEnd ? mPoint : mSelEnd, to = mPoint < mSelEnd ? mSelEnd : mPoint;
        RemoveRange(from, to);
      } else if (mPoint >= 0 && mPoint < Len(mText)) {
        RemoveRange(mPoint, mPoint + 1);
      }
      const int32_t length = Len(mText);
      const int32_t point = mPoint > length ? length : mPoint;
      mSelEnd = -1;
      SendText();
      UI_PostMessage(mParent, 2049, mId, 0);
      if (point >= 0) {
        mPoint = -1;
        MoveCursor(point, 0, -1);
        if (mPoint < 0) mPoint = static_cast<int16_t>(point);
      }
      return;
    }
    default:
      UI_SendMessage(mParent, 2053, mId, key);
      return;
  }
}

// One unit of vertical distance weighs as much as 16384 horizontal ones, so in practice the
// nearest line wins and x decides within it. lastIndex is included, so passing the text length
// allows the place after the last character. Ties keep the lower index, and a missing object gives
// -1.
int32_t InterfaceEditBox::NearestCharToPos(InterfaceDrawObject* object, int16_t x, int16_t y, int32_t lastIndex) const {
  if (!object || lastIndex < 0) return -1;
  const int32_t half = mFont ? mFont->GetHeight() / 2 : 0;
  const int32_t px = x - mClientRect.left, py = y - mClientRect.top + half;
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i <= lastIndex; ++i) {
    const CoolRect* at = object->Query(DOQ_TXT_CURPOS, static_cast<uint64_t>(i));
    const int32_t cx = at ? at->left : 0, cy = at ? at->top : 0;
    const int64_t d = int64_t{std::abs(py - cy)} * 16384 + std::abs(px - cx);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void InterfaceEditBox::SetCursorDrawObject(InterfaceDrawObject* object) {
  if (object == mCursorObject) return;
  const CoolRect place(W16(mClientRect.left + mCaretX), W16(mClientRect.top + mCaretY),
                       W16(mClientRect.left + mCaretX + 8), W16(mClientRect.top + mCaretY + mLineHeight));
  UI_TakeMarker(mCursorObject, object, W16(mDepth + 3), mZRot, place, UI_IsShownTree(this));
}

// Cases that break go on to the default window callback; those that return 0 keep the message from
// it. A locked mouse drops the five mouse messages that test mMouseLocked. Enter in a single-line
// box, tab, escape and the other keys of message 65547 are passed to the parent under separate
// message numbers.
int32_t UI_DefaultEditBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* box = static_cast<InterfaceEditBox*>(window);
  if (!box) return 0;
  switch (message) {
    case 16:
      // Blinking pauses while there is a selection, so its highlight stays steady, and while the
      // caret state is -1.
      if (first == kEditBlinkTimer && box->mSelEnd < 0 && box->mCursorState != -1) {
        box->mCursorState = box->mCursorState ? 0 : 1;
        if (box->mCursorObject) box->mCursorObject->Show(box->mCursorState);
        UI_AutoRedraw(box, 3);
      }
      break;
    case 19:
      if (box->mCursorObject) {
        UI_PlaceMarker(box->mCursorObject,
                       CoolRect(W16(box->mClientRect.left + box->mCaretX), W16(box->mClientRect.top + box->mCaretY),
                                W16(box->mClientRect.left + box->mCaretX + 8),
                                W16(box->mClientRect.top + box->mCaretY + box->mLineHeight)));
      }
      break;
    case 26:
      box->CaptureKb(0);
      break;
    case 65542:
      if (box->mMouseLocked) return 0;
      box->CheckClientMouse(message, first, second);
      box->CaptureKb(1);
      return 0;
    case 31:
      if (box->mBlinkTimer) box->mBlinkTimer->Start();
      box->mCursorState = 1;
      if (box->mCursorObject) box->mCursorObject->Show(1);
      UI_AutoRedraw(box, 3);
      if (first == 0) box->SelectAll();
      break;
    case 32:
      if (box->mBlinkTimer) box->mBlinkTimer->Stop();
      box->mCursorState = -1;
      if (box->mCursorObject) box->mCursorObject->Show(0);
      UI_AutoRedraw(box, 3);
      break;
    case 65541:
      if (box->mMouseLocked) return 0;
      if (first == 0 && box->mFont && box->mText) {
        const int32_t i = box->NearestCharToPos(box->mClientObject, UI_PositionX(second), UI_PositionY(second),
                                                box->GetCurrentLen());
        if (i >= 0) box->MoveCursor(i, 0, -1);
      }
      break;
    case 65539:
      if (box->mMouseLocked) return 0;
      // Dragging leaves the caret where the press put it and moves the selection end to the
      // character under the pointer.
      if (!box->mRightToLeft && (box->mHeldButtons & 1u) && box->mFont && box->mText) {
        const int32_t i = box->NearestCharToPos(box->mClientObject, UI_PositionX(first), UI_PositionY(first),
                                                box->GetCurrentLen());
        if (i >= 0) box->MoveCursor(-1, 0, i);
      }
      break;
    case 65543:
      if (box->mMouseLocked) return 0;
      box->CheckClientMouse(message, first, second);
      box->SelectAll();
      return 0;
    case 65540:
      if (box->mMouseLocked) return 0;
      break;
    case 65546:
      box->Keydown(first, second);
      break;
    case 65548:
      box->Edit(static_cast<char16_t>(first));
      break;
    case 65547:
      if (first == 13 && !box->Multiline()) {
        UI_SendMessage(box->mParent, 2050, box->GetID(), second);
      } else if (first == 9) {
        UI_SendMessage(box->mParent, 2051, box->GetID(), second);
      } else if (first == 27) {
        UI_SendMessage(box->mParent, 2052, box->GetID(), second);
      } else {
        UI_SendMessage(box->mParent, 2054, box->GetID(), first);
      }
      break;
    default:
      break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}

// ---- Text box

InterfaceTextBox::InterfaceTextBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                   int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mHandler = UI_DefaultTextBoxCallback;
  mDefaultHandler = UI_DefaultTextBoxCallback;
}

InterfaceTextBox::~InterfaceTextBox() {
  delete[] mText;
  mText = nullptr;
}

// The buffer grows when needed and is kept when shorter text arrives. Null leaves the stored text
// and just works out its position again.
int32_t InterfaceTextBox::SetText(const char16_t* text) {
  const int32_t n = Len(text);
  if (text && mCapacity < n) {
    auto* grown = new char16_t[n + 1]();
    delete[] mText;
    mText = grown;
    mCapacity = n;
  }
  if (!mText) return 0;
  if (text) std::memmove(mText, text, sizeof(char16_t) * static_cast<size_t>(n + 1));
  if (mFont) CalcTextPos();
  return 1;
}

// Justification 1 means right or bottom, 2 means centred, and other values left or top. With a
// client area from 100 to 300 and text 50 wide, centring gives 175 and right gives 250.
void InterfaceTextBox::CalcTextPos() {
  if (!mFont || !mText) return;
  int32_t width = 0;
  for (const char16_t* p = mText; *p; ++p) width += mFont->GetCharWidth(*p);
  const int32_t height = mFont->GetHeight();
  const CoolRect& c = mClientRect;
  if (mJustH == 1) {
    mTextX = W16(c.right - width);
  } else if (mJustH == 2) {
    mTextX = W16(c.left + ((c.right - c.left - width) >> 1));
  } else {
    mTextX = c.left;
  }
  if (mJustV == 1) {
    mTextY = W16(c.bottom - height);
  } else if (mJustV == 2) {
    mTextY = W16(c.top + ((c.bottom - c.top - height) >> 1));
  } else {
    mTextY = c.top;
  }
}

// Orders two text boxes by unsigned character value, with missing text counted as empty. A window
// of another kind compares as equal, which also guards the cast below.
int32_t InterfaceTextBox::operator-(InterfaceWindow& other) {
  if (other.WhatAmI() != 10) return 0;
  const char16_t* a = mText ? mText : u"";
  const char16_t* b = static_cast<InterfaceTextBox&>(other).mText;
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b) ? -1 : 1;
    if (!*a) return 0;
  }
}

int32_t UI_DefaultTextBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return UI_DefaultWindowCallback(window, message, first, second);
}

// ---- String heap

char16_t* InterfaceStringHeap::sTableA = nullptr;
char16_t* InterfaceStringHeap::sTableB = nullptr;
int32_t InterfaceStringHeap::sWidthA = 0, InterfaceStringHeap::sRowsA = 0;
int32_t InterfaceStringHeap::sWidthB = 0, InterfaceStringHeap::sRowsB = 0;

namespace {
// A slot is free while its first two characters are both 0xFFFF; GetString zeroes them to claim
// it.
bool SlotFree(const char16_t* slot) { return slot[0] == 0xFFFF && slot[1] == 0xFFFF; }
void MarkFree(char16_t* slot) { slot[0] = slot[1] = 0xFFFF; }
}  // namespace

// The sizes are checked before the old tables are released, so a refused call changes nothing. A
// successful one makes strings handed out earlier invalid.
int32_t InterfaceStringHeap::AllocateResult(int32_t widthA, int32_t rowsA, int32_t widthB, int32_t rowsB) {
  if (widthA <= 0 || rowsA <= 0 || rowsB <= 0 || widthB <= 4 || widthB >= widthA) return 0;
  DeAllocate();
  sTableA = new char16_t[static_cast<size_t>(widthA) * rowsA];
  sTableB = new char16_t[static_cast<size_t>(widthB) * rowsB];
  sWidthA = widthA;
  sRowsA = rowsA;
  sWidthB = widthB;
  sRowsB = rowsB;
  for (int32_t i = 0; i < rowsA; ++i) MarkFree(sTableA + static_cast<size_t>(i) * widthA);
  for (int32_t i = 0; i < rowsB; ++i) MarkFree(sTableB + static_cast<size_t>(i) * widthB);
  return 1;
}

void InterfaceStringHeap::DeAllocate() {
  delete[] sTableA;
  delete[] sTableB;
  sTableA = sTableB = nullptr;
  sWidthA = sRowsA = sWidthB = sRowsB = 0;
}

// The length must be below the slot width, which leaves room for the end marker: a width of 32
// takes up to 31 characters. Short strings try the narrow table from its first row, then fall back
// to the wide one, searched from its last row. Null means no slot fits or none is free.
char16_t* InterfaceStringHeap::GetString(int32_t length) {
  if (!sTableA || !sTableB) return nullptr;
  char16_t* slot = nullptr;
  if (length < sWidthB) {
    for (int32_t i = 0; i < sRowsB && !slot; ++i) {
      if (SlotFree(sTableB + static_cast<size_t>(i) * sWidthB)) slot = sTableB + static_cast<size_t>(i) * sWidthB;
    }
  }
  if (!slot && length < sWidthA) {
    for (int32_t i = sRowsA - 1; i >= 0 && !slot; --i) {
      if (SlotFree(sTableA + static_cast<size_t>(i) * sWidthA)) slot = sTableA + static_cast<size_t>(i) * sWidthA;
    }
  }
  if (!slot) return nullptr;
  slot[0] = 0;
  slot[1] = 0;
  return slot;
}

void InterfaceStringHeap::ReleaseString(char16_t* slot) {
  if (!slot) return;
  // Only slots of the two tables are taken back.
  const bool inA = sTableA && slot >= sTableA && slot < sTableA + static_cast<size_t>(sWidthA) * sRowsA;
  const bool inB = sTableB && slot >= sTableB && slot < sTableB + static_cast<size_t>(sWidthB) * sRowsB;
  if (inA || inB) MarkFree(slot);
}

// Null text gives an empty string in a slot of its own; the caller gives it back through
// ReleaseString.
char16_t* InterfaceStringHeap::GetAndCopy(const char16_t* text) {
  const int32_t n = Len(text);
  char16_t* slot = GetString(n);
  if (!slot) return nullptr;
  if (text) std::memcpy(slot, text, sizeof(char16_t) * static_cast<size_t>(n));
  slot[n] = 0;
  return slot;
}

// ---- Input method link

CUIIME gUIIME;

// A negative result leaves the link as it was. The composition is limited to the room left:
// capacity 255 with 200 characters allows 55.
void CUIIME::Activate(InterfaceEditBox* box) {
  if (mIme.Activate(nullptr) < 0) return;
  mActive = 1;
  mBox = box;
  mStoredString = 0x10000;
  if (box) mIme.SetMaxCompositionLength(box->mCapacity - box->GetCurrentLen());
}

// The box is unlocked and the window told before their pointers are cleared, since both are needed
// for that.
void CUIIME::DeActivate() {
  mIme.UnActivate();
  if (mBox) mBox->LockOutMouse(0);
  if (mWindow) UI_SendMessage(mWindow, 4, 0, 0);
  mWindow = nullptr;
  mBox = nullptr;
  mActive = 0;
}

// Ignores windows other than the linked box, whose remaining room is measured again after its text
// changes.
void CUIIME::InvalidateStoredString(InterfaceWindow* window) {
  if (!window || window != mBox) return;
  mStoredString = 0x10000;
  mIme.SetMaxCompositionLength(mBox->mCapacity - mBox->GetCurrentLen());
}

void __sinit_ui_IME_cpp() {
  gUIIME.mWindow = nullptr;
  gUIIME.mBox = nullptr;
  gUIIME.mActive = 0;
  gUIIME.mValue = -1;
  gUIIME.mStoredString = 0;
}
