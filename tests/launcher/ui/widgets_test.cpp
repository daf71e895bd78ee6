/*
 * Checks the launcher's immediate-mode widgets, from the frame clock, springs and click tracking
 * up to buttons, toggles, tiles and progress marks. A widget exists only while it is called, so
 * what must last between frames is kept in Ui under the widget's key, and the tests read it there.
 * Headless.Frame runs one frame with a given input and a drawing callback, while the lowest-level
 * tests call Begin themselves. Many tests need an earlier frame to put a spring or a press in
 * place, so their frames cannot be reordered. Colours are read back from the canvas.
 */
#include "launcher/ui/widgets.h"

#include <cmath>
#include <string>
#include <vector>

#include "tests/launcher/ui/headless.h"

namespace kvl::ui {
namespace {

using testing::At;
using testing::Headless;
using testing::Near;

constexpr Style kLabel{Face::FredokaSemiBold, 17};
// Keeps the pointer off all widgets, for frames in which only time should pass.
const Input kAway = At(-1000000, -1000000);

// The step is held between 0 and 0.1 seconds, so a long stall cannot throw the springs far off and
// a clock running backwards cannot rewind them. The frame number goes up even when the step is 0.
TEST(UiFrame, BeginClampsTheTimeStep) {
  Headless h;
  Ui& ui = h.U();
  struct Case {
    float dt, want;
  } cases[] = {{0.5f, 0.1f}, {-1, 0}, {0.02f, 0.02f}};
  for (const Case& c : cases) {
    double before = ui.time;
    ui.Begin(c.dt, kAway);
    EXPECT_FLOAT_EQ(ui.dt, c.want);
    EXPECT_NEAR(ui.time - before, c.want, 1e-6);
  }
  EXPECT_EQ(ui.frame, 3u);
}

TEST(UiSpring, StartsAtRestThenOvershootsAndSettles) {
  Headless h;
  Ui& ui = h.U();
  ui.Begin(1.0f / 60, kAway);
  // The first call creates the spring at its target, here 0, so the later target of 1 gives it a
  // distance to travel.
  EXPECT_EQ(ui.Spring("s", 0), 0);
  EXPECT_FALSE(ui.animating);
  ui.Begin(1.0f / 60, kAway);
  EXPECT_EQ(ui.Spring("first", 1), 1);  // a new key starts at its target
  EXPECT_FALSE(ui.animating);

  float peak = 0;
  int frames = 0;
  for (; frames < 200; ++frames) {
    ui.Begin(1.0f / 60, kAway);
    float v = ui.Spring("s", 1);
    // Several parts of a widget may ask for the same spring in one frame. Advancing it each time
    // would make its speed depend on the number of calls.
    EXPECT_EQ(ui.Spring("s", 1), v);  // a second call in the frame does not advance
    peak = std::max(peak, v);
    // The spring has to land on the target exactly. If it merely came close, animating would stay
    // set and the launcher would go on redrawing for nothing.
    if (v == 1) {
      EXPECT_FALSE(ui.animating);
      break;
    }
    EXPECT_TRUE(ui.animating);
  }
  EXPECT_NEAR(peak, 1.23f, 0.02f);
  // At 60 frames a second, 45 to 65 frames are about 0.75 to 1.1 seconds.
  EXPECT_GE(frames, 45);
  EXPECT_LE(frames, 65);
  EXPECT_EQ(ui.springs["s"].velocity, 0);
}

TEST(UiClick, PressAndReleaseMustBothBeOnTheWidget) {
  Headless h;
  Rect a{10, 10, 50, 30}, b{100, 10, 50, 30};
  bool ca = false, cb = false;
  auto both = [&](Ui& ui) {
    ca = ui.Clicked("a", a, true);
    cb = ui.Clicked("b", b, true);
  };
  // The flags after the position are button held, pressed in this frame and released in this
  // frame. The press makes "a" the active widget, and a release elsewhere clears that without
  // clicking either one.
  h.Frame(At(20, 20, true, true), both);
  EXPECT_EQ(h.ui->active, "a");
  h.Frame(At(120, 20, false, false, true), both);
  EXPECT_FALSE(ca);
  EXPECT_FALSE(cb);
  EXPECT_EQ(h.ui->active, "");

  // A quick click can begin and end between two frames, so the press has to be handled before the
  // release.
  h.Frame(At(20, 20, false, true, true), both);  // press and release in one frame
  EXPECT_TRUE(ca);

  h.Frame(At(20, 20, true, true), both);  // off and back on before the release still clicks
  // While the button is held the press still belongs to "a", even with the pointer outside; only
  // the place of the release decides.
  h.Frame(At(200, 200, true), both);
  h.Frame(At(20, 20, false, false, true), both);
  EXPECT_TRUE(ca);
}

TEST(UiClick, DisabledFrameAndClipStopClicksButNotHover) {
  Headless h;
  Rect r{10, 10, 100, 100};
  // Starts as true, so that false below must come from the call.
  bool clicked = true, hovered = false;
  h.Frame(At(50, 50, false, true, true), [&](Ui& ui) {
    ui.enabled = false;
    clicked = ui.Clicked("w", r, true);
    hovered = ui.Hovered(r);
  });
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(hovered);

  // The pointer at x 80 is inside the widget, which spans 10 to 110, but outside the clip, which
  // ends at 60. What is clipped away cannot be hovered or clicked.
  h.Frame(At(80, 50, false, true, true), [&](Ui& ui) {
    ui.Clip({0, 0, 60, 300});
    clicked = ui.Clicked("w", r, true);
    hovered = ui.Hovered(r);
  });
  EXPECT_FALSE(clicked);
  EXPECT_FALSE(hovered);
  h.Frame(At(110, 50), [&](Ui& ui) { hovered = ui.Hovered(r); });  // right edge is outside
  EXPECT_FALSE(hovered);
  EXPECT_FALSE(h.ui->clipping);  // Begin removed the clip
}

TEST(UiScroll, WheelThumbAndComingBack) {
  Headless h;
  Rect region{0, 0, 200, 100}, bar{190, 0, 6, 100};
  float got = 0;
  // The arguments after the region are the step of one wheel notch, the largest offset, the bar
  // and the visible height. Content is thus 100 + 300 = 400 high, and the thumb takes 100 / 400 of
  // the bar, which is 25.
  auto draw = [&](Ui& ui) { got = ui.Scroll("list", region, 50, 300, bar, 100); };
  Input wheel = At(50, 50);
  wheel.wheel = -1;
  h.Frame(wheel, draw);
  EXPECT_EQ(got, 50);
  // A list that misses a frame counts as newly opened and starts from the top again.
  h.Frame(kAway, [](Ui&) {});  // not drawn for one frame
  h.Frame(kAway, draw);
  EXPECT_EQ(got, 0);

  h.ui->scrolls["list"].offset = 12.6f;
  h.Frame(kAway, draw);
  // The caller gets whole points to draw at, while the stored offset keeps its fraction, so small
  // movements are not lost to rounding.
  EXPECT_EQ(got, 13);
  EXPECT_FLOAT_EQ(h.ui->scrolls["list"].offset, 12.6f);

  // Thumb is 25 high at the top; pressing the track lower centres the thumb on the pointer.
  h.Frame(At(192, 60, true, true), draw);
  EXPECT_EQ(h.ui->active, "list#bar");
  // The press is below the thumb, so the grab point becomes the thumb's middle, 25 / 2.
  EXPECT_FLOAT_EQ(h.ui->scrolls["list"].grab, 12.5f);
  // The thumb can travel 100 - 25 = 75 points for 300 of content: (60 - 12.5) / 75 * 300 = 190.
  EXPECT_EQ(got, std::round((60 - 12.5f) / 75 * 300));
  h.Frame(At(400, 90, true), draw);  // the drag follows outside the bar
  // (90 - 12.5) / 75 * 300 would be 310, so the offset is held at its maximum.
  EXPECT_EQ(got, 300);
  h.Frame(At(400, 90, false, false, true), draw);
  EXPECT_EQ(h.ui->active, "");
  // Content shorter than its view gives a negative maximum, which must count as 0 and not as an
  // offset.
  h.Frame(kAway, [&](Ui& ui) { got = ui.Scroll("none", region, 50, -5, bar, 100); });
  EXPECT_EQ(got, 0);
}

TEST(UiButtons, WidthAndInteraction) {
  Headless h;
  Ui& ui = h.U();
  // Even an empty label gets the minimum width of 96.
  EXPECT_EQ(ui.ButtonWidth("", 0), 96);
  float label = h.Txt().Width(kLabel, "Check again and again");
  // The label has 44 of padding, and an icon adds its own 20 and a gap of 6.
  EXPECT_FLOAT_EQ(ui.ButtonWidth("Check again and again", 20), label + 44 + 26);

  Rect r{50, 50, 120, 40};
  bool clicked = true;
  for (int i = 0; i < 30; ++i) {
    h.Frame(At(100, 70, true, i == 0, false), [&](Ui& u) {
      clicked = u.Button("off", r, "Play", ButtonKind::Primary, false, kLabel);
    });
    EXPECT_FALSE(clicked);
  }
  EXPECT_EQ(h.ui->springs["off#hover"].value, 0);  // a disabled button does not grow

  // Thirty frames would not be enough here: the springs need up to about 65 to come to rest on
  // exactly 1.
  for (int i = 0; i < 120; ++i) {  // held over the button: hover 1 and press 1
    h.Frame(At(100, 70, true, i == 0), [&](Ui& u) {
      u.Button("b", r, "Play", ButtonKind::Primary, true, kLabel);
    });
  }
  EXPECT_EQ(h.ui->springs["b#hover"].value, 1);
  EXPECT_EQ(h.ui->springs["b#press"].value, 1);
  // The press began on the button, but the release is outside it, so it does not count.
  h.Frame(At(300, 250, false, false, true), [&](Ui& u) {
    clicked = u.Button("b", r, "Play", ButtonKind::Primary, true, kLabel);
  });
  EXPECT_FALSE(clicked);

  h.Frame(At(100, 70, false, true, true), [&](Ui& u) {
    IconFunction icon = [](const Rect&) {};
    clicked = u.IconButton("i", r, "Go", ButtonKind::Secondary, 20, icon);
  });
  EXPECT_TRUE(clicked);
}

TEST(UiButtons, KindsPaintTheirColours) {
  Headless h;
  // The labels are empty so that no letter covers the sampled points, which lie 42 below the top
  // of each button. The grey one is the disabled button.
  h.Frame(kAway, [](Ui& u) {
    u.Button("p", {20, 20, 120, 50}, "", ButtonKind::Primary, true, kLabel);
    u.Button("d", {20, 100, 120, 50}, "", ButtonKind::Danger, true, kLabel);
    u.Button("x", {20, 180, 120, 50}, "", ButtonKind::Plain, false, kLabel);
  });
  EXPECT_TRUE(Near(h.Pixel(80, 62), colour::kLime, 12));
  EXPECT_TRUE(Near(h.Pixel(80, 142), colour::kRed, 12));
  EXPECT_TRUE(Near(h.Pixel(80, 222), colour::kGrey, 12));
  EXPECT_TRUE(Near(h.Pixel(80, 21), colour::kInk, 4));
}

TEST(UiToggle, FlipsInTheFrameOfTheClick) {
  Headless h;
  Rect r{20, 20, 60, 30};
  bool value = false, changed = false;
  // This frame gives the spring its rest position at off, from which the knob travels after the
  // click.
  h.Frame(kAway, [&](Ui& u) { u.Toggle("t", r, value, true); });
  h.Frame(At(30, 30, false, true, true), [&](Ui& u) { changed = u.Toggle("t", r, value, true); });
  EXPECT_TRUE(changed);
  EXPECT_TRUE(value);
  float peak = 0;
  for (int i = 0; i < 80; ++i) {
    h.Frame(kAway, [&](Ui& u) { u.Toggle("t", r, value, true); });
    peak = std::max(peak, h.ui->springs["t"].value);
  }
  EXPECT_GT(peak, 1);  // the knob overshoots the far end
  EXPECT_EQ(h.ui->springs["t"].value, 1);
  // This point is near the left end, which the knob has left, so the track shows.
  EXPECT_TRUE(Near(h.Pixel(32, 35), colour::kLime, 4));  // the track is lime once on
  // A disabled toggle ignores the click and leaves the caller's value alone.
  h.Frame(At(30, 30, false, true, true), [&](Ui& u) { changed = u.Toggle("t", r, value, false); });
  EXPECT_FALSE(changed);
  EXPECT_TRUE(value);
}

TEST(UiSegmented, SelectionRules) {
  Headless h;
  std::vector<std::string> labels = {"One", "Two", "Three"};
  int selected = 0;
  bool changed = false;
  // The row has an inset of 6 at both ends: 10 + 6 = 16, and (312 - 12) / 3 = 100. Clicks at 60,
  // 160 and 260 therefore hit the first, second and third segment.
  Rect r{10, 10, 312, 40};  // segments of 100 starting at x 16
  auto click = [&](float x, std::vector<bool> flags) {
    h.Frame(At(x, 30, false, true, true),
            [&](Ui& u) { changed = u.Segmented("seg", r, labels, flags, selected); });
  };
  click(60, {});  // the selected one
  EXPECT_FALSE(changed);
  click(160, {true, false, true});  // disabled
  EXPECT_FALSE(changed);
  EXPECT_EQ(selected, 0);
  click(260, {});  // a missing flag list enables every segment
  EXPECT_TRUE(changed);
  EXPECT_EQ(selected, 2);
  std::vector<std::string> none;
  // With no labels there is no segment to share the width among, and the call just reports no
  // change.
  h.Frame(kAway, [&](Ui& u) { changed = u.Segmented("e", r, none, {}, selected); });
  EXPECT_FALSE(changed);
}

TEST(UiDisclosure, ChevronTurnsOverFrames) {
  Headless h;
  bool clicked = false;
  // The call reports the click but does not keep the open state; the caller passes that in, as the
  // next frame does with true. The chevron then starts from closed, so one frame later it is part
  // of the way round.
  h.Frame(At(20, 20, false, true, true),
          [&](Ui& u) { clicked = u.Disclosure("d", {0, 0, 200, 40}, 20, 20, 12, false, true); });
  EXPECT_TRUE(clicked);
  h.Frame(kAway, [&](Ui& u) { u.Disclosure("d", {0, 0, 200, 40}, 20, 20, 12, true, true); });
  float o = h.ui->springs["d#open"].value;
  EXPECT_GT(o, 0);
  EXPECT_LT(o, 1);
}

TEST(UiTiles, StateSplitsAndExtraHeight) {
  Headless h;
  Ui& ui = h.U();
  Text& t = h.Txt();
  TileView view;
  view.state = "Ready to play (all files matched)";
  view.badge = Badge::Done;
  Style st;
  // Ten points too narrow for the state in one line of the small style, so it has to split before
  // its bracket.
  float narrow = t.Width(style::kSmallBold, view.state) - 10;
  EXPECT_EQ(ui.TileState(view, narrow, st),
            (std::vector<std::string>{"Ready to play", "(all files matched)"}));
  EXPECT_EQ(st.size, 13);
  EXPECT_EQ(ui.TileState(view, 1000, st).size(), 1u);
  EXPECT_EQ(st.size, 15);
  // A tile loses 74 points to margins and badge, which brings the state back to the same narrow
  // width. The extra is what two small lines need beyond the one body line a tile already allows
  // for.
  EXPECT_FLOAT_EQ(ui.TileStateExtra(narrow + 74, view),
                  2 * t.LineHeight(style::kSmallBold) - t.LineHeight(style::kBodyBold));
  EXPECT_EQ(ui.TileStateExtra(1000, view), 0);
  // Without a bracket there is no place to split, so the state stays on one line however narrow
  // the tile is.
  view.state = "Waiting for the discs to be inserted";
  EXPECT_EQ(ui.TileState(view, 50, st).size(), 1u);
  EXPECT_EQ(ui.TileStateExtra(84, view), 0);
}

TEST(UiTiles, TileGrowsWhenHoveredAndPlacesItsState) {
  Headless h;
  TileView view{"Edition", "The game", "Ready", "Some detail text", colour::kLime, Badge::None, 0, 0};
  Rect r{20, 20, 300, 200};
  Rect got;
  h.Frame(kAway, [&](Ui& u) { got = u.Tile("t", r, view); });
  EXPECT_FLOAT_EQ(got.w, 300);
  float stateX = h.ui->tileState.x;
  view.badge = Badge::Working;
  h.Frame(kAway, [&](Ui& u) { u.Tile("t", r, view); });
  // A badge pushes the state text 40 points to the right.
  EXPECT_FLOAT_EQ(h.ui->tileState.x, stateX + 40);
  EXPECT_GT(h.ui->tileTextBottom, h.ui->tileState.y + h.ui->tileState.h);
  for (int i = 0; i < 120; ++i) h.Frame(At(100, 100), [&](Ui& u) { got = u.Tile("t", r, view); });
  // Hovering scales the tile by 1.012 about its centre and lifts it by 1.5. The centre is at y 120
  // and half the height becomes 101.2, so the top ends at 120 - 101.2 - 1.5 = 17.3.
  EXPECT_NEAR(got.w, 300 * 1.012f, 1e-3);
  EXPECT_NEAR(got.y, 20 + 100 - 100 * 1.012f - 1.5f, 1e-3);
}

TEST(UiProgress, FillsAndBand) {
  Headless h;
  // One hundredth of the bar would be about 2 points wide, so the fill is raised to its own height
  // to keep its round ends.
  h.Frame(kAway, [](Ui& u) { u.ProgressBar({10, 10, 200, 20}, 0.01f); });
  EXPECT_FALSE(h.ui->animating);
  EXPECT_TRUE(Near(h.Pixel(20, 23), colour::kLime, 30));  // a 10 x 10 fill, not a sliver
  EXPECT_TRUE(Near(h.Pixel(30, 20), colour::kWhite));
  // Zero is the exception to that minimum and draws no fill at all.
  h.Frame(kAway, [](Ui& u) { u.ProgressBar({10, 50, 200, 20}, 0); });
  EXPECT_TRUE(Near(h.Pixel(20, 60), colour::kWhite));
  // A fraction above 1 is held at a full bar.
  h.Frame(kAway, [](Ui& u) { u.ProgressBar({10, 90, 200, 20}, 5); });
  EXPECT_TRUE(Near(h.Pixel(195, 103), colour::kLime, 30));
  // A negative fraction means the progress is not known. The bar shows a moving band and keeps
  // asking for frames, which a bar with a known fraction does not.
  h.Frame(kAway, [](Ui& u) { u.ProgressBar({10, 130, 200, 20}, -1); });
  EXPECT_TRUE(h.ui->animating);
}

TEST(UiBadge, WorkingArcGrowsClockwiseFromTheTop) {
  Headless h;
  h.Frame(kAway, [](Ui& u) { u.DrawBadge(Badge::Working, 100, 100, 50, 0.25f); });
  // The ring's radius is 28: top-right is orange, top-left keeps the yellow track.
  EXPECT_TRUE(Near(h.Pixel(120, 80), colour::kOrange, 10));
  EXPECT_TRUE(Near(h.Pixel(80, 80), colour::kYellowSoft, 10));
  h.Frame(kAway, [](Ui& u) { u.DrawBadge(Badge::Working, 250, 100, 50, 0); });
  EXPECT_TRUE(Near(h.Pixel(270, 80), colour::kYellowSoft, 10));
  h.Frame(kAway, [](Ui& u) { u.DrawBadge(Badge::None, 350, 250, 30, 0); });
  EXPECT_EQ(h.Lit(310, 210, 390, 290), 0);
}

}  // namespace
}  // namespace kvl::ui
