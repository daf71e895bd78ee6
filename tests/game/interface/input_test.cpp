/*
 * Plays pointer, button, wheel and key input through the device calls and checks which window
 * hears which message. The device calls feed a message queue, and the tests dispatch it before
 * they read the trace; some state, such as the button flags, is checked without waiting for that.
 * Clicks depend on the harness clock, which the tests set by hand, so no real time passes. The
 * last test swaps in a cursor table of its own and watches the cursors being switched on and off.
 */
#include <vector>

#include "tests/game/interface/ui_harness.h"

namespace {

using namespace uitest;

class Input : public Harness {
 protected:
  // Moves the pointer to the spot before the button goes down, then empties the queue, so the
  // press has been handled when this returns.
  void Press(int16_t b, int16_t x, int16_t y) {
    UI_DevicePointerMove(x, y);
    UI_DeviceButtonDown(b, x, y);
    Deliver();
  }
  void Release(int16_t b, int16_t x, int16_t y) {
    UI_DeviceButtonUp(b, x, y);
    Deliver();
  }
  // Repeats until the queue is empty, so messages queued while others are handled go out as well.
  void Deliver() {
    while (gUIMessageQueue->GetNumQd() > 0) UI_DispatchMessages(4096);
  }
  // Keeps the button and click codes one window heard, in order of arrival. 65541 is left out, so
  // a press shows up as 69637.
  std::vector<int32_t> Clicks(InterfaceWindow* w) {
    std::vector<int32_t> out;
    for (const TracedMessage& m : Trace()) {
      if (m.window == w && m.message >= 65540 && m.message != 65541 && m.message != 65539) out.push_back(m.message);
    }
    return out;
  }
};

TEST_F(Input, ClicksAndDoubleClicksOnTheTestClock) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 100, 100);
  UI_DevicePointerMove(50, 50);
  Settle();
  clock.now = 1000;
  Press(0, 50, 50);
  clock.now = 1300;
  Release(0, 50, 50);
  // The press gives 69637, the release 65540 and 69636, and the click 65542 and 69638. The second
  // code of each pair is the first plus 4096.
  EXPECT_EQ(Clicks(w), (std::vector<int32_t>{69637, 65540, 69636, 65542, 69638}));
  ASSERT_EQ(TraceOf(65542).size(), 1u);
  EXPECT_EQ(TraceOf(65542)[0].second, UI_PackPosition(50, 50));

  Trace().clear();
  clock.now = 1700;
  Press(0, 50, 50);
  clock.now = 1800;
  Release(0, 50, 50);
  // The second press comes 400 after the last release and counts as a double click: 65543 arrives
  // with the press, and the release that follows brings no 65542.
  EXPECT_EQ(Clicks(w), (std::vector<int32_t>{69637, 65543, 69639, 65540, 69636}));

  // A move of 7 units is a drag: no click.
  Trace().clear();
  clock.now = 5000;
  Press(0, 50, 50);
  UI_DevicePointerMove(57, 50);
  Deliver();
  clock.now = 5100;
  Release(0, 57, 50);
  EXPECT_TRUE(TraceOf(65542).empty());

  // Six units still clicks.
  Trace().clear();
  clock.now = 9000;
  Press(0, 50, 50);
  // Each axis is measured by itself: 6 right and 6 up is about 8.5 in a straight line, yet it
  // still clicks.
  UI_DevicePointerMove(56, 44);
  Deliver();
  Release(0, 56, 44);
  EXPECT_EQ(TraceOf(65542).size(), 1u);
}

// A frame longer than the click time: a release in the frame right after the press still clicks,
// since nothing saw the button held any longer; one frame later it was held, and does not.
TEST_F(Input, AReleaseInTheNextFrameClicksHoweverLongTheFrame) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 100, 100);
  UI_DevicePointerMove(50, 50);
  Settle();
  for (const int frames : {1, 2}) {
    Trace().clear();
    clock.now += 5000;
    Press(0, 50, 50);
    for (int f = 0; f < frames; ++f) {
      // The frame message goes out before the clock advances. The first frame therefore sees the
      // button held for 0 units, while a second one sees 1000 and rules the click out.
      UI_SendOnFrameMessages();
      clock.now += 1000;
    }
    Release(0, 50, 50);
    const std::vector<TracedMessage> clicks = TraceOf(65542);
    EXPECT_EQ(clicks.size(), frames == 1 ? 1u : 0u) << frames;
    for (const TracedMessage& click : clicks) EXPECT_EQ(click.window, w);
  }
}

TEST_F(Input, NoDoubleClickAttribute) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 100, 100, UIATTR_SHOWN | UIATTR_NODOUBLECLICK);
  Settle();
  // Presses 100 apart would pair into double clicks; with the attribute, all four count as single
  // clicks.
  for (uint32_t t : {1000u, 1100u, 1200u, 1300u}) {
    clock.now = t;
    Press(0, 10, 10);
    Release(0, 10, 10);
  }
  EXPECT_TRUE(TraceOf(65543).empty());
  EXPECT_EQ(TraceOf(65542).size(), 4u);
  EXPECT_EQ(TraceOf(65542)[0].window, w);
}

TEST_F(Input, PointerEnterLeaveAndPressWindow) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 100, 100);
  InterfaceWindow* b = Make(nullptr, 2, 200, 0, 300, 100);
  UI_DevicePointerMove(50, 50);
  Settle();
  UI_DevicePointerMove(250, 50);
  UI_DispatchMessages(10);
  // The old window is told of the leave before the new one hears of the enter. The leave carries
  // no position, the enter a packed one.
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{a, 65538, 0, 0}, {b, 65537, UI_PackPosition(250, 50), 0}}));
  EXPECT_EQ(gUIPointerIn, b);

  // Press in A, move into B, release over B: the release goes to A.
  UI_DevicePointerMove(50, 50);
  UI_DeviceButtonDown(1, 50, 50);
  UI_DevicePointerMove(250, 50);
  // Drops what the moves and the press caused, so the checks below see the release alone.
  Settle();
  UI_DeviceButtonUp(1, 250, 50);
  UI_DispatchMessages(10);
  EXPECT_EQ(TraceOnly({65540}), (std::vector<TracedMessage>{{a, 65540, 1, UI_PackPosition(250, 50)}}));
  EXPECT_TRUE(CodesFor(b).empty());
  EXPECT_EQ(UI_GetButtonFlags(), 0);

  // Showing a window over the pointer changes the pointer window.
  InterfaceWindow* over = Make(nullptr, 3, 200, 0, 300, 100, 0);
  Settle();
  over->Show(1);
  UI_DispatchMessages(10);
  EXPECT_EQ(TraceOnly({65537, 65538}),
            (std::vector<TracedMessage>{{b, 65538, 0, 0}, {over, 65537, UI_PackPosition(250, 50), 0}}));
}

// A window that goes while a button is held on it (a dialog a double click closes) never hears the
// release: the press it took must not stay open and swallow every later click, whether the release
// comes after the window went or was already queued for it.
TEST_F(Input, AWindowGoneUnderAHeldButtonLeavesLaterClicksWorking) {
  for (const bool releasedFirst : {false, true}) {
    SCOPED_TRACE(releasedFirst ? "release queued before the window went" : "release after the window went");
    InterfaceWindow* gone = Make(nullptr, 1, 0, 0, 100, 100);
    InterfaceWindow* stays = Make(nullptr, 2, 200, 0, 300, 100);
    // The gap keeps this press from pairing with the last click of the round before.
    clock.now += 5000;
    Press(0, 50, 50);
    clock.now += 100;
    Release(0, 50, 50);
    clock.now += 100;
    Press(0, 50, 50);  // the double click
    ASSERT_EQ(TraceOf(65543).size(), 1u);
    // With the release queued first, its message is addressed to a window that is deleted before
    // dispatch. Otherwise the release finds no window left to go to.
    if (releasedFirst) UI_DeviceButtonUp(0, 50, 50);
    delete gone;
    if (!releasedFirst) UI_DeviceButtonUp(0, 50, 50);
    Deliver();
    EXPECT_EQ(UI_GetButtonFlags(), 0);

    Trace().clear();
    clock.now += 5000;
    Press(0, 250, 50);
    clock.now += 100;
    Release(0, 250, 50);
    EXPECT_EQ(TraceOf(65542).size(), 1u);
    // A full single click on the other window shows that the lost press no longer holds the
    // button.
    EXPECT_EQ(Clicks(stays), (std::vector<int32_t>{69637, 65540, 69636, 65542, 69638}));
    delete stays;
    Deliver();
    Trace().clear();
  }
}

TEST_F(Input, CaptureTakesMovesAndWheel) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 100, 100);
  InterfaceWindow* b = Make(nullptr, 2, 200, 0, 300, 100);
  UI_DevicePointerMove(50, 50);
  Settle();
  a->CaptureDevice();
  UI_DevicePointerMove(250, 50);
  UI_DeviceMouseWheel(-120, 250, 50, 0);
  UI_DispatchMessages(10);
  // While captured, the move over b goes to a, and neither window hears an enter or leave. The
  // wheel message carries the amount first, then the position.
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{a, 65539, UI_PackPosition(250, 50), 0},
                                                 {a, 65549, -120, UI_PackPosition(250, 50)}}));
  EXPECT_EQ(gUIPointerIn, a);
  Trace().clear();
  // Ending the capture looks again at what lies under the pointer, so b is entered without another
  // move.
  a->UnCaptureDevice();
  UI_DispatchMessages(10);
  EXPECT_EQ(gUIPointerIn, b);
  EXPECT_EQ(CodesFor(b), std::vector<int32_t>{65537});
}

TEST_F(Input, PointerOutActivationAndKeys) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 100, 100);
  UI_DevicePointerMove(50, 50);
  Settle();
  UI_DeviceButtonDown(0, 50, 50);
  UI_DevicePointerOut();
  EXPECT_EQ(gUIPointerIn, a);  // ignored while a button is down
  UI_DeviceButtonUp(0, 50, 50);
  // Nothing was dispatched since the release, so the button state must change in the device call
  // itself and not on delivery.
  UI_DevicePointerOut();
  EXPECT_EQ(gUIPointerIn, nullptr);
  EXPECT_EQ(gUIPointerOut, 1);
  Settle();

  UI_DevicePointerMove(50, 50);
  UI_DeviceButtonDown(2, 50, 50);
  Settle();
  UI_DeActivate();
  EXPECT_EQ(UI_GetButtonFlags(), 0);
  UI_DeviceButtonUp(2, 50, 50);  // dropped while inactive
  // Deactivation clears the button flags, but the record of the pressed window stays because the
  // release was dropped.
  EXPECT_EQ(gUIButtonWindow[2], a);
  EXPECT_EQ(UI_Keydown(65, 0), 0);
  UI_DevicePointerMove(10, 10);
  int16_t x = 0, y = 0;
  UI_GetMouseXY(&x, &y);
  EXPECT_EQ(x, 50);
  UI_DispatchMessages(4096);
  EXPECT_EQ(CodesFor(a), std::vector<int32_t>{34});
  Trace().clear();
  UI_Activate();
  UI_DispatchMessages(4096);
  EXPECT_EQ(CodesFor(a), std::vector<int32_t>{33});
  EXPECT_EQ(CodesFor(root()), std::vector<int32_t>{33});
}

TEST_F(Input, HighestDepth) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 100, 100);
  Make(panel, 2, 10, 10, 20, 20);
  // The result is one more than the greatest depth found, as the dialog at 40 giving 41 shows.
  EXPECT_EQ(UI_GetHighestZ(nullptr, nullptr), 6);
  InterfaceWindow* dialog = Make(nullptr, 3, 1000, 1000, 1100, 1100);
  dialog->setZ(40);
  const CoolRect area(0, 0, 200, 200);
  // The dialog starts at 1000 and lies outside the area, so its depth does not count; nor does
  // that of a disabled window further down.
  EXPECT_EQ(UI_GetHighestZ(nullptr, &area), 6);
  EXPECT_EQ(UI_GetHighestZ(nullptr, nullptr), 41);
  dialog->Enable(0);
  EXPECT_EQ(UI_GetHighestZ(nullptr, nullptr), 6);
}

class Cursor : public InterfaceCursor {
 public:
  void Use(int16_t on) override { uses.push_back(on); }
  std::vector<int16_t> uses;
};
class Table : public CursorTable {
 public:
  // Numbers other than 0 and 3 have no entry, which is what forces the fallback to the standard
  // cursor.
  InterfaceCursor* GetEntry(uint16_t number) override { return number == 0 ? &standard : number == 3 ? &three : nullptr; }
  Cursor standard, three;
};

TEST_F(Input, CursorsFallBackToTheStandardOne) {
  Table table;
  UI_UseCursorTable(&table);
  EXPECT_EQ(table.standard.uses, std::vector<int16_t>{1});
  UI_SetCursor(7);
  EXPECT_EQ(gUICursor, &table.standard);
  EXPECT_EQ(gUICursorNumber, 7);
  UI_SetCursor(7);
  // Of the two calls with 7, one switches the cursor off and on again, and the other changes
  // nothing. The number stays 7 although the standard cursor stands in for it.
  EXPECT_EQ(table.standard.uses, (std::vector<int16_t>{1, 0, 1}));
  UI_SetCursor(3);
  EXPECT_EQ(gUICursor, &table.three);

  // A window shows its cursor when the pointer enters it.
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 100, 100);
  w->setCursor(-1);
  UI_DevicePointerMove(50, 50);
  UI_DispatchMessages(10);
  EXPECT_EQ(gUICursor, &table.standard);
  // The pointer is already inside the window, so the new cursor shows at once.
  w->setCursor(3);
  EXPECT_EQ(gUICursor, &table.three);

  // The table and its cursors are locals of this test, so the globals must let go of them before
  // they are destroyed.
  gUICursorTable = nullptr;
  gUICursor = nullptr;
  gUICursorNumber = -1;
}

}  // namespace
