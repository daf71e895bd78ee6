// Window messages: the message and draw queues, deferred messages, dispatch and the default handler.
#pragma once

#include <cstdint>

class InterfaceWindow;

// Marks an entry whose window was destroyed before delivery.
inline constexpr int32_t kUIInvalidated = static_cast<int32_t>(0x80808080u);

// Key messages wait with this window value; their recipient is chosen when they are taken off.
#define UI_KEY_PLACEHOLDER (reinterpret_cast<InterfaceWindow*>(uintptr_t{1}))

struct UIQueuedMessage {
  InterfaceWindow* window;
  int32_t message;
  int32_t first;
  int32_t second;
};

class InterfaceMessageQueue {
 public:
  ~InterfaceMessageQueue();
  int32_t Initialise(int32_t capacity);
  int32_t Add(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
  int32_t Post();
  UIQueuedMessage* Peek();
  int32_t InvalidateMsgs(InterfaceWindow* window);
  void Flush();
  int32_t GetNumQd() const { return mCount; }

  UIQueuedMessage* mEntries = nullptr;
  int32_t mCapacity = 0;
  int32_t mRead = 0;
  int32_t mWrite = 0;
  int32_t mCount = 0;
};

struct UITimedMessage {
  InterfaceWindow* window;
  int32_t message;
  int32_t first;
  int32_t second;
  uint32_t due;
};

class InterfaceTimedMessages {
 public:
  ~InterfaceTimedMessages();
  int32_t Initialise(int32_t count);
  int32_t Add(InterfaceWindow* window, int32_t message, int32_t first, int32_t second, uint32_t delay);
  int32_t Process();
  int32_t InvalidateMsgs(InterfaceWindow* window);
  void Flush();

  int32_t mCount = 0;
  UITimedMessage* mEntries = nullptr;
};

// The pressed-button record of click and double-click detection.
struct UIButtonRecord {
  int16_t state;  // 0 up, 1 pressed, 2 dragged or used for a double click
  int16_t x;
  int16_t y;
  uint32_t tick;
  // The interface frame the press came in: a release in the very next frame is a click however long
  // that frame lasted, since no frame in between saw the button still held.
  uint32_t frame;
};

extern InterfaceMessageQueue* gUIMessageQueue;
extern InterfaceMessageQueue* gUIDrawQueue;
extern InterfaceTimedMessages* gUITimedMessages;
extern UIButtonRecord gUIButtons[3];
extern int32_t (*gUIPeekCallBack)(InterfaceWindow*, int32_t, int32_t, int32_t);
extern uint32_t gUIDoubleClickTime;
extern int32_t gUIHelpTextResult;
extern int32_t gUIOnFrameCount;
// Rounds of on-frame messages sent so far: the interface's frame number.
extern uint32_t gUIFrameNumber;

inline int32_t UI_PackPosition(int16_t x, int16_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) |
                              static_cast<uint32_t>(static_cast<int32_t>(y)));
}
inline int16_t UI_PositionX(int32_t p) { return static_cast<int16_t>(p >> 16); }
inline int16_t UI_PositionY(int32_t p) { return static_cast<int16_t>(p & 0xFFFF); }

int32_t UI_PostMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_SendMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UI_PutDeferredMessage(InterfaceWindow* window, int32_t message, int32_t first, int32_t second, uint32_t delay);
int32_t UI_DispatchMessages(int32_t n);
int32_t UI_DispatchDrawMessages(int32_t n);
int16_t UI_DispatchDeferredMessages();
int32_t UI_SendOnFrameMessages();
int32_t UI_InvalidateMessages(InterfaceWindow* window);
int32_t UI_InvalidateDrawMessages(InterfaceWindow* window);
int32_t UI_InvalidateDeferredMessages(InterfaceWindow* window);
void UI_FlushAllMessages();
void UI_SetPeekCallBack(int32_t (*function)(InterfaceWindow*, int32_t, int32_t, int32_t));
int32_t UI_DefaultWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
