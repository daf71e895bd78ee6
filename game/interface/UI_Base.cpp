/*
 * Turns device input into messages for interface windows, and keeps the cursor, help text and
 * clock that the interface shares. Pointer, button and wheel calls choose a window from the hit
 * test, the capture window or the window where a button went down, and post to it. Keys go into
 * the message queue without a window. UI_InitSystem has to come first, as it creates the root
 * window and the queues, and UI_CloseSystem takes them down again. While gUIActive is 0 device
 * input is dropped.
 */
#include "game/interface/UI_Base.h"

#include <new>

#include "game/interface/InterfaceCursor.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTimer.h"
#include "host/kells_core.h"
#include "studio/QdTime.h"

int16_t gUIPointerX = 0, gUIPointerY = 0;
uint8_t gUIPointerOut = 0;
uint16_t gUIButtonFlags = 0;
int32_t gUIActive = 1;
uint8_t gUIHebrew = 0;
CursorTable* gUICursorTable = nullptr;
InterfaceCursor* gUICursor = nullptr;
int16_t gUICursorNumber = -1;
uint16_t gUIStandardCursor = 0;
InterfaceHelpText gUIDefaultHelpText;
// Points to the default handler from the start, and the setter turns null into the default too, so
// the help functions can call it without a test. gUIClock works the same way.
InterfaceHelpText* gUIHelpText = &gUIDefaultHelpText;
timeGetTimeClockTickFunction gUIDefaultClock;
QdTimeClockTickFunction gUIClockTick;
clockTickFunction* gUIClock = &gUIDefaultClock;
int32_t gUIHighestZ = 0;
int16_t gUIUnitWidth = 2048, gUIUnitHeight = 1536;

uint32_t timeGetTimeClockTickFunction::tickyticky() {
  // The absolute time is in microseconds, the ticks in milliseconds. The cast keeps the low 32
  // bits, so the count wraps after about 49.7 days; unsigned differences stay right across the
  // wrap.
  return static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000);
}

uint32_t QdTimeClockTickFunction::tickyticky() { return QdTime_GetClock(); }

namespace {

// Windows marked as dying get no further messages from the device calls below.
bool Alive(InterfaceWindow* w) { return w && !w->mDying; }

template <typename F>
void PreOrder(InterfaceWindow* w, F&& f) {
  // Visits a window before its children and then its siblings. The links are read after the
  // callback, so f must not delete the window it is given.
  for (; w; w = w->mNext) {
    f(w);
    PreOrder(w->mFirstChild, f);
  }
}

}  // namespace

void UI_InitSystem(int32_t unused, int32_t capacity, uint8_t rightToLeft) {
  // The corners are inclusive, hence the - 1: 2048 by 1536 units give a root from 0, 0 to 2047,
  // 1535.
  gUIRootWindow = new InterfaceWindow(nullptr, 0xF0000001u, -666, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                      static_cast<int16_t>(gUIUnitHeight - 1));
  gUIPointerIn = gUIRootWindow;
  gUICursor = nullptr;
  gUIButtonFlags = 0;
  gUIHebrew = rightToLeft;
  gUIKeyCapture = {nullptr, nullptr};
  gUIMessageQueue = new InterfaceMessageQueue;
  // Capacity applies to each of the two queues separately. If one can't be set up, the steps after
  // it are skipped and the timers and timed messages are not created.
  if (!gUIMessageQueue->Initialise(capacity)) return;
  gUIDrawQueue = new InterfaceMessageQueue;
  if (!gUIDrawQueue->Initialise(capacity)) return;
  UI_InitTimerSystem(256);
  gUITimedMessages = new InterfaceTimedMessages;
  gUITimedMessages->Initialise(64);
}

int32_t UI_CloseSystem() {
  if (!gUIRootWindow) return 0;
  // The window tree is deleted first, while the queues, timers and libraries still exist. The
  // shared window pointers are cleared at the end, as they would otherwise point into the deleted
  // tree.
  InterfaceWindow* root = gUIRootWindow;
  delete root;
  delete gUIMessageQueue;
  gUIMessageQueue = nullptr;
  delete gUIDrawQueue;
  gUIDrawQueue = nullptr;
  delete gUITimedMessages;
  gUITimedMessages = nullptr;
  UI_CloseTimerSystem();
  DrawObjectLibrary::RemoveAll(1);
  CursorLibrary::RemoveAll();
  gUIRootWindow = nullptr;
  gUIFocusWindow = nullptr;
  gUIPointerIn = nullptr;
  gUIKeyboardWindow = nullptr;
  gUICaptureDevice = nullptr;
  gUIKeyCapture = {nullptr, nullptr};
  for (InterfaceWindow*& w : gUIButtonWindow) w = nullptr;
  return 1;
}

void UI_DevicePointerMove(int16_t x, int16_t y) {
  // A move shows that the pointer is back, so this is cleared even while the interface is
  // inactive.
  gUIPointerOut = 0;
  if (!gUIActive) return;
  gUIPointerX = x;
  gUIPointerY = y;
  if (!gUIRootWindow) return;
  const int32_t position = UI_PackPosition(x, y);
  // A capturing window gets all moves wherever the pointer is, and gUIPointerIn stays as it was.
  // No enter or leave message is sent until the capture ends.
  if (gUICaptureDevice) {
    if (Alive(gUICaptureDevice)) UI_PostMessage(gUICaptureDevice, 65539, position, 0);
    return;
  }
  InterfaceWindow* hit = gUIRootWindow->PointIn(x, y);
  if (hit == gUIPointerIn) {
    if (Alive(hit)) UI_PostMessage(hit, 65539, position, 0);
    return;
  }
  // The window being left hears of it before the new one is entered. Either may be missing or
  // dying, so each is tested separately.
  if (Alive(gUIPointerIn)) UI_PostMessage(gUIPointerIn, 65538, 0, 0);
  gUIPointerIn = hit;
  if (Alive(hit)) UI_PostMessage(hit, 65537, position, 0);
}

// Repeats the hit test at the last known position, for when windows open, close or move under a
// resting pointer. Unlike a real move it posts nothing if the window is still the same.
void UI_UpdatePointerIn() {
  if (gUICaptureDevice || gUIPointerOut || !gUIRootWindow) return;
  InterfaceWindow* hit = gUIRootWindow->PointIn(gUIPointerX, gUIPointerY);
  if (hit == gUIPointerIn) return;
  if (Alive(gUIPointerIn)) UI_PostMessage(gUIPointerIn, 65538, 0, 0);
  gUIPointerIn = hit;
  if (Alive(hit)) UI_PostMessage(hit, 65537, UI_PackPosition(gUIPointerX, gUIPointerY), 0);
}

void UI_DevicePointerOut() {
  // With a button held or a capture active the leave is ignored, so a drag can go on outside.
  if (!gUIActive || !gUIRootWindow || gUICaptureDevice || gUIButtonFlags) return;
  if (Alive(gUIPointerIn)) UI_PostMessage(gUIPointerIn, 65538, 0, 0);
  gUIPointerIn = nullptr;
  // Keeps UI_UpdatePointerIn from entering a window at the old position until the pointer moves
  // again.
  gUIPointerOut = 1;
}

void UI_GetMouseXY(int16_t* x, int16_t* y) {
  if (x) *x = gUIPointerX;
  if (y) *y = gUIPointerY;
}

uint16_t UI_DeviceButtonDown(int16_t button, int16_t x, int16_t y) {
  if (!gUIActive) return gUIButtonFlags;
  // Button numbers outside 0 to 2 count as button 0, which also keeps the array index in range.
  const int b = (button >= 0 && button < 3) ? button : 0;
  if (Alive(gUIPointerIn)) UI_PostMessage(gUIPointerIn, 65541, b, UI_PackPosition(x, y));
  // Remembers where the press happened, so the release goes to that window even if the pointer has
  // moved on.
  gUIButtonWindow[b] = gUIPointerIn;
  gUIButtonFlags |= static_cast<uint16_t>(1u << b);
  // Returns only the bit of this button, not the whole state: pressing button 1 while 0 is held
  // returns 2, although gUIButtonFlags is then 3. UI_DeviceButtonUp returns all buttons still
  // held.
  return static_cast<uint16_t>(1u << b);
}

uint16_t UI_DeviceButtonUp(int16_t button, int16_t x, int16_t y) {
  if (!gUIActive) return gUIButtonFlags;
  const int b = (button >= 0 && button < 3) ? button : 0;
  if (Alive(gUIButtonWindow[b])) UI_PostMessage(gUIButtonWindow[b], 65540, b, UI_PackPosition(x, y));
  gUIButtonWindow[b] = nullptr;
  gUIButtonFlags &= static_cast<uint16_t>(~(1u << b));
  return gUIButtonFlags;
}

uint16_t UI_GetButtonFlags() { return gUIButtonFlags; }

void UI_DeviceMouseWheel(int32_t amount, int16_t x, int16_t y, int16_t unused) {
  if (!gUIActive) return;
  InterfaceWindow* target = gUICaptureDevice ? gUICaptureDevice : gUIPointerIn;
  if (Alive(target)) UI_PostMessage(target, 65549, amount, UI_PackPosition(x, y));
}

namespace {
int32_t QueueKey(int32_t message, int16_t key, int32_t modifiers) {
  if (!gUIActive || !gUIMessageQueue) return 0;
  // The placeholder stands where the window would be, so the receiver is not settled when the key
  // is queued.
  gUIMessageQueue->Add(UI_KEY_PLACEHOLDER, message, key, modifiers);
  return 1;
}
}  // namespace

int32_t UI_Keydown(int16_t key, int32_t modifiers) { return QueueKey(65546, key, modifiers); }
int32_t UI_Keyup(int16_t key, int32_t modifiers) { return QueueKey(65547, key, modifiers); }
int32_t UI_KeyChar(int16_t character, int32_t modifiers) { return QueueKey(65548, character, modifiers); }

void UI_Activate() {
  if (!gUIRootWindow || gUIActive) return;
  PreOrder(gUIRootWindow, [](InterfaceWindow* w) {
    if (!w->mDying) UI_PostMessage(w, 33, 0, 0);
  });
  gUIActive = 1;
}

void UI_DeActivate() {
  if (gUIRootWindow && gUIActive) {
    PreOrder(gUIRootWindow, [](InterfaceWindow* w) {
      if (!w->mDying) UI_PostMessage(w, 34, 0, 0);
    });
    gUIActive = 0;
  }
  // Held buttons are forgotten even when the interface was already inactive, since their releases
  // would be dropped.
  gUIButtonFlags = 0;
}

namespace {
InterfaceCursor* CursorFor(int16_t number) {
  if (!gUICursorTable) return nullptr;
  const uint16_t n = number == -1 ? gUIStandardCursor : static_cast<uint16_t>(number);
  InterfaceCursor* c = gUICursorTable->GetEntry(n);
  // A number missing from the table falls back to the standard cursor; if that is missing too, the
  // result is null.
  return c ? c : gUICursorTable->GetEntry(gUIStandardCursor);
}
}  // namespace

void UI_SetCursor(int16_t number) {
  // Setting the same number again does nothing, so each Use(1) on a cursor is matched by one
  // Use(0) when it is replaced.
  if (!gUICursorTable || number == gUICursorNumber) return;
  if (gUICursor) gUICursor->Use(0);
  gUICursorNumber = number;
  gUICursor = CursorFor(number);
  if (gUICursor) gUICursor->Use(1);
}

// Only stores the number. A cursor already in use stays until the number or the table changes.
void UI_SetStandardCursor(uint16_t number) { gUIStandardCursor = number; }

void UI_UseCursorTable(CursorTable* table) {
  if (!table || table == gUICursorTable) return;
  if (gUICursor) gUICursor->Use(0);
  gUICursorTable = table;
  const uint16_t n = gUICursorNumber == -1 ? gUIStandardCursor : static_cast<uint16_t>(gUICursorNumber);
  gUICursor = table->GetEntry(n);
  if (gUICursor) gUICursor->Use(1);
}

void UI_HideCursor() {
  if (gUICursor) gUICursor->Hide();
}

void UI_ShowCursor() {
  if (gUICursor) gUICursor->Show();
}

void UI_SetHelpTextHandler(InterfaceHelpText* handler) { gUIHelpText = handler ? handler : &gUIDefaultHelpText; }
void UI_EnableHelpText() { gUIHelpText->Enable(); }
void UI_DisableHelpText() { gUIHelpText->Disable(); }
void UI_ToggleHelpText() {
  if (gUIHelpText->mEnabled) {
    gUIHelpText->Disable();
  } else {
    gUIHelpText->Enable();
  }
}
int32_t UI_HelpTextEnabled() { return gUIHelpText->mEnabled ? 1 : 0; }

void UI_SetClockTickFunction(clockTickFunction* clock) { gUIClock = clock ? clock : &gUIDefaultClock; }

uint32_t IveGotTicks() { return gUIClock->tickyticky(); }

namespace {
void HighestZWalk(InterfaceWindow* w, const CoolRect* rect) {
  for (InterfaceWindow* c = w->mFirstChild; c; c = c->mNext) {
    // A hidden or disabled window is skipped together with everything inside it.
    if (!(c->mAttributes & UIATTR_SHOWN) || (c->mAttributes & UIATTR_DISABLED)) continue;
    // A list stands at the depth of its rows, which are drawn above it but not walked as children.
    const int32_t depth = c->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(c)->GetZOfEntries() : c->mDepth;
    if (depth > gUIHighestZ) {
      bool counts = true;
      if (rect) {
        CoolRect r;
        c->GetPosition(&r, 1);
        counts = r.RectIntersects(*rect) != 0;
      }
      // The result is one above the window found, ready for something to be placed on top.
      // Children at depths 5 and then 9 raise it to 6 and then to 10. With a rectangle given, only
      // windows touching it count.
      if (counts) gUIHighestZ = depth + 1;
    }
    HighestZWalk(c, rect);
  }
}
}  // namespace

int32_t UI_GetHighestZ(InterfaceWindow* window, const CoolRect* rect) {
  if (!gUIRootWindow) return -1;
  if (!window) window = gUIRootWindow;
  // The maximum starts afresh only for a walk from the root. A walk from an inner window goes on
  // from the value the last call left and can only raise it.
  if (window == gUIRootWindow) gUIHighestZ = gUIRootWindow->mDepth;
  HighestZWalk(window, rect);
  return gUIHighestZ;
}

void __sinit_UI_Base_cpp() {
  // Assigns into the existing objects, so pointers to them, such as gUIHelpText, remain valid.
  gUIDefaultHelpText = InterfaceHelpText{};
  gUIClockTick = QdTimeClockTickFunction{};
}
