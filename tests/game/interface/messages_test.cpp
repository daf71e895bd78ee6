/*
 * These tests follow UI messages along their different routes: sent directly, posted to a queue,
 * queued for drawing, or deferred until a time. Each test builds windows through the shared
 * harness, settles them, triggers messages and compares the recorded trace with the expected one.
 * Posted messages arrive only when a dispatch call runs, and deferred ones also need the harness
 * clock, which the tests advance by hand. Key routing, the peek callback, per-frame messages and
 * the default handling of window messages are checked the same way.
 */
#include <vector>

#include "tests/game/interface/ui_harness.h"

namespace {

using namespace uitest;

class Messages : public Harness {};

TEST_F(Messages, QueueCapacityOrderAndLimits) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  Settle();
  // Codes count up from 1000, so entry i of the trace must hold 1000 + i if the order is kept.
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(UI_PostMessage(w, 1000 + i, i, 0), 1);
  EXPECT_EQ(UI_PostMessage(w, 9999, 0, 0), 0);  // the queue is full: dropped, and said so
  EXPECT_EQ(UI_DispatchMessages(0), 0);
  EXPECT_TRUE(Trace().empty());
  // The argument is an upper limit and the result is the number delivered: 1024 of 2048 go now,
  // and the larger limit below finds just the other 1024.
  EXPECT_EQ(UI_DispatchMessages(1024), 1024);
  EXPECT_EQ(UI_DispatchMessages(4096), 1024);
  ASSERT_EQ(Trace().size(), 2048u);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(Trace()[i].message, 1000 + i);
  EXPECT_EQ(gUIMessageQueue->GetNumQd(), 0);

  // Refusals.
  EXPECT_EQ(UI_PostMessage(nullptr, 256, 0, 0), 0);
  EXPECT_EQ(UI_SendMessage(nullptr, 256, 0, 0), -1);
  // A dying window is refused like a null one: posting returns 0 and sending returns -1. The flag
  // is set by hand, so it is put back afterwards.
  w->mDying = 1;
  EXPECT_EQ(UI_PostMessage(w, 256, 0, 0), 0);
  EXPECT_EQ(UI_SendMessage(w, 256, 0, 0), -1);
  w->mDying = 0;
}

TEST_F(Messages, DrawQueueAndCloseMessage) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  Settle();
  // Message 3 goes to the draw queue, so the ordinary queue stays empty and only
  // UI_DispatchDrawMessages delivers it.
  EXPECT_EQ(UI_PostMessage(w, 3, 0, 0), 1);
  EXPECT_EQ(gUIDrawQueue->GetNumQd(), 1);
  EXPECT_EQ(gUIMessageQueue->GetNumQd(), 0);
  EXPECT_EQ(UI_DispatchDrawMessages(10), 1);
  EXPECT_EQ(CodesFor(w), std::vector<int32_t>{3});

  Trace().clear();
  UI_SendMessage(w, 5, 0, 0);
  EXPECT_EQ(root()->GetChild(), w);  // closing waits for the next dispatch
  UI_DispatchMessages(4096);
  // The window gets 5 at once, and 4 and 20 by the end of the dispatch that detaches it from the
  // root.
  EXPECT_EQ(CodesFor(w), (std::vector<int32_t>{5, 4, 20}));
  EXPECT_EQ(root()->GetChild(), nullptr);
}

TEST_F(Messages, DeferredMessages) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  Settle();
  struct {
    uint32_t delay;
    int32_t message;
    // The expected return value. Delays of 0 and 60000 are refused while 59999 is accepted, and
    // message 2 is refused even with a valid delay.
    int32_t stored;
  } cases[] = {{0, 256, 0}, {60000, 256, 0}, {59999, 256, 1}, {100, 2, 0}, {100, 257, 1}};
  for (const auto& c : cases) EXPECT_EQ(UI_PutDeferredMessage(w, c.message, 0, 0, c.delay), c.stored) << c.delay;
  EXPECT_EQ(UI_PutDeferredMessage(nullptr, 256, 0, 0, 10), 0);

  // Two messages are waiting, due after 100 and 59999. Nothing is due at 99, message 257 is at
  // 100, and the jump of 70000 releases the other.
  clock.now += 99;
  EXPECT_EQ(UI_DispatchDeferredMessages(), 0);
  clock.now += 1;
  EXPECT_EQ(UI_DispatchDeferredMessages(), 1);
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{w, 257, 0, 0}}));
  clock.now += 70000;
  EXPECT_EQ(UI_DispatchDeferredMessages(), 1);

  // A full table stores nothing more.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(UI_PutDeferredMessage(w, 256, i, 0, 10), 1);
  EXPECT_EQ(UI_PutDeferredMessage(w, 256, 64, 0, 10), 0);
  // The flush empties the deferred table too: nothing arrives although the clock then passes the
  // delay of 10.
  UI_FlushAllMessages();
  clock.now += 100;
  EXPECT_EQ(UI_DispatchDeferredMessages(), 0);
}

TEST_F(Messages, KeyRoutingAtDequeue) {
  InterfaceWindow* capturer = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* keyboard = Make(nullptr, 2, 0, 0, 10, 10);
  InterfaceWindow* focus = Make(nullptr, 3, 0, 0, 10, 10);
  // Pairs of key and modifier, closed by -1, -1. The modifier is compared with the bits from 16
  // up, so 65 with 2 << 16 matches the first pair; the 0x1000000 bit does not prevent the match.
  static const int16_t keys[] = {65, 2, 27, 0, -1, -1};
  const int32_t shift = 0x1000000 | (2 << 16);
  const int32_t plain = 0x1000000;
  struct {
    const char* what;
    bool capture, kb, focused, allShown;
    int16_t key;
    int32_t modifiers;
    InterfaceWindow* expected;
  } cases[] = {
      {"listed key and modifier to the capturer", true, true, true, true, 65, shift, capturer},
      {"listed key, other modifier, to the keyboard window", true, true, true, true, 65, plain, keyboard},
      {"key not in the list to the keyboard window", true, true, true, true, 66, shift, keyboard},
      {"no keyboard window: the focus window", false, false, true, true, 66, plain, focus},
      {"none shown: nowhere", true, true, true, false, 65, shift, nullptr},
  };
  for (const auto& c : cases) {
    Settle();
    gUIKeyCapture = {c.capture ? keys : nullptr, capturer};
    gUIKeyboardWindow = c.kb ? keyboard : nullptr;
    gUIFocusWindow = c.focused ? focus : nullptr;
    for (InterfaceWindow* w : {capturer, keyboard, focus}) {
      if (c.allShown) {
        w->mAttributes |= UIATTR_SHOWN;
      } else {
        w->mAttributes &= ~UIATTR_SHOWN;
      }
    }
    // Returns 1 even when no window will get the key, because the target is chosen only during
    // dispatch.
    EXPECT_EQ(UI_Keydown(c.key, c.modifiers), 1);
    UI_DispatchMessages(10);
    auto got = TraceOf(65546);
    if (c.expected) {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(got[0].window, c.expected) << c.what;
      EXPECT_EQ(got[0].first, c.key);
      EXPECT_EQ(got[0].second, c.modifiers);
    } else {
      EXPECT_TRUE(got.empty()) << c.what;
    }
  }
  // The global would otherwise keep pointing at a window that belongs to this test.
  gUIKeyCapture = {nullptr, nullptr};
}

std::vector<TracedMessage> gPeeked;
int32_t Peek(InterfaceWindow* w, int32_t message, int32_t first, int32_t second) {
  gPeeked.push_back({w, message, first, second});
  // Returning 0 lets the message go on to its window, as the trace of message 30 shows below.
  return 0;
}

TEST_F(Messages, PeekCallbackAndOnFrame) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* hidden = Make(a, 2, 0, 0, 10, 10, 0);
  InterfaceWindow* b = Make(nullptr, 3, 0, 0, 10, 10);
  Settle();
  gPeeked.clear();
  UI_SetPeekCallBack(Peek);
  UI_SendMessage(a, 256, 1, 2);
  UI_PostMessage(b, 257, 3, 4);
  UI_PostMessage(b, 1, 0, 0);
  UI_PutDeferredMessage(b, 258, 0, 0, 1);
  a->Enable(0);
  UI_DispatchMessages(10);
  UI_DispatchDrawMessages(10);
  clock.now += 1;
  UI_DispatchDeferredMessages();
  // Sent and dequeued messages, not draw-queue, deferred, 17 or 23.
  EXPECT_EQ(Only(gPeeked, {256, 257, 258, 1, 17, 23}), (std::vector<TracedMessage>{{a, 256, 1, 2}, {b, 257, 3, 4}}));

  gPeeked.clear();
  Trace().clear();
  EXPECT_EQ(UI_SendOnFrameMessages(), 4);
  std::vector<InterfaceWindow*> order;
  for (auto& m : TraceOf(30)) order.push_back(m.window);
  // A parent comes before its child, and the child before the parent's next sibling.
  EXPECT_EQ(order, (std::vector<InterfaceWindow*>{root(), a, hidden, b}));  // hidden ones too
  EXPECT_EQ(gPeeked.size(), 4u);
}

TEST_F(Messages, DefaultHandlingOfWindowMessages) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  w->mHelpId = 1234;
  Settle();
  EXPECT_NE(UI_SendMessage(w, 12, 0, 0), 0);
  EXPECT_NE(UI_SendMessage(w, 12, 0, 0), -1);
  EXPECT_EQ(gUIHelpTextResult, 1234);
  // Moving keeps the size, so the 10 by 10 window ends at (15, 16). Message 8 instead takes two
  // packed corners and can resize.
  UI_SendMessage(w, 7, 5, 6);
  CoolRect r;
  w->GetPosition(&r);
  EXPECT_TRUE(r.SameAs(CoolRect(5, 6, 15, 16)));
  UI_SendMessage(w, 8, UI_PackPosition(1, 2), UI_PackPosition(21, 22));
  w->GetPosition(&r);
  EXPECT_TRUE(r.SameAs(CoolRect(1, 2, 21, 22)));
  UI_SendMessage(w, 6, 0, 0);
  EXPECT_FALSE(w->GetAttr() & UIATTR_SHOWN);
  // x goes in the upper half and y is ORed in with its sign bits, so (3, -1) gives 0xFFFFFFFF.
  EXPECT_EQ(UI_PackPosition(3, -1), int32_t(0x0003FFFF) | int32_t(0xFFFF0000));
  EXPECT_EQ(UI_PositionX(UI_PackPosition(-7, 9)), -7);
  EXPECT_EQ(UI_PositionY(UI_PackPosition(-7, -9)), -9);
  InterfaceWindow* noHandler = Make(nullptr, 2, 0, 0, 1, 1);
  noHandler->mHandler = nullptr;
  EXPECT_EQ(UI_SendMessage(noHandler, 256, 0, 0), -1);
}

}  // namespace
