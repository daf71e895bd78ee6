/*
 * Implements the window tree: creation and teardown, visibility, focus and capture, drawing order,
 * hit testing, and geometry that passes from a window to its children. Siblings form a linked list
 * whose later entries are drawn later and win hits. Each window may hold a frame and a client draw
 * object, which are told of changes through a mask and a record. The global pointers name the
 * windows that currently hold the pointer, focus, keyboard or device, so teardown has to clear
 * them before the memory goes.
 */
#include "game/interface/InterfaceWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWidgets.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"

InterfaceWindow* gUIRootWindow = nullptr;
InterfaceWindow* gUIPointerIn = nullptr;
InterfaceWindow* gUIFocusWindow = nullptr;
InterfaceWindow* gUIKeyboardWindow = nullptr;
InterfaceWindow* gUICaptureDevice = nullptr;
// The key list is borrowed from the caller of CaptureKeys and has to stay valid while captured.
UIKeyCapture gUIKeyCapture = {nullptr, nullptr};
InterfaceWindow* gUIButtonWindow[3] = {};

namespace {

// Reduces to 16 bits modulo 65536, so 40000 becomes -25536; coordinates are computed in 32 bits
// and brought back through this.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Clears the record first, so the fields the mask does not name are zero.
void Tell(InterfaceDrawObject* object, uint32_t mask, const DOChange& change) {
  if (!object) return;
  DOChange copy = change;
  object->Change(mask, &copy);
}

// A text setting goes to both of a window's draw objects.
void TellText(InterfaceDrawObject* frame, InterfaceDrawObject* client, uint32_t mask, DOTextChange& text) {
  DOChange c{};
  c.text = &text;
  Tell(frame, mask, c);
  Tell(client, mask, c);
}

// A null window counts as shown, which lets Show ask about the parent of a window that has none.
bool AllShown(const InterfaceWindow* w) {
  for (; w; w = w->mParent) {
    if (!(w->mAttributes & UIATTR_SHOWN)) return false;
  }
  return true;
}

// Each generation takes two depths, one for the frame and one for the client object: a window at
// 10 draws its client at 11, and its children at 12 and 13. Depths stop at kUIMaxDepth, so very
// deep trees end up sharing one.
void SetZTree(InterfaceWindow* w, int32_t z) {
  const int16_t depth = static_cast<int16_t>(std::min<int32_t>(z, kUIMaxDepth));
  w->mDepth = depth;
  DOChange c{};
  c.depth = depth;
  Tell(w->mFrameObject, 0x2, c);
  c.depth = Wrap(depth + 1);
  Tell(w->mClientObject, 0x2, c);
  for (InterfaceWindow* child = w->mFirstChild; child; child = child->mNext) SetZTree(child, std::min<int32_t>(z + 2, 0x7FFF));
}

}  // namespace

// Throws instead of returning null, so a constructor never runs on missing memory.
void* InterfaceWindow::operator new(size_t size) {
  void* memory = kvl::ArenaAlloc(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void InterfaceWindow::operator delete(void* memory) {
  if (!memory) return;
  // The address decides which allocator gets the memory back.
  if (kvl::InArena(memory)) {
    kvl::ArenaFree(memory);
  } else {
    ::operator delete(memory);
  }
}

InterfaceWindow::InterfaceWindow(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                 int16_t x2, int16_t y2)
    : mAttributes(attributes), mParent(parent), mId(id) {
  mHandler = UI_DefaultWindowCallback;
  mDefaultHandler = UI_DefaultWindowCallback;
  CoolRect rect(x1, y1, x2, y2);
  // The pivot is the centre of the rectangle as given, before any ancestor corners are added; the
  // wide-screen placement below moves it with the window.
  mPivotX = Wrap(rect.left + ((int32_t(rect.right) - rect.left) >> 1));
  mPivotY = Wrap(rect.top + ((int32_t(rect.bottom) - rect.top) >> 1));
  if ((attributes & UIATTR_RELATIVE) && parent) {
    // The corners of all ancestors up to the root are added, not just the parent's.
    for (InterfaceWindow* a = parent; a; a = a->mParent) rect.Shift(a->mPosition.left, a->mPosition.top);
  }
  mPosition = rect;
  mOriginalPosition = rect;
  mClientRect = rect;
  mHitRegion = &mPosition;
  mDepth = parent ? static_cast<int16_t>(std::min<int32_t>(parent->mDepth + 2, kUIMaxDepth)) : 1;
  // Placement may move the window, so the pivot is then shifted by the same distance.
  UI_PlaceNewWindow(this);
  mPivotX = Wrap(mPivotX + (mPosition.left - rect.left));
  mPivotY = Wrap(mPivotY + (mPosition.top - rect.top));
  if (attributes & UIATTR_SHOWN) UI_UpdatePointerIn();
  // Posted, not sent, because a derived constructor has yet to install its own handler, as
  // InterfaceVaryBox does once this one returns.
  UI_PostMessage(this, 21, 0, 0);
}

// Message 20 goes to the whole subtree while it is still intact. The walk also sets mDying on the
// descendants, so their own destructors skip this part and nobody is notified twice.
InterfaceWindow::~InterfaceWindow() {
  if (!mDying) {
    UI_SendMessage(this, 20, 0, 0);
    mDying = 1;
    struct Going {
      static void Walk(InterfaceWindow* w) {
        UI_SendMessage(w, 20, 0, 0);
        w->mDying = 1;
        for (InterfaceWindow* c = w->mFirstChild; c; c = c->mNext) Walk(c);
        if (gUIKeyCapture.window == w) gUIKeyCapture.list = nullptr;
        if (gUIKeyboardWindow == w) gUIKeyboardWindow = nullptr;
        if (gUIFocusWindow == w) gUIFocusWindow = nullptr;
      }
    };
    for (InterfaceWindow* c = mFirstChild; c; c = c->mNext) Going::Walk(c);
    if (gUIKeyCapture.window == this) gUIKeyCapture = {nullptr, nullptr};
    if (gUIKeyboardWindow == this) gUIKeyboardWindow = nullptr;
    if (gUIFocusWindow == this) gUIFocusWindow = nullptr;
  }
  if (gUIHelpText) gUIHelpText->OnHideOrDelete(this);
  UI_RemoveFullWindow(this);
  ReleaseObject(mFrameObject);
  ReleaseObject(mClientObject);
  for (InterfaceTimer*& timer : mAnimTimers) {
    if (timer) {
      UI_RemoveTimer(this, timer->mId);
      timer = nullptr;
    }
  }
  // The hit region is owned unless it points at mPosition, which is part of the window itself.
  if (mHitRegion != &mPosition) delete mHitRegion;
  mHitRegion = &mPosition;
  ClearAllPointers(this);
  // Queued messages for this window have to go before its memory does.
  UI_InvalidateMessages(this);
  UI_InvalidateDrawMessages(this);
  UI_InvalidateDeferredMessages(this);
  unlink();
  // Each child's destructor unlinks it and so moves mFirstChild on to the next one.
  while (mFirstChild) {
    InterfaceWindow* child = mFirstChild;
    delete child;
    // A child's destructor unlinks it; guard against one that did not.
    if (mFirstChild == child) mFirstChild = child->mNext;
  }
  UI_UpdatePointerIn();
}

void InterfaceWindow::ClientDraw() {
  if (mClientObject) mClientObject->Draw(0, &mClientRect, Wrap(mDepth + 1));
}

int32_t InterfaceWindow::Enable(int16_t flag) {
  const bool disabled = (mAttributes & UIATTR_DISABLED) != 0;
  // Asking for the state the window is already in returns 0 and sends no message 23.
  if ((flag != 0) == !disabled) return 0;
  if (flag) {
    mAttributes &= ~UIATTR_DISABLED;
  } else {
    mAttributes |= UIATTR_DISABLED;
  }
  if (mHandler) mHandler(this, 23, flag, 0);
  UI_UpdatePointerIn();
  return 1;
}

int32_t InterfaceWindow::operator-(InterfaceWindow& other) {
  WhatAmI();
  other.WhatAmI();
  return 0;
}

// Passes the value to both draw objects under mask 0x80; it is not stored here, so widgets keep
// their own copy.
int32_t InterfaceWindow::SetValue(int32_t value) {
  DOChange c{};
  c.value = value;
  Tell(mFrameObject, 0x80, c);
  Tell(mClientObject, 0x80, c);
  return 1;
}

int32_t InterfaceWindow::SetText(const char16_t* text) {
  DOTextChange t{};
  t.text = text;
  DOChange c{};
  c.text = &t;
  Tell(mClientObject, 0x100, c);
  Tell(mFrameObject, 0x100, c);
  return 1;
}

// The child is appended after its constructor has run, so it is drawn after its siblings and found
// ahead of them by PointIn. Kinds outside 1 to 13 return null.
InterfaceWindow* InterfaceWindow::CreateObject(int32_t kind, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                               int16_t x2, int16_t y2) {
  if (kind < 1 || kind > 13) return nullptr;
  InterfaceWindow* window = kind == 1 ? new InterfaceWindow(this, attributes, id, x1, y1, x2, y2)
                                      : UI_NewWidget(this, kind, attributes, id, x1, y1, x2, y2);
  if (!window) return nullptr;
  if (kind == 1 && (attributes & UIATTR_OWNED)) window->mOwner = this;
  if (!mFirstChild) {
    mFirstChild = window;
  } else {
    InterfaceWindow* last = mFirstChild;
    while (last->mNext) last = last->mNext;
    last->mNext = window;
    window->mPrevious = last;
  }
  return window;
}

int32_t InterfaceWindow::linkChecked(InterfaceWindow* window, uint8_t takeDepth, uint8_t takePivot) {
  // Accepts just a fully detached window; one that still has a parent or siblings is refused with
  // 0, which keeps it from sitting in two lists.
  if (!window || window->mParent || window->mNext || window->mPrevious) return 0;
  window->mParent = this;
  if (!mFirstChild) {
    mFirstChild = window;
  } else {
    InterfaceWindow* last = mFirstChild;
    while (last->mNext) last = last->mNext;
    last->mNext = window;
    window->mPrevious = last;
  }
  if (takeDepth) window->setZ(Wrap(mDepth + 2));
  if (takePivot) window->setPivot(mPivotX, mPivotY);
  UI_UpdatePointerIn();
  // A window that gains a child this way gives up the keyboard; message 32 tells it so.
  if (gUIKeyboardWindow == this) {
    UI_PostMessage(this, 32, 0, 0);
    gUIKeyboardWindow = nullptr;
    UI_UpdatePointerIn();
  }
  return 1;
}

// Takes the window out of its sibling list and leaves its own children attached.
void InterfaceWindow::unlink() {
  if (mParent && mParent->mFirstChild == this) mParent->mFirstChild = mNext;
  if (mPrevious) mPrevious->mNext = mNext;
  if (mNext) mNext->mPrevious = mPrevious;
  mParent = nullptr;
  mNext = nullptr;
  mPrevious = nullptr;
  UI_UpdatePointerIn();
}

// Searches direct children only and returns the first with the id.
InterfaceWindow* InterfaceWindow::GetWindow(int32_t id) const {
  for (InterfaceWindow* c = mFirstChild; c; c = c->mNext) {
    if (c->mId == id) return c;
  }
  return nullptr;
}

int32_t InterfaceWindow::GetVisibility() const { return AllShown(this) ? 1 : 0; }

int32_t InterfaceWindow::Show(int16_t flag) {
  if (flag) {
    if (mAttributes & UIATTR_SHOWN) return 1;
    mAttributes |= UIATTR_SHOWN;
    // If an ancestor is hidden, just the flag is set; the objects appear when that ancestor is
    // shown and ShowAllDRAWOBJS comes down the tree.
    if (AllShown(mParent)) ShowAllDRAWOBJS(1);
    UI_UpdatePointerIn();
  } else {
    if (!(mAttributes & UIATTR_SHOWN)) return 1;
    mAttributes &= ~UIATTR_SHOWN;
    ShowAllDRAWOBJS(0);
    UI_UpdatePointerIn();
    if (gUIHelpText) gUIHelpText->OnHideOrDelete(this);
  }
  return 1;
}

void InterfaceWindow::ShowAllDRAWOBJS(int16_t flag) {
  // When showing, a window whose own flag is off stops the descent, so its subtree stays hidden.
  // Hiding goes through the whole subtree and leaves the flags of the children alone, so they come
  // back as they were.
  if (flag && !(mAttributes & UIATTR_SHOWN)) return;
  if (mFrameObject) mFrameObject->Show(flag);
  if (mClientObject) mClientObject->Show(flag);
  if (mHandler) mHandler(this, 17, flag, 0);
  for (InterfaceWindow* c = mFirstChild; c; c = c->mNext) c->ShowAllDRAWOBJS(flag);
}

int32_t InterfaceWindow::CallWindowHandler(int32_t message, int32_t first, int32_t second) {
  // Without a handler the answer is -1.
  return mHandler ? mHandler(this, message, first, second) : -1;
}

int32_t InterfaceWindow::CallDefaultWindowHandler(int32_t message, int32_t first, int32_t second) {
  return mDefaultHandler ? mDefaultHandler(this, message, first, second) : UI_DefaultWindowCallback(this, message, first, second);
}

// The window losing focus gets message 27 before the new one gets 26.
void InterfaceWindow::CheckFocus() {
  if (gUIFocusWindow == this) return;
  if (gUIFocusWindow) UI_PostMessage(gUIFocusWindow, 27, 0, 0);
  gUIFocusWindow = this;
  UI_PostMessage(this, 26, 0, 0);
}

int32_t InterfaceWindow::CaptureDevice() {
  // The first holder keeps the device until it releases it itself; a second request gets 0.
  // CaptureKb works the other way and takes the keyboard from its holder.
  if (gUICaptureDevice) return 0;
  gUICaptureDevice = this;
  return 1;
}

int32_t InterfaceWindow::UnCaptureDevice() {
  if (gUICaptureDevice != this) return 0;
  gUICaptureDevice = nullptr;
  UI_UpdatePointerIn();
  return 1;
}

int32_t InterfaceWindow::CaptureKb(int32_t parameter) {
  if (gUIKeyboardWindow == this) return 0;
  if (gUIKeyboardWindow) UI_PostMessage(gUIKeyboardWindow, 32, parameter, 0);
  gUIKeyboardWindow = this;
  UI_PostMessage(this, 31, parameter, 0);
  return 1;
}

void InterfaceWindow::UnCaptureKb(int32_t parameter) {
  if (gUIKeyboardWindow != this) return;
  UI_PostMessage(this, 32, parameter, 0);
  gUIKeyboardWindow = nullptr;
  UI_UpdatePointerIn();
}

int32_t InterfaceWindow::CaptureKeys(const int16_t* keyList) {
  // A window that already holds the keyboard is refused.
  if (gUIKeyboardWindow == this) return 0;
  gUIKeyCapture = {keyList, this};
  return 1;
}

int32_t InterfaceWindow::UnCaptureKeys() {
  if (gUIKeyCapture.window != this) return 0;
  gUIKeyCapture.list = nullptr;
  return 1;
}

// There are 16 slots, 0 to 15. The window stores the pointers but does not free them when it is
// destroyed.
int32_t InterfaceWindow::setExtraParam(int16_t index, void* pointer) {
  if (index < 0 || index > 15) return 0;
  mExtraParams[index] = pointer;
  return 1;
}

void* InterfaceWindow::getExtraParam(int16_t index) const {
  if (index < 0 || index > 15) return nullptr;
  return mExtraParams[index];
}

void InterfaceWindow::setCursor(int16_t cursor) {
  mCursor = cursor;
  if (gUIPointerIn == this) UI_SetCursor(cursor);
}

void InterfaceWindow::cursorChange() { UI_SetCursor(mCursor); }

// Draws a window before its children, so children appear on top. A hidden window skips its whole
// subtree, and the root class draws nothing of its own.
int32_t InterfaceWindow::DrawMe() {
  if (!(mAttributes & UIATTR_SHOWN)) return 1;
  if (!IsRootClass()) {
    DrawFunction();
    UI_SendMessage(this, 3, 0, 0);
  }
  for (InterfaceWindow* c = mFirstChild; c; c = c->mNext) c->DrawMe();
  return 1;
}

// The mirror image of DrawMe: last child first and the window itself after its children.
int32_t InterfaceWindow::DrawReverseOrder() {
  if (!(mAttributes & UIATTR_SHOWN)) return 1;
  InterfaceWindow* last = mFirstChild;
  while (last && last->mNext) last = last->mNext;
  for (InterfaceWindow* c = last; c; c = c->mPrevious) c->DrawReverseOrder();
  if (!IsRootClass()) {
    UI_SendMessage(this, 3, 0, 0);
    DrawFunction();
  }
  return 1;
}

InterfaceWindow* InterfaceWindow::PointIn(int16_t x, int16_t y) {
  // A disabled or dying window also takes its children out of hit testing.
  if ((mAttributes & UIATTR_DISABLED) || mDying) return nullptr;
  if (!(mAttributes & UIATTR_SHOWN) && !IsRootClass()) return nullptr;
  InterfaceWindow* hit = nullptr;
  for (InterfaceWindow* c = mFirstChild; c; c = c->mNext) {
    // Later hits replace earlier ones because later siblings are drawn on top. Children are asked
    // before the window's own region, so one that reaches outside its parent can still be hit.
    if (InterfaceWindow* h = c->PointIn(x, y)) hit = h;
  }
  if (hit) return hit;
  if (mHitRegion && mHitRegion->PointIn(x, y)) return this;
  return nullptr;
}

// Moves the window to the end of its sibling list and returns the window that was last before.
// Null means it was already last. The depth values are not changed.
InterfaceWindow* InterfaceWindow::BringToTop() {
  if (!mNext) return nullptr;
  InterfaceWindow* last = mNext;
  while (last->mNext) last = last->mNext;
  if (mParent && mParent->mFirstChild == this) mParent->mFirstChild = mNext;
  if (mPrevious) mPrevious->mNext = mNext;
  mNext->mPrevious = mPrevious;
  last->mNext = this;
  mPrevious = last;
  mNext = nullptr;
  UI_PostMessage(this, 24, 0, 0);
  UI_PostMessage(last, 25, 0, 0);
  return last;
}

void InterfaceWindow::CheckClientMouse(int32_t message, int32_t button, int32_t position) {
  if (!mClientRect.PointIn(UI_PositionX(position), UI_PositionY(position))) return;
  const int b = (button >= 0 && button < 3) ? button : 0;
  // Client messages are the plain number with 0x1000 added, so 256 becomes 4352. The position sent
  // is the one in the button's record, not the one passed in; a button outside 0 to 2 uses record
  // 0 but keeps its own number in the message.
  UI_PostMessage(this, message | 0x1000, button, UI_PackPosition(gUIButtons[b].x, gUIButtons[b].y));
}

void UI_HearWholeScreen(InterfaceWindow* window) {
  if (!window) return;
  if (window->mHitRegion != &window->mPosition) delete window->mHitRegion;
  // The new region belongs to the window and is freed by its destructor. If the allocation fails,
  // the window's own rectangle serves again.
  window->mHitRegion = new (std::nothrow) CoolRect(-16384, -16384, 16383, 16383);
  if (!window->mHitRegion) window->mHitRegion = &window->mPosition;
}

void ClearAllPointers(InterfaceWindow* window) {
  if (gUIPointerIn == window) gUIPointerIn = nullptr;
  if (gUIFocusWindow == window) gUIFocusWindow = nullptr;
  if (gUICaptureDevice == window) gUICaptureDevice = nullptr;
  // A press the going window took is never released to it: left open, the button's record would
  // refuse every later press, and no click would register again. Its release may still be on its
  // way (the window gone before the queue reached it) or not have come yet.
  for (int b = 0; b < 3; ++b) {
    const bool pressedHere = gUIButtonWindow[b] == window;
    // mHeldButtons has one bit per button, so 5 stands for buttons 0 and 2.
    if (pressedHere || (window->mHeldButtons & (1u << b))) gUIButtons[b].state = 0;
    if (pressedHere) gUIButtonWindow[b] = nullptr;
  }
  window->mHeldButtons = 0;
}

// ---- Geometry ----

int32_t InterfaceWindow::GetPosition(CoolRect* rect, int16_t withoutAnimation) const {
  if (!rect) return 0;
  *rect = mPosition;
  // Taking off the animation offsets gives the place the window has at rest.
  if (withoutAnimation) rect->Adjust(Wrap(-mAnimDx1), Wrap(-mAnimDy1), Wrap(-mAnimDx2), Wrap(-mAnimDy2));
  return 1;
}

int32_t InterfaceWindow::GetPreviousPosition(CoolRect* rect) const {
  if (!rect) return 0;
  *rect = mPreviousPosition;
  return 1;
}

int32_t InterfaceWindow::GetOriginalPosition(CoolRect* rect) const {
  if (!rect) return 0;
  *rect = mOriginalPosition;
  return 1;
}

int32_t InterfaceWindow::GetClientRect(CoolRect* rect) const {
  if (!rect) return 0;
  *rect = mClientRect;
  return 1;
}

int32_t InterfaceWindow::GetDims(int16_t* width, int16_t* height, int16_t withoutAnimation) const {
  int32_t w = int32_t(mPosition.right) - mPosition.left, h = int32_t(mPosition.bottom) - mPosition.top;
  if (withoutAnimation) {
    // The same correction for sizes: a width of 100 with mAnimDx1 at -10 and mAnimDx2 at 10 gives
    // 80.
    w += mAnimDx1 - mAnimDx2;
    h += mAnimDy1 - mAnimDy2;
  }
  if (width) *width = Wrap(w);
  if (height) *height = Wrap(h);
  return 1;
}

void InterfaceWindow::GetSizeOfClientDrawObject(CoolRect* rect) const {
  if (!rect) return;
  *rect = mClientObject ? mClientObject->mExtent : CoolRect();
}

int32_t InterfaceWindow::SetOriginalPosition(const CoolRect* rect) {
  if (rect) mOriginalPosition = *rect;
  return 1;
}

int32_t InterfaceWindow::UpdatePreviousPosition() {
  mPreviousPosition = mPosition;
  return 1;
}

int32_t InterfaceWindow::SetClientRect(const CoolRect* rect) {
  if (!rect) return 0;
  mClientRect = *rect;
  return 1;
}

// Moves everything that is kept in screen coordinates together: position, hit region, client
// rectangle and pivot, then the children by the same distance.
int32_t InterfaceWindow::ShiftPosition(int16_t dx, int16_t dy) {
  if (dx == 0 && dy == 0) return 0;
  mPosition.Shift(dx, dy);
  // A region that is mPosition itself has already moved on the line above and must not move twice.
  if (mHitRegion && mHitRegion != &mPosition) mHitRegion->Shift(dx, dy);
  mClientRect.Shift(dx, dy);
  mPivotX = Wrap(mPivotX + dx);
  mPivotY = Wrap(mPivotY + dy);
  DOChange c{};
  c.pivotX = mPivotX;
  c.pivotY = mPivotY;
  c.position = &mPosition;
  // Mask 0x50 joins position 0x10 and pivot 0x40.
  Tell(mFrameObject, 0x50, c);
  c.position = &mClientRect;
  Tell(mClientObject, 0x50, c);
  UI_SendMessage(this, 19, dx, dy);
  for (InterfaceWindow* child = mFirstChild; child; child = child->mNext) child->ShiftPosition(dx, dy);
  return 1;
}

void InterfaceWindow::PlaceAt(const CoolRect& rect) {
  const int32_t newW = int32_t(rect.right) - rect.left, newH = int32_t(rect.bottom) - rect.top;
  const int32_t oldW = int32_t(mPosition.right) - mPosition.left, oldH = int32_t(mPosition.bottom) - mPosition.top;
  // Equal size means a pure move, in which all children follow whatever their anchors. A change of
  // size goes through HandleScale, where the anchors decide.
  if (newW == oldW && newH == oldH) {
    if (rect.left != mPosition.left || rect.top != mPosition.top) {
      ShiftPosition(Wrap(rect.left - mPosition.left), Wrap(rect.top - mPosition.top));
    }
    UI_UpdatePointerIn();
    return;
  }
  const CoolRect old = mPosition;
  mPreviousPosition = mPosition;
  mPosition = rect;
  HandleScale(Wrap(rect.left - old.left), Wrap(rect.top - old.top), Wrap(rect.right - old.right),
              Wrap(rect.bottom - old.bottom));
  DOChange c{};
  c.position = &mPosition;
  Tell(mFrameObject, 0x10, c);
  c.position = &mClientRect;
  Tell(mClientObject, 0x10, c);
  UI_SendMessage(this, 18, newW, newH);
  UI_UpdatePointerIn();
}

int32_t InterfaceWindow::SetPosition(const CoolRect* rect) {
  if (rect && !rect->SameAs(mPosition)) PlaceAt(*rect);
  return 1;
}

int32_t InterfaceWindow::SetPosition(const int16_t* x, const int16_t* y) {
  CoolRect r = mPosition;
  if (x) {
    // The right edge has to be worked out while r.left still holds the old value. With left 10,
    // right 60 and x 30, right becomes 80 and then left becomes 30, so the width stays 50. A null
    // pointer leaves that axis alone.
    r.right = Wrap(r.right + (*x - r.left));
    r.left = *x;
  }
  if (y) {
    r.bottom = Wrap(r.bottom + (*y - r.top));
    r.top = *y;
  }
  if (!r.SameAs(mPosition)) PlaceAt(r);
  return 1;
}

int32_t InterfaceWindow::SetPosition(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  CoolRect r(x1, y1, x2, y2);
  if (!r.SameAs(mPosition)) PlaceAt(r);
  return 1;
}

int32_t InterfaceWindow::AdjustPosition(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2) {
  CoolRect r = mPosition;
  r.Adjust(dx1, dy1, dx2, dy2);
  if (!r.SameAs(mPosition)) PlaceAt(r);
  return 0;
}

// Takes how far each edge of this window moved and applies it to the children by anchor. If the
// right edge moves by 20, a child anchored right shifts by 20, one anchored left and right grows
// by 20, and one anchored just left stays where it is.
void InterfaceWindow::HandleScale(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2) {
  mClientRect.Adjust(dx1, dy1, dx2, dy2);
  if (!mFirstChild || (dx1 == 0 && dy1 == 0 && dx2 == 0 && dy2 == 0)) return;
  for (InterfaceWindow* child = mFirstChild; child; child = child->mNext) {
    CoolRect r;
    // Uses the resting rectangle, so that offsets of a running animation don't become part of the
    // new position.
    child->GetPosition(&r, 1);
    const uint32_t a = child->mAttributes;
    const bool left = a & UIATTR_ANCHOR_LEFT, right = a & UIATTR_ANCHOR_RIGHT;
    const bool top = a & UIATTR_ANCHOR_TOP, bottom = a & UIATTR_ANCHOR_BOTTOM;
    bool horizontalSingly = true, verticalSingly = true;
    if (left && right && top && bottom) {
      r.Adjust(dx1, dy1, dx2, dy2);
      child->SetPosition(&r);
      continue;
    }
    if (left && right) {
      if (dx1 || dx2) {
        r.left = Wrap(r.left + dx1);
        r.right = Wrap(r.right + dx2);
        child->SetPosition(&r);
      }
      // This axis is done by stretching; the other one may still need a plain shift below.
      horizontalSingly = false;
    } else if (top && bottom) {
      if (dy1 || dy2) {
        r.top = Wrap(r.top + dy1);
        r.bottom = Wrap(r.bottom + dy2);
        child->SetPosition(&r);
      }
      verticalSingly = false;
    }
    if (horizontalSingly) {
      if (left && dx1) child->ShiftPosition(dx1, 0);
      if (right && dx2) child->ShiftPosition(dx2, 0);
    }
    if (verticalSingly) {
      if (top && dy1) child->ShiftPosition(0, dy1);
      if (bottom && dy2) child->ShiftPosition(0, dy2);
    }
  }
}

void InterfaceWindow::setZ(int16_t z) { SetZTree(this, z); }

void InterfaceWindow::setZRot(int16_t angle) {
  mZRot = angle;
  DOChange c{};
  c.zRot = angle;
  Tell(mFrameObject, 0x4, c);
  Tell(mClientObject, 0x4, c);
  // Children get the same absolute angle, not one added to their own.
  for (InterfaceWindow* child = mFirstChild; child; child = child->mNext) child->setZRot(angle);
}

void InterfaceWindow::setPivot(int16_t x, int16_t y) {
  mPivotX = x;
  mPivotY = y;
  DOChange c{};
  c.pivotX = x;
  c.pivotY = y;
  Tell(mFrameObject, 0x40, c);
  Tell(mClientObject, 0x40, c);
  // The whole subtree shares one pivot, so with setZRot it turns as a single piece.
  for (InterfaceWindow* child = mFirstChild; child; child = child->mNext) child->setPivot(x, y);
}

void InterfaceWindow::ReleaseObject(InterfaceDrawObject*& slot) {
  InterfaceDrawObject* old = slot;
  slot = nullptr;
  if (!old) return;
  old->mUseCount = Wrap(old->mUseCount - 1);
  // An object another window still holds (the panels' shared title) stays shown there: a panel
  // closed after the next one took the title would otherwise take the new panel's title away.
  if (old->mUseCount <= 0) old->Show(0);
  // An object in a library has a nonzero mInLibrary and outlives its last user.
  if (old->mUseCount + old->mInLibrary == 0) delete old;
}

void InterfaceWindow::TakeObject(InterfaceDrawObject*& slot, InterfaceDrawObject* object, bool client) {
  // Without this check, setting the same object again could release and delete it before it is
  // taken.
  if (slot == object) return;
  ReleaseObject(slot);
  slot = object;
  if (!object) return;
  // Counted per holder: an object shared by several windows (the panels' title) must not reach
  // zero, and be deleted, while one of them still shows it.
  object->mUseCount = Wrap(object->mUseCount + 1);
  DOTextChange t{};
  t.font = mFont ? static_cast<uint8_t>(mFont->mFontIndex) : 255;
  DOChange c{};
  c.frame = 0;
  c.depth = client ? Wrap(mDepth + 1) : mDepth;
  c.zRot = mZRot;
  c.pivotX = mPivotX;
  c.pivotY = mPivotY;
  c.position = client ? &mClientRect : &mPosition;
  c.text = &t;
  // Brings the new object up to date with the window: 0x57 covers frame, depth, rotation, position
  // and pivot, and 0x10000 adds the font if there is one.
  Tell(object, mFont ? 0x10057 : 0x57, c);
  if (AllShown(this)) object->Show(1);
}

void InterfaceWindow::SetDrawObject(InterfaceDrawObject* object) { TakeObject(mFrameObject, object, false); }
void InterfaceWindow::SetClientDrawObject(InterfaceDrawObject* object) { TakeObject(mClientObject, object, true); }

void InterfaceWindow::SetFrame(int32_t frame) {
  DOChange c{};
  c.frame = static_cast<int16_t>(frame);
  Tell(mFrameObject, 0x1, c);
  Tell(mClientObject, 0x1, c);
}

void InterfaceWindow::SetFont(InterfaceFont* font) {
  if (font == mFont) return;
  mFont = font;
  DOTextChange t{};
  // Index 255 tells the objects that there is no font.
  t.font = font ? static_cast<uint8_t>(font->mFontIndex) : 255;
  TellText(mFrameObject, mClientObject, 0x10000, t);
}

void InterfaceWindow::SetFontJust(uint8_t horizontal, uint8_t vertical) {
  DOTextChange t{};
  t.justH = horizontal;
  t.justV = vertical;
  TellText(mFrameObject, mClientObject, 0xC00, t);
}

void InterfaceWindow::SetFontWrap(uint8_t wrap, uint8_t wrap2) {
  DOTextChange t{};
  t.wrap = wrap;
  t.wrap2 = wrap2;
  TellText(mFrameObject, mClientObject, 0x3000, t);
}

void InterfaceWindow::SetFontColour(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  DOTextChange t{};
  // Each channel keeps its low 8 bits, so 256 turns into 0.
  t.colour[0] = static_cast<uint8_t>(red);
  t.colour[1] = static_cast<uint8_t>(green);
  t.colour[2] = static_cast<uint8_t>(blue);
  t.colour[3] = static_cast<uint8_t>(alpha);
  TellText(mFrameObject, mClientObject, 0x40000, t);
}

void InterfaceWindow::SetTextOffset(int16_t x, int16_t y) {
  DOTextChange t{};
  t.offsetX = x;
  t.offsetY = y;
  TellText(mFrameObject, mClientObject, 0xC000, t);
}

void InterfaceWindow::SetClientDrawText(const char16_t* text) {
  DOTextChange t{};
  t.text = text;
  DOChange c{};
  c.text = &t;
  Tell(mClientObject, 0x100, c);
}

void InterfaceWindow::SetWindowDrawText(const char16_t* text) {
  DOTextChange t{};
  t.text = text;
  DOChange c{};
  c.text = &t;
  Tell(mFrameObject, 0x100, c);
}

void* InterfaceWindow::GetClientObjectSurface(int32_t* width, int32_t* height) {
  if (!mClientObject) return nullptr;
  void* reference = mClientObject->GetWritableDataArea(width, height);
  if (!reference) return nullptr;
  // The object answers a 32-bit arena reference.
  const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reference));
  // The reference is an offset from the arena's base, not a usable address. After writing to the
  // surface, call FinishWithClientObjectSurface so the object refreshes.
  return kvl::ArenaBase() + offset;
}

void InterfaceWindow::FinishWithClientObjectSurface() {
  if (mClientObject) mClientObject->Refresh();
}
