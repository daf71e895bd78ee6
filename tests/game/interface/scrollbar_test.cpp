// Scroll bars: arrows, range direction, thumb placement, wheel, track clicks and drags.
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceWidgets.h"
#include "tests/game/interface/widget_support.h"

using namespace uitest;

namespace {

// The bars are children of one large panel, which receives their notifications, so the tests read
// the panel's trace to see what a bar reported.
class ScrollBars : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    panel = Make(nullptr, 1, 0, 0, 1000, 1000);
  }
  // Horizontal: track (40, 0)-(360, 40), thumb 64 long. Vertical: track (0, 40)-(40, 360).
  InterfaceScrollBar* MakeBar(bool vertical, uint32_t extra = 0) {
    const uint32_t attributes = UIATTR_SHOWN | UIATTR_SCROLL_CHILDREN | (vertical ? UIATTR_VERTICAL : 0) | extra;
    // The id 9 given here returns as the first parameter of the bar's messages to the panel, as in
    // {panel, 2048, 9, 10}.
    auto* bar = static_cast<InterfaceScrollBar*>(vertical ? panel->CreateObject(3, attributes, 9, 0, 0, 40, 400)
                                                          : panel->CreateObject(3, attributes, 9, 0, 0, 400, 40));
    Settle();
    return bar;
  }
  InterfaceWindow* Thumb(InterfaceScrollBar* bar) { return bar->GetWindow(UIID_SCROLLTHUMB); }
  // Plays a whole drag on the thumb: start, move, end. The first and last messages carry the
  // position in their second parameter, the middle one in its first.
  void Drag(InterfaceScrollBar* bar, int16_t fromX, int16_t fromY, int16_t toX, int16_t toY) {
    Deliver(Thumb(bar), 65541, 0, At(fromX, fromY));
    Deliver(Thumb(bar), 65539, At(toX, toY), 0);
    Deliver(Thumb(bar), 65540, 0, At(toX, toY));
  }
  InterfaceWindow* panel = nullptr;
};

TEST_F(ScrollBars, ConstructionMakesArrowsAndThumbInTheTrack) {
  InterfaceScrollBar* bar = MakeBar(false);
  // Each arrow takes 40 of the 400 units, leaving a track from 40 to 360. The thumb starts at its
  // left end, 40 to 104.
  EXPECT_TRUE(bar->mClientRect.SameAs(CoolRect(40, 0, 360, 40)));
  ASSERT_NE(bar->GetWindow(UIID_SCROLLUP), nullptr);
  EXPECT_TRUE(bar->GetWindow(UIID_SCROLLUP)->mPosition.SameAs(CoolRect(360, 0, 400, 40)));
  EXPECT_TRUE(bar->GetWindow(UIID_SCROLLDN)->mPosition.SameAs(CoolRect(0, 0, 40, 40)));
  EXPECT_TRUE(Thumb(bar)->mPosition.SameAs(CoolRect(40, 0, 104, 40)));
  EXPECT_EQ(Thumb(bar)->mHandler, &UI_DefaultThumbtrackCallback);
  InterfaceScrollBar* bare = static_cast<InterfaceScrollBar*>(
      panel->CreateObject(3, UIATTR_SHOWN | UIATTR_SCROLL_CHILDREN | UIATTR_BUTTLESS_SCROLL, 8, 0, 0, 400, 40));
  EXPECT_EQ(bare->GetWindow(UIID_SCROLLUP), nullptr);
  // Without arrows the track covers the full length of the bar.
  EXPECT_TRUE(bare->mClientRect.SameAs(CoolRect(0, 0, 400, 40)));
}

TEST_F(ScrollBars, TheIncreaseArrowAtMaxSendsNothing) {
  InterfaceScrollBar* bar = MakeBar(false);
  bar->SetMinMax(0, 10);
  bar->SetValue(10);
  EXPECT_EQ(To(panel, {2048}), (std::vector<TracedMessage>{{panel, 2048, 9, 10}}));
  // SetValue has already notified the panel, so the trace is cleared to leave only what the arrow
  // causes.
  Trace().clear();
  Deliver(bar, 256, UIID_SCROLLUP, 0);
  EXPECT_EQ(bar->GetValue(), 10);
  EXPECT_TRUE(To(panel, {2048}).empty());
  Deliver(bar, 256, UIID_SCROLLDN, 0);
  EXPECT_EQ(bar->GetValue(), 9);
}

TEST_F(ScrollBars, AReversedRangeFlipsTheStep) {
  InterfaceScrollBar* bar = MakeBar(false);
  bar->SetMinMax(10, 0);
  // With min above max the step is -1, so the increase arrow takes 5 to 4 and two decrease clicks
  // bring it to 6.
  EXPECT_EQ(bar->mStep, -1);
  bar->SetValue(5);
  Deliver(bar, 256, UIID_SCROLLUP, 0);
  EXPECT_EQ(bar->GetValue(), 4);  // towards max
  Deliver(bar, 256, UIID_SCROLLDN, 0);
  Deliver(bar, 256, UIID_SCROLLDN, 0);
  EXPECT_EQ(bar->GetValue(), 6);
  // Clamping works for a reversed range too: 50 lies beyond the min end and becomes 10.
  bar->SetValue(50);
  EXPECT_EQ(bar->GetValue(), 10);
}

TEST_F(ScrollBars, VerticalMaxSitsAtTheTopAndTheWheelLowers) {
  InterfaceScrollBar* bar = MakeBar(true);
  bar->SetMinMax(0, 100);
  bar->SetValue(100);
  EXPECT_EQ(Thumb(bar)->mPosition.top, 40);
  bar->SetValue(0);
  EXPECT_EQ(Thumb(bar)->mPosition.bottom, 360);
  bar->SetValue(50);
  Deliver(bar, 65549, 1, 0);
  EXPECT_EQ(bar->GetValue(), 49);
}

TEST_F(ScrollBars, DragsPastEitherEndGiveExactlyMaxOrMin) {
  InterfaceScrollBar* h = MakeBar(false);
  h->SetMinMax(0, 10);
  Drag(h, 50, 20, 1000, 20);
  EXPECT_EQ(h->GetValue(), 10);
  // The thumb stops with its right edge at the track's end, however far the pointer goes.
  EXPECT_EQ(Thumb(h)->mPosition.right, 360);
  // The drag reports its start with the old value 0, then the change to 10, then its end with 10.
  EXPECT_EQ(To(panel, {2049, 2048, 2050}),
            (std::vector<TracedMessage>{{panel, 2049, 9, 0}, {panel, 2048, 9, 10}, {panel, 2050, 9, 10}}));

  InterfaceScrollBar* v = MakeBar(true);
  // Both bars are created with id 9, so the second gets its own.
  v->mId = 12;
  v->SetMinMax(0, 10);
  // A vertical bar has max at the top, so dragging far above the track gives 10 and far below
  // gives 0.
  Drag(v, 20, 350, 20, -500);
  EXPECT_EQ(v->GetValue(), 10);
  Drag(v, 20, 50, 20, 900);
  EXPECT_EQ(v->GetValue(), 0);
}

TEST_F(ScrollBars, ThumbAsLongAsTheTrackGivesTheMinimumWithoutDividingByZero) {
  // The bar is 64 long without arrows, the same as the thumb, so the thumb has 64 - 64 = 0 units
  // to travel and a position cannot be turned into a fraction.
  auto* bar = static_cast<InterfaceScrollBar*>(panel->CreateObject(
      3, UIATTR_SHOWN | UIATTR_SCROLL_CHILDREN | UIATTR_BUTTLESS_SCROLL, 9, 0, 0, 64, 20));
  Settle();
  bar->SetMinMax(3, 10);
  Drag(bar, 10, 10, 40, 10);
  EXPECT_EQ(bar->GetValue(), 3);
}

TEST_F(ScrollBars, KindMinusTwoReplacesWithoutAMessage) {
  InterfaceScrollBar* bar = MakeBar(false);
  bar->SetMinMax(0, 10);
  bar->SetValue(10);
  // Moves only the thumb, leaving the value at 10. The recalculation must put it back at 360 - 64
  // = 296.
  Thumb(bar)->SetPosition(40, 0, 104, 40);
  Trace().clear();
  EXPECT_EQ(bar->ReCalcThumbPos(-2, 0), 1);
  EXPECT_EQ(Thumb(bar)->mPosition.left, 296);
  EXPECT_TRUE(To(panel, {2048}).empty());
}

TEST_F(ScrollBars, EqualEndsPutTheThumbAtTheStartWithoutAFraction) {
  InterfaceScrollBar* bar = MakeBar(false);
  auto* frame = new RecordingDrawObject();
  bar->SetDrawObject(frame);
  // A range of zero length has no fraction to compute, so the thumb goes to the track start at 40
  // and no change with mask 0x8 reaches the draw object.
  bar->SetMinMax(5, 5);
  Thumb(bar)->SetPosition(200, 0, 264, 40);
  frame->seen.clear();
  EXPECT_EQ(bar->SetValue(5), 1);
  EXPECT_EQ(Thumb(bar)->mPosition.left, 40);
  for (const auto& s : frame->seen) EXPECT_EQ(s.mask & 0x8u, 0u);
  bar->SetMinMax(0, 1024);
  bar->SetValue(512);
  // The fraction is the last entry but one, as another change is recorded after it.
  EXPECT_EQ(frame->seen[frame->seen.size() - 2].mask, 0x8u);
  EXPECT_EQ(frame->seen[frame->seen.size() - 2].change.value, 512);
}

TEST_F(ScrollBars, TrackClicksMoveByAPage) {
  InterfaceScrollBar* bar = MakeBar(false);
  bar->SetMinMax(0, 100);
  bar->SetPageValue(10);
  bar->SetValue(50);
  // Read after SetValue, because the thumb's place depends on the value. A click 20 beyond it adds
  // a page, 50 to 60, and one at 45, near the track start, takes it off again.
  const int16_t thumbRight = Thumb(bar)->mPosition.right;
  Deliver(bar, 69638, 0, At(static_cast<int16_t>(thumbRight + 20), 20));
  EXPECT_EQ(bar->GetValue(), 60);
  Deliver(bar, 69638, 0, At(45, 20));
  EXPECT_EQ(bar->GetValue(), 50);
}

}  // namespace
