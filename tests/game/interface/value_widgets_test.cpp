// Vary boxes, knobs, bars, light panels and images.
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWidgets.h"
#include "tests/game/interface/widget_support.h"

using namespace uitest;

namespace {

class ValueWidgets : public Harness {
 protected:
  void SetUp() override {
    Harness::SetUp();
    panel = Make(nullptr, 1, 0, 0, 1000, 1000);
  }
  // The tests drive the buttons by delivering their ids to the box itself, so no pointer is
  // simulated. Settle comes last to keep the messages of the building out of a test's trace.
  InterfaceVaryBox* MakeVary(int32_t maximum) {
    auto* box = static_cast<InterfaceVaryBox*>(panel->CreateObject(12, UIATTR_SHOWN, 8, 0, 0, 200, 50));
    box->CreateObject(2, 0x21, UIID_VARYBOXPLUSBUT, 150, 0, 200, 25);
    box->CreateObject(2, 0x21, UIID_VARYBOXMINUSBUT, 150, 25, 200, 50);
    const int32_t low = 0;
    box->SetMinMaxValues(&low, &maximum);
    Settle();
    return box;
  }
  // Nothing is cleared here: a later call returns the earlier values again, whichever widget sent
  // them.
  std::vector<int32_t> Values() {
    std::vector<int32_t> out;
    for (const TracedMessage& m : To(panel, {2048})) out.push_back(m.second);
    return out;
  }
  InterfaceWindow* panel = nullptr;
};

TEST_F(ValueWidgets, AVaryBoxForcesItsFirstSetting) {
  InterfaceVaryBox* box = MakeVary(10);
  EXPECT_EQ(box->GetValue(), 10);
  EXPECT_TRUE(Values().empty());
  // The box already reads 10, yet the first SetValue(10) returns 1 and only the repeat returns 0.
  EXPECT_EQ(box->SetValue(10), 1);
  EXPECT_EQ(box->SetValue(10), 0);
  Deliver(box, 256, UIID_VARYBOXPLUSBUT, 0);
  Pump();
  // The forced setting and the click at the upper limit together give a single 10.
  EXPECT_EQ(Values(), (std::vector<int32_t>{10}));
  auto* plus = static_cast<InterfaceButton*>(box->GetWindow(UIID_VARYBOXPLUSBUT));
  EXPECT_EQ(plus->mRepeatDelay, 200);
  EXPECT_EQ(plus->mRepeatInterval, 50);
}

TEST_F(ValueWidgets, HoldingPlusWithStepOneSpeedsUp) {
  InterfaceVaryBox* box = MakeVary(100000);
  box->SetValue(0);
  Settle();
  Deliver(box, 65545, UIID_VARYBOXPLUSBUT, 0);
  // The press is one step and each tick another: 21 after twenty ticks, then the step becomes 10
  // and the next tick gives 31.
  for (int i = 0; i < 21; ++i) Deliver(box, 65544, UIID_VARYBOXPLUSBUT, 0);
  const std::vector<int32_t> v = Values();
  ASSERT_EQ(v.size(), 22u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[20], 21);
  EXPECT_EQ(v[21], 31);
}

// The held step grows tenfold every 20 ticks without end; a long hold on either button keeps the
// box at its end, however long it lasts.
TEST_F(ValueWidgets, AVaryBoxHeldLongStaysAtItsEnd) {
  for (const bool plus : {true, false}) {
    SCOPED_TRACE(plus ? "plus" : "minus");
    InterfaceVaryBox* box = MakeVary(10000);
    box->SetValue(plus ? 0 : 10000);
    const int32_t button = plus ? UIID_VARYBOXPLUSBUT : UIID_VARYBOXMINUSBUT;
    Deliver(box, 65545, button, 0);
    // A step growing so would leave the int32_t range at tick 201, at 10^10, so 1000 ticks run far
    // past that point.
    for (int i = 0; i < 1000; ++i) {
      Deliver(box, 65544, button, 0);
      // 1 + 20 + 200 + 2000 after 60 ticks, then 1000 a tick: the end is reached by tick 68.
      if (i >= 68) {
        // The 68th tick is i = 67 (2221 + 8 * 1000 passes 10000), so checking starts one tick
        // after it.
        ASSERT_EQ(box->GetValue(), plus ? 10000 : 0) << "tick " << i;
      }
    }
  }
}

TEST_F(ValueWidgets, HoldingPlusWithALargerStepMovesEveryFifthTick) {
  InterfaceVaryBox* box = MakeVary(1000);
  const int32_t step = 5;
  box->SetInc(&step);
  box->SetValue(0);
  Settle();
  Deliver(box, 256, UIID_VARYBOXPLUSBUT, 0);
  Deliver(box, 65545, UIID_VARYBOXPLUSBUT, 0);
  for (int i = 0; i < 10; ++i) Deliver(box, 65544, UIID_VARYBOXPLUSBUT, 0);
  // The click gives 5 and the press 10; of the ten ticks only the fifth and the tenth move the
  // box, to 15 and 20.
  EXPECT_EQ(Values(), (std::vector<int32_t>{5, 10, 15, 20}));
  // Message 65549 moves the box by its first parameter as given, not in steps of 5: 20 - 3 = 17.
  Deliver(box, 65549, -3, 0);
  EXPECT_EQ(box->GetValue(), 17);
}

TEST_F(ValueWidgets, AKnobReachesOneOnlyAtTheTopAngle) {
  auto* knob = static_cast<InterfaceKnob*>(panel->CreateObject(11, UIATTR_SHOWN, 9, 0, 0, 100, 100));
  auto* dial = new RecordingDrawObject();
  knob->SetClientDrawObject(dial);
  Settle();
  EXPECT_EQ(knob->ChangeAngle(4094), 0);
  EXPECT_EQ(knob->GetValue(), 0);
  EXPECT_EQ(knob->ChangeAngle(4095), 1);
  EXPECT_EQ(knob->GetValue(), 1);
  EXPECT_EQ(dial->seen.back().mask, 0x4u);
  EXPECT_EQ(dial->seen.back().change.zRot, 4095);
  knob->SetValue(0);
  EXPECT_EQ(knob->mDialAngle, 0);
  Deliver(knob, 65541, 0, At(50, 500));
  // The move carries its position in the first parameter, the press and the release in the second.
  // Going up by 100 turns the dial by 800, 8 for each unit, still short of 4095, so no new value
  // is reported.
  Deliver(knob, 65539, At(50, 400), 0);
  EXPECT_EQ(knob->mDialAngle, 800);
  Deliver(knob, 65540, 0, At(50, 400));
  EXPECT_EQ(knob->DoKnobMove(300), 0);  // not dragging
  Pump();
  EXPECT_EQ(Values(), (std::vector<int32_t>{1, 0}));
}

TEST_F(ValueWidgets, BarsClampLightsSkipBitThirtyOneImagesShowTheirFrame) {
  auto* bar = static_cast<InterfaceBar*>(panel->CreateObject(9, UIATTR_SHOWN, 10, 0, 0, 100, 10));
  auto* level = new RecordingDrawObject();
  bar->SetDrawObject(level);
  EXPECT_EQ(bar->SetValue(2000), 1);
  EXPECT_EQ(bar->GetValue(), 1024);
  EXPECT_EQ(level->seen.back().change.value, 1024);
  bar->SetValue(-5);
  EXPECT_EQ(bar->GetValue(), 0);

  auto* lights = static_cast<InterfaceLightPanel*>(panel->CreateObject(13, UIATTR_SHOWN, 11, 0, 0, 400, 20));
  InterfaceWindow* light0 = lights->CreateObject(6, UIATTR_SHOWN, UIID_LIGHTBASE + 0, 0, 0, 10, 10);
  InterfaceWindow* light1 = lights->CreateObject(6, UIATTR_SHOWN, UIID_LIGHTBASE + 1, 10, 0, 20, 10);
  InterfaceWindow* light31 = lights->CreateObject(6, UIATTR_SHOWN, UIID_LIGHTBASE + 31, 310, 0, 320, 10);
  std::vector<RecordingDrawObject*> frames;
  for (InterfaceWindow* l : {light0, light1, light31}) {
    frames.push_back(new RecordingDrawObject());
    l->SetDrawObject(frames.back());
    // Drops what attaching the object recorded, so only changes from SetValue are checked.
    frames.back()->seen.clear();
  }
  // Bits 0 and 31 are set: light 0 goes to frame 1, while light 31 gets no change although the
  // panel's value keeps its bit.
  lights->SetValue(static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(lights->GetValue(), static_cast<int32_t>(0x80000001u));
  ASSERT_FALSE(frames[0]->seen.empty());
  EXPECT_EQ(frames[0]->seen.back().change.frame, 1);
  EXPECT_TRUE(frames[1]->seen.empty());
  EXPECT_TRUE(frames[2]->seen.empty());

  auto* image = static_cast<InterfaceImage*>(panel->CreateObject(6, UIATTR_SHOWN, 12, 0, 0, 10, 10));
  auto* picture = new RecordingDrawObject();
  image->SetDrawObject(picture);
  image->SetValue(3);
  EXPECT_EQ(image->GetValue(), 3);
  // The frame change is the last but one recorded, as one more change follows it.
  EXPECT_EQ(picture->seen[picture->seen.size() - 2].mask, 0x1u);
  EXPECT_EQ(picture->seen[picture->seen.size() - 2].change.frame, 3);
}

}  // namespace
