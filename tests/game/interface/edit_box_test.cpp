// Edit boxes, text boxes and the string heap.
#include <string>

#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/UI_Base.h"
#include "tests/game/interface/widget_support.h"

using namespace uitest;

namespace {

// A text object whose characters sit 10 units apart on one line.
class CaretObject : public RecordingDrawObject {
 public:
  // Character 3 gives x 30. The result points into this object, so the next call overwrites it.
  CoolRect* Query(uint32_t kind, uint64_t argument) override {
    if (kind != DOQ_TXT_CURPOS) return nullptr;
    rect.Set(static_cast<int16_t>(10 * static_cast<int32_t>(argument)), 0, 0, 0);
    return &rect;
  }
  CoolRect rect;
};

class EditBoxes : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    font.Gen8x8DebugFont(255, 10, 0, 24, 16);
    panel = Make(nullptr, 1, 0, 0, 2000, 1000);
  }
  void TearDown() override {
    // The flag is global; left set, it would change how the caret moves in later tests.
    gUIHebrew = 0;
    Harness::TearDown();
  }
  // Makes a box with id 6, the number that comes back in each message it posts to the panel. The
  // caret object gives it known character positions, and Settle runs before the box is handed out.
  InterfaceEditBox* MakeBox(uint32_t extra) {
    auto* box = static_cast<InterfaceEditBox*>(panel->CreateObject(5, UIATTR_SHOWN | extra, 6, 0, 0, 1800, 40));
    box->mFont = &font;
    box->SetClientDrawObject(new CaretObject());
    box->CaptureKb(1);  // keys go to the keyboard window
    Settle();
    return box;
  }
  void Type(InterfaceEditBox* box, char16_t c) { Deliver(box, 65548, c, 0); }
  void Key(InterfaceEditBox* box, int32_t key, int32_t modifiers = 0) { Deliver(box, 65546, key, modifiers); }
  // A box without text gives null, which is treated as empty here.
  std::u16string Text(InterfaceEditBox* box) { return box->GetText() ? box->GetText() : u""; }
  InterfaceFont font;
  InterfaceWindow* panel = nullptr;
};

TEST_F(EditBoxes, AnOwnedBoxHoldsTwoHundredFiftyFiveCharacters) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"");
  for (int i = 0; i < 255; ++i) box->Edit(u'a');
  // Delivers the change messages of the first 255 characters, so that clearing the trace leaves
  // only what the 256th one causes.
  Pump();
  EXPECT_EQ(box->GetCurrentLen(), 255);
  Trace().clear();
  Type(box, u'b');
  EXPECT_EQ(box->GetCurrentLen(), 255);
  EXPECT_TRUE(To(panel, {2049}).empty());
}

TEST_F(EditBoxes, RefusedAndUnlistedCharactersPostNothing) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"ab");
  Pump();
  Trace().clear();
  box->SetUnAcceptedChars(u"x");
  Type(box, u'x');
  // The two lists work separately: x was refused by name, d is refused because it is missing from
  // this list, and c passes both and posts one change message.
  box->mAccepted = u"abc";
  Type(box, u'd');
  EXPECT_EQ(Text(box), u"ab");
  EXPECT_TRUE(To(panel, {2049}).empty());
  Type(box, u'c');
  EXPECT_EQ(Text(box), u"abc");
  EXPECT_EQ(To(panel, {2049}), (std::vector<TracedMessage>{{panel, 2049, 6, 0}}));
}

TEST_F(EditBoxes, TypingOverASelectionReplacesIt) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"abc");
  box->MoveCursor(1, 0, -1);
  // The right arrow with this modifier extends the selection: the point stays at 1 as its fixed
  // end and the other end moves to 2. Typing then replaces only the b, and -1 marks that nothing
  // is selected.
  Key(box, 0x2700, 3 << 16);
  EXPECT_EQ(box->mPoint, 1);
  EXPECT_EQ(box->mSelEnd, 2);
  Type(box, u'x');
  EXPECT_EQ(Text(box), u"axc");
  EXPECT_EQ(box->mPoint, 2);
  EXPECT_EQ(box->mSelEnd, -1);
}

TEST_F(EditBoxes, BackspaceAtTheStartAndDeleteAtTheEnd) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"abc");
  // Puts the point at the start, where Backspace has nothing to remove and posts no change
  // message.
  box->MoveCursor(-4, 0, -1);
  Pump();
  Trace().clear();
  Key(box, 8);
  EXPECT_EQ(Text(box), u"abc");
  EXPECT_TRUE(To(panel, {2049}).empty());
  Key(box, 0x2E00);
  EXPECT_EQ(Text(box), u"bc");
  Key(box, 0x2300);
  Trace().clear();
  // Here the text stays as it is too, but one change message is posted, unlike Backspace at the
  // start.
  Key(box, 0x2E00);
  EXPECT_EQ(Text(box), u"bc");
  EXPECT_EQ(To(panel, {2049}).size(), 1u);
  Key(box, 8);
  EXPECT_EQ(Text(box), u"b");
  EXPECT_EQ(box->mPoint, 1);
}

TEST_F(EditBoxes, RightToLeftKeepsThePointAtTheEnd) {
  // Set before the box gets its text. Neither the left arrow nor Home may then move the point from
  // 3.
  gUIHebrew = 1;
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"abc");
  EXPECT_EQ(box->mPoint, 3);
  Key(box, 0x2500);
  Key(box, 0x2400);
  EXPECT_EQ(box->mPoint, 3);
}

TEST_F(EditBoxes, DoubleClickSelectsAllAndReturnIsReportedOnRelease) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  box->SetText(u"hello");
  Deliver(box, 65543, 0, At(20, 20));
  EXPECT_EQ(box->mPoint, 0);
  EXPECT_EQ(box->mSelEnd, 5);
  Trace().clear();
  // Pressing Return while all the text is selected must not type over it. The message 2050 comes
  // with the release, as do 2052 for Escape and 2054 for other keys, the last carrying the key.
  Key(box, 13);
  Deliver(box, 65547, 13, 0);
  EXPECT_EQ(Text(box), u"hello");
  EXPECT_EQ(To(panel, {2050}), (std::vector<TracedMessage>{{panel, 2050, 6, 0}}));
  Deliver(box, 65547, 27, 0);
  Deliver(box, 65547, u'q', 0);
  EXPECT_EQ(To(panel, {2052, 2054}), (std::vector<TracedMessage>{{panel, 2052, 6, 0}, {panel, 2054, 6, u'q'}}));
}

TEST_F(EditBoxes, AStaticBufferIsNeverOverrun) {
  InterfaceEditBox* box = MakeBox(0);
  // The size passed in leaves out the terminator: a limit of 4 needs five elements. The text is
  // cut to abcd, the zero goes into buffer[4], and a further character is refused.
  char16_t buffer[5] = {u'?', u'?', u'?', u'?', u'?'};
  EXPECT_EQ(box->SetStaticTextArea(nullptr, 4), 0);
  EXPECT_EQ(box->SetStaticTextArea(buffer, 4), 1);
  box->SetText(u"abcdefgh");
  EXPECT_EQ(Text(box), u"abcd");
  Type(box, u'z');
  EXPECT_EQ(Text(box), u"abcd");
  EXPECT_EQ(buffer[4], 0);
  InterfaceEditBox* owned = MakeBox(UIATTR_EDIT_OWNED);
  // A box that owns its text takes no outside buffer.
  EXPECT_EQ(owned->SetStaticTextArea(buffer, 4), 0);
}

TEST_F(EditBoxes, ThePointerPlacesThePointAndTheBlinkTimerGoesBackToThePool) {
  auto freeTimers = [] {
    int n = 0;
    for (int i = 0; i < gUITimerCount; ++i) n += gUITimers[i].mFree;
    return n;
  };
  const int before = freeTimers();
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  EXPECT_EQ(freeTimers(), before - 1);
  // MakeBox gave the box the keyboard; it is taken away so that the first press has to bring the
  // focus back.
  box->UnCaptureKb(0);
  box->SetText(u"abcdef");
  // The first press focuses the box, which then takes the keyboard and selects everything.
  Deliver(box, 65541, 0, At(31, 10));
  Deliver(box, 65540, 0, At(31, 10));
  EXPECT_EQ(box->mPoint, 0);
  EXPECT_EQ(box->mSelEnd, 6);
  clock.now += 2000;
  Deliver(box, 65541, 0, At(31, 10));
  // Characters start every 10 units, so x 31 falls just past the start of character 3. This press
  // also drops the selection made by the first one.
  EXPECT_EQ(box->mPoint, 3);
  EXPECT_EQ(box->mSelEnd, -1);
  delete box;
  EXPECT_EQ(freeTimers(), before);
}

TEST_F(EditBoxes, OnlyPoolTimersGoBackToThePool) {
  InterfaceTimer stray;
  // The call must stop the program for an address outside the pool, and for null as well. Death
  // tests run in a child process, so the timers here are not touched.
  EXPECT_DEATH(InterfaceTimer::OperatorDelete(&stray), "p_mem");
  EXPECT_DEATH(InterfaceTimer::OperatorDelete(nullptr), "p_mem");
}

TEST_F(EditBoxes, TheCaretBlinksWhileTheBoxHasTheKeyboard) {
  InterfaceEditBox* box = MakeBox(UIATTR_EDIT_OWNED);
  auto* caret = new RecordingDrawObject();
  box->SetCursorDrawObject(caret);
  box->SetText(u"ab");
  box->CaptureKb(1);
  Pump();
  EXPECT_EQ(box->mCursorState, 1);
  // Time moves only by hand here: the timer fires when it is serviced after the clock has
  // advanced, turning the caret from shown (1) to hidden (0). Without the keyboard the state is
  // -1.
  clock.now += 750;
  UI_ServiceAllTimers();
  Pump();
  EXPECT_EQ(box->mCursorState, 0);
  EXPECT_EQ(caret->shows.back(), 0);
  box->UnCaptureKb(0);
  Pump();
  EXPECT_EQ(box->mCursorState, -1);
}

class TextBoxes : public Harness {};

TEST_F(TextBoxes, CentredTextSitsInTheMiddle) {
  InterfaceFont font;
  font.Gen8x8DebugFont(255, 10, 0, 24, 16);
  ASSERT_EQ(font.GetCharWidth(u'a'), 10);
  auto* box = static_cast<InterfaceTextBox*>(root()->CreateObject(10, 0, 1, 100, 50, 200, 150));
  box->mFont = &font;
  box->mJustH = 2;
  box->mJustV = 1;
  EXPECT_EQ(box->SetText(u"abcd"), 1);
  // Four characters of 10 make 40, and (100 - 40) / 2 = 30 is added to the left edge at 100.
  // Vertically the text stands on the bottom edge: 150 less the height of 24.
  EXPECT_EQ(box->mTextX, 130);
  EXPECT_EQ(box->mTextY, 150 - 24);
  auto* other = static_cast<InterfaceTextBox*>(root()->CreateObject(10, 0, 2, 0, 0, 10, 10));
  other->SetText(u"abce");
  EXPECT_LT(*box - *other, 0);
  // The box outlives this local font, so it must not keep a pointer to it.
  box->mFont = nullptr;
}

TEST(StringHeap, SlotsBySizeAndReuse) {
  // A heap needs at least one long slot, and long slots must be larger than short ones.
  EXPECT_EQ(InterfaceStringHeap::AllocateResult(64, 0, 16, 4), 0);
  EXPECT_EQ(InterfaceStringHeap::AllocateResult(16, 4, 16, 4), 0);
  ASSERT_EQ(InterfaceStringHeap::AllocateResult(64, 2, 16, 2), 1);
  // The terminator needs room too: 15 characters fill a short slot of 16, 16 already need a long
  // one, and 64 fit nowhere.
  char16_t* shortSlot = InterfaceStringHeap::GetString(15);
  char16_t* longSlot = InterfaceStringHeap::GetString(16);
  EXPECT_EQ(shortSlot, InterfaceStringHeap::sTableB);
  EXPECT_EQ(longSlot, InterfaceStringHeap::sTableA + 64);  // the last free long slot
  EXPECT_EQ(InterfaceStringHeap::GetString(64), nullptr);
  InterfaceStringHeap::ReleaseString(shortSlot);
  EXPECT_EQ(InterfaceStringHeap::GetString(3), shortSlot);
  // Takes the second and last short slot, the first being in use again. One long slot is still
  // free, so exactly one more request can succeed.
  char16_t* copy = InterfaceStringHeap::GetAndCopy(u"hello");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"hello");
  // Short slots used up: a short text takes a long one.
  EXPECT_EQ(InterfaceStringHeap::GetString(3), InterfaceStringHeap::sTableA);
  EXPECT_EQ(InterfaceStringHeap::GetString(3), nullptr);
  InterfaceStringHeap::DeAllocate();
  EXPECT_EQ(InterfaceStringHeap::GetString(3), nullptr);
}

}  // namespace
