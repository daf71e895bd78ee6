/*
 * Moves numbered messages to windows: at once through UI_SendMessage, later through two ring
 * queues (drawing apart from the rest), or after a delay through a table of timed entries. The
 * dispatch functions take entries out and pass them to the window's handler; for keys the
 * receiving window is chosen at that moment. UI_SendOnFrameMessages walks the window tree with
 * message 30 and advances the frame number. UI_DefaultWindowCallback carries out the standard
 * messages and turns button presses and releases into clicks and double clicks, using the shared
 * records in gUIButtons. A queue or table accepts nothing until its Initialise has succeeded.
 */
#include "game/interface/InterfaceMessageQueue.h"

#include <cstdlib>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"

InterfaceMessageQueue* gUIMessageQueue = nullptr;
InterfaceMessageQueue* gUIDrawQueue = nullptr;
InterfaceTimedMessages* gUITimedMessages = nullptr;
// One record per button, shared by all windows. State 0 is up, 1 is down and still able to click,
// 2 is down with the click ruled out by a drag or a double click.
UIButtonRecord gUIButtons[3] = {};
int32_t (*gUIPeekCallBack)(InterfaceWindow*, int32_t, int32_t, int32_t) = nullptr;
uint32_t gUIDoubleClickTime = 500;
int32_t gUIHelpTextResult = 0;
int32_t gUIOnFrameCount = 0;
uint32_t gUIFrameNumber = 0;

namespace {

bool IsKey(int32_t message) { return message >= 65546 && message <= 65548; }
bool IsDraw(int32_t message) { return message >= 1 && message <= 3; }
bool Shown(InterfaceWindow* w) { return w && (w->mAttributes & UIATTR_SHOWN); }

// The list holds pairs of key and modifiers and ends at a pair whose second value is −1. Modifiers
// must match exactly, so an extra one held down makes the key miss.
bool KeyInList(const int16_t* list, int16_t key, int16_t modifiers) {
  for (; list[1] != -1; list += 2) {
    if (list[0] == key && list[1] == modifiers) return true;
  }
  return false;
}

// Keys find their window when they are taken off the queue.
InterfaceWindow* KeyRecipient(int32_t first, int32_t second) {
  const int16_t key = static_cast<int16_t>(first & 0xFFFF);
  // Modifiers sit in bits 16 to 23 of the second argument: 0x00020000 gives 2. The mask keeps them
  // within 0 to 255, so they can't equal the list's −1 end mark.
  const int16_t modifiers = static_cast<int16_t>((second >> 16) & 0xFF);
  // The capture window comes first but takes just the keys on its list; others fall through to the
  // keyboard window, then the focus window. A hidden window is passed over.
  if (gUIKeyCapture.list && Shown(gUIKeyCapture.window) && KeyInList(gUIKeyCapture.list, key, modifiers)) {
    return gUIKeyCapture.window;
  }
  if (Shown(gUIKeyboardWindow)) return gUIKeyboardWindow;
  if (Shown(gUIFocusWindow)) return gUIFocusWindow;
  return nullptr;
}

bool Invalidated(const UIQueuedMessage& e) {
  return e.message == kUIInvalidated && e.first == kUIInvalidated && e.second == kUIInvalidated;
}

}  // namespace

InterfaceMessageQueue::~InterfaceMessageQueue() { delete[] mEntries; }

int32_t InterfaceMessageQueue::Initialise(int32_t capacity) {
  if (mEntries || capacity <= 0) return 0;
  mEntries = new UIQueuedMessage[capacity]();
  mCapacity = capacity;
  // Both positions start at the top slot and move down, wrapping from 0 to capacity − 1.
  mRead = mWrite = capacity - 1;
  mCount = 0;
  return 1;
}

int32_t InterfaceMessageQueue::Add(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (!window || !mEntries) return 0;
  UIQueuedMessage& e = mEntries[mWrite];
  // A null window marks a free slot, so an occupied one here means the ring is full. With capacity
  // 4, adds fill slots 3, 2, 1, 0; a fifth finds slot 3 taken and fails until Post frees it.
  if (e.window) return 0;
  e = {window, message, first, second};
  mWrite = mWrite == 0 ? mCapacity - 1 : mWrite - 1;
  ++mCount;
  return 1;
}

int32_t InterfaceMessageQueue::Post() {
  if (!mEntries) return 0;
  const int32_t slot = mRead;
  UIQueuedMessage e = mEntries[slot];
  if (!e.window) return 0;
  // Free the slot first: the handler may post, and may destroy the window.
  mEntries[slot] = {};
  --mCount;
  mRead = mRead == 0 ? mCapacity - 1 : mRead - 1;
  // An invalidated entry is dropped without a call, yet the result is still 1, so a dispatch loop
  // goes on to the entries behind it.
  if (!Invalidated(e)) {
    InterfaceWindow* target = IsKey(e.message) ? KeyRecipient(e.first, e.second) : e.window;
    if (target && !target->mDying) target->CallWindowHandler(e.message, e.first, e.second);
  }
  return 1;
}

// Null can mean an invalidated front entry as well as an empty queue, so it is no test for
// emptiness. The pointer refers to the slot itself and is good until Post clears it.
UIQueuedMessage* InterfaceMessageQueue::Peek() {
  if (!mEntries) return nullptr;
  UIQueuedMessage& e = mEntries[mRead];
  if (!e.window || Invalidated(e)) return nullptr;
  return &e;
}

// Must run before a window's memory goes, because Post reads the stored pointer of live entries.
int32_t InterfaceMessageQueue::InvalidateMsgs(InterfaceWindow* window) {
  if (!mEntries) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < mCapacity; ++i) {
    UIQueuedMessage& e = mEntries[i];
    if (e.window == window) {
      // The window pointer stays, so the slot remains occupied and mCount stays right. Clearing it
      // would leave a gap at which Post stops, holding up the later messages.
      e.message = e.first = e.second = kUIInvalidated;
      ++n;
    }
  }
  return n;
}

void InterfaceMessageQueue::Flush() {
  for (int32_t i = 0; i < mCapacity; ++i) mEntries[i] = {};
  mRead = mWrite = mCapacity - 1;
  mCount = 0;
}

InterfaceTimedMessages::~InterfaceTimedMessages() { delete[] mEntries; }

int32_t InterfaceTimedMessages::Initialise(int32_t count) {
  if (mEntries || count <= 0 || count >= 512) return 0;
  mEntries = new UITimedMessage[count]();
  mCount = count;
  return 1;
}

int32_t InterfaceTimedMessages::Add(InterfaceWindow* window, int32_t message, int32_t first, int32_t second,
                                    uint32_t delay) {
  // Delays of 1 to 59999 ticks are accepted.
  if (!window || !mEntries || delay == 0 || delay > 59999) return 0;
  uint32_t due = IveGotTicks() + delay;
  // A due tick of 0 marks a free entry.
  if (due == 0) due = 1;
  for (int32_t i = 0; i < mCount; ++i) {
    if (mEntries[i].due == 0) {
      mEntries[i] = {window, message, first, second, due};
      return 1;
    }
  }
  return 0;
}

int32_t InterfaceTimedMessages::Process() {
  int32_t delivered = 0;
  for (int32_t i = 0; i < mCount; ++i) {
    UITimedMessage e = mEntries[i];
    if (e.due == 0) continue;
    const uint32_t now = IveGotTicks();
    if (e.due > now) continue;
    // Freed before the call, so the handler can schedule a new message into this same slot.
    mEntries[i] = {};
    ++delivered;
    if (e.window && !e.window->mDying) e.window->CallWindowHandler(e.message, e.first, e.second);
  }
  return delivered;
}

int32_t InterfaceTimedMessages::InvalidateMsgs(InterfaceWindow* window) {
  int32_t n = 0;
  for (int32_t i = 0; i < mCount; ++i) {
    if (mEntries[i].due != 0 && mEntries[i].window == window) {
      mEntries[i] = {};
      ++n;
    }
  }
  return n;
}

void InterfaceTimedMessages::Flush() {
  for (int32_t i = 0; i < mCount; ++i) mEntries[i] = {};
}

int32_t UI_PostMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (!window) return 0;
  // Keys answer 0 whether or not they were queued. The window given here must not be null, but it
  // doesn't decide who receives the key.
  if (IsKey(message)) {
    if (gUIMessageQueue) gUIMessageQueue->Add(window, message, first, second);
    return 0;
  }
  InterfaceMessageQueue* queue = IsDraw(message) ? gUIDrawQueue : gUIMessageQueue;
  if (!queue || window->mDying) return 0;
  // A full queue drops the message, and the caller hears so.
  return queue->Add(window, message, first, second);
}

// Runs the handler before returning and passes back its result; −1 means the window was null or
// dying.
int32_t UI_SendMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (!window || window->mDying) return -1;
  if (gUIPeekCallBack) gUIPeekCallBack(window, message, first, second);
  return window->CallWindowHandler(message, first, second);
}

int32_t UI_PutDeferredMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second,
                              uint32_t delay) {
  if (!window || !gUITimedMessages || IsDraw(message)) return 0;
  // Nothing stored (delay 0, 60000 or more, or a full table) is reported as such.
  return gUITimedMessages->Add(window, message, first, second, delay);
}

int32_t UI_DispatchMessages(int32_t n) {
  if (!gUIMessageQueue) return 0;
  int32_t taken = 0;
  // Messages posted by handlers during the loop are taken too while the budget lasts: with n = 10
  // and 3 queued, one of which posts another, the result is 4. The limit n keeps handlers that
  // repost from looping forever.
  while (taken < n && gUIMessageQueue->GetNumQd() > 0) {
    if (gUIPeekCallBack) {
      if (UIQueuedMessage* e = gUIMessageQueue->Peek()) {
        if (!IsKey(e->message)) {
          gUIPeekCallBack(e->window, e->message, e->first, e->second);
        } else {
          // The callback sees the window that would get the key now, which may be null. Post works
          // out the recipient again afterwards.
          gUIPeekCallBack(KeyRecipient(e->first, e->second), e->message, e->first, e->second);
        }
      }
    }
    if (!gUIMessageQueue->Post()) break;
    ++taken;
  }
  return taken;
}

int32_t UI_DispatchDrawMessages(int32_t n) {
  if (!gUIDrawQueue) return 0;
  int32_t taken = 0;
  while (taken < n && gUIDrawQueue->Post()) ++taken;
  return taken;
}

int16_t UI_DispatchDeferredMessages() {
  if (!gUITimedMessages) return -1;
  // The table holds fewer than 512 entries, so the count fits in 16 bits.
  return static_cast<int16_t>(gUITimedMessages->Process());
}

namespace {
// Parents come before their children, and children of a dying window are still visited. The links
// are read after the handler returns, so a handler for message 30 must not delete its own window;
// message 5 posts the deletion instead.
void OnFrameWalk(InterfaceWindow* w) {
  for (; w; w = w->mNext) {
    if (!w->mDying) {
      if (gUIPeekCallBack) gUIPeekCallBack(w, 30, 0, 0);
      w->CallWindowHandler(30, 0, 0);
    }
    ++gUIOnFrameCount;
    OnFrameWalk(w->mFirstChild);
  }
}
}  // namespace

int32_t UI_SendOnFrameMessages() {
  gUIOnFrameCount = 0;
  ++gUIFrameNumber;
  if (!gUIRootWindow) return 0;
  // The root is handled apart from the walk, which would otherwise go on to the root's siblings.
  InterfaceWindow* root = gUIRootWindow;
  if (!root->mDying) {
    if (gUIPeekCallBack) gUIPeekCallBack(root, 30, 0, 0);
    root->CallWindowHandler(30, 0, 0);
  }
  ++gUIOnFrameCount;
  OnFrameWalk(root->mFirstChild);
  return gUIOnFrameCount;
}

int32_t UI_InvalidateMessages(InterfaceWindow* window) {
  if (!window || !gUIMessageQueue) return -1;
  return gUIMessageQueue->InvalidateMsgs(window);
}

int32_t UI_InvalidateDrawMessages(InterfaceWindow* window) {
  if (!window || !gUIDrawQueue) return -1;
  return gUIDrawQueue->InvalidateMsgs(window);
}

int32_t UI_InvalidateDeferredMessages(InterfaceWindow* window) {
  if (!window || !gUITimedMessages) return -1;
  return gUITimedMessages->InvalidateMsgs(window);
}

void UI_FlushAllMessages() {
  if (gUITimedMessages) gUITimedMessages->Flush();
  if (gUIDrawQueue) gUIDrawQueue->Flush();
  if (gUIMessageQueue) gUIMessageQueue->Flush();
}

void UI_SetPeekCallBack(int32_t (*function)(InterfaceWindow*, int32_t, int32_t, int32_t)) { gUIPeekCallBack = function; }

int32_t UI_DefaultWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (!window) return 0;
  // Any value outside 0 to 2 uses record 0, which keeps the array index and the bit shifts in
  // range.
  const int b = (first >= 0 && first < 3) ? first : 0;
  UIButtonRecord& record = gUIButtons[b];
  const int16_t x = UI_PositionX(second), y = UI_PositionY(second);
  switch (message) {
    case 1:
      window->DrawMe();
      return 0;
    case 2:
      window->DrawReverseOrder();
      return 0;
    case 3:
      window->ClientDraw();
      return 0;
    case 4:
      delete window;
      return 0;
    case 5:
      // Deletion waits in the queue, so code still using the window can finish first.
      UI_PostMessage(window, 4, 0, 0);
      return 0;
    case 6:
      window->Show(static_cast<int16_t>(first));
      return 0;
    case 7:
      if (static_cast<int16_t>(first) || static_cast<int16_t>(second)) {
        window->ShiftPosition(static_cast<int16_t>(first), static_cast<int16_t>(second));
      }
      return 0;
    case 8:
      window->SetPosition(UI_PositionX(first), UI_PositionY(first), UI_PositionX(second), UI_PositionY(second));
      return 0;
    case 9:
      window->BringToTop();
      return 0;
    case 12:
      // The text result travels through the global; the return value just says that an answer was
      // given.
      gUIHelpTextResult = window->GetHelpText();
      return 1;
    case 30:
      // The help text first, so it sees the window where the pointer found it before the step moves it.
      if (gUIHelpText && gUIHelpText->mCurrentWindow == window) gUIHelpText->OnFrame(window);
      UI_PaceAnimation(window);
      return 0;
    case 65537:
      UI_SetCursor(window->mCursor);
      if (gUIHelpText) gUIHelpText->OnMouseMovedIn(window, UI_PositionX(first), UI_PositionY(first));
      return 0;
    case 65538:
      if (gUIHelpText) gUIHelpText->OnMouseLeft(window);
      return 0;
    case 65539: {
      const int16_t px = UI_PositionX(first), py = UI_PositionY(first);
      if (gUIHelpText) gUIHelpText->OnMouseMoved(window, px, py);
      if (window->mHeldButtons) {
        for (UIButtonRecord& r : gUIButtons) {
          // Moving more than 6 units on either axis ends the chance of a click. Pressed at x =
          // 100, a move to 106 keeps it and 107 loses it.
          if (r.state == 1 && (std::abs(int32_t{r.x} - px) > 6 || std::abs(int32_t{r.y} - py) > 6)) r.state = 2;
        }
      }
      return 0;
    }
    case 65541: {
      window->CheckFocus();
      if (window->mClientRect.PointIn(x, y)) UI_PostMessage(window, 69637, first, second);
      if (record.state == 0) {
        record.x = x;
        record.y = y;
        // Remembers that the press began in this window; a release elsewhere then makes no click.
        window->mHeldButtons |= 1u << b;
        record.state = 1;
        const uint32_t now = IveGotTicks();
        // The tick was set by the last click's release: released at 1000 and pressed at 1300 gives
        // 300, under 500, so a double click. Unsigned subtraction stays correct when the tick
        // counter wraps.
        if (!(window->mAttributes & UIATTR_NODOUBLECLICK) && now - record.tick < gUIDoubleClickTime) {
          UI_PostMessage(window, 65543, first, UI_PackPosition(x, y));
          record.state = 2;
        }
        record.tick = now;
        record.frame = gUIFrameNumber;
      }
      return 0;
    }
    case 65540: {
      // Clicks report where the button went down, not where it came up.
      const int32_t pressed = UI_PackPosition(record.x, record.y);
      if (window->mClientRect.PointIn(x, y)) UI_PostMessage(window, 69636, first, pressed);
      const uint32_t now = IveGotTicks();
      if (record.state == 1 && (window->mHeldButtons & (1u << b))) {
        // The frame test lets a click survive a slow frame: pressed in frame 20 and released in
        // frame 21 counts even if 800 ticks passed.
        if (now - record.tick < gUIDoubleClickTime || gUIFrameNumber - record.frame == 1)
          UI_PostMessage(window, 65542, first, pressed);
        record.tick = now;
      } else {
        // After a drag or double click the tick is cleared, so the next press is not paired with
        // this one.
        record.tick = 0;
      }
      window->mHeldButtons &= ~(1u << b);
      record.state = 0;
      return 0;
    }
    case 65542:
    case 65543:
      window->CheckClientMouse(message, first, second);
      return 0;
    default:
      return 0;
  }
}
