/*
 * Draws the slider, drop list and text field in a headless Ui, one frame for each made-up Input,
 * and checks the caller's variables, the returned flags and, for the caret, a pixel. Values,
 * selection, open and focus state belong to the caller and are changed through references, while
 * the Ui carries the active press from one frame to the next. The order of frames therefore
 * matters: a press comes before its release, and both must use the same widget id.
 */
#include <string>
#include <vector>

#include "launcher/ui/widgets.h"
#include "tests/launcher/ui/headless.h"

namespace kvl::ui {
namespace {

using testing::At;
using testing::Headless;

// The pointer is far outside each rectangle used here, so such a frame draws a widget without
// hovering over it or pressing it.
const Input kAwayValues = At(-1000000, -1000000);

TEST(UiSlider, DragFollowsThePointerAndReportsAChangeOnRelease) {
  Headless h;
  Rect r{10, 10, 220, 20};  // travel 200 from x 20
  struct Case {
    // A press at x 140 lands on 6 either way. Starting from 2 that is a change, but starting from
    // 6 the value ends where it began and the release reports none.
    int start;
    bool want;
  } cases[] = {{2, true}, {6, false}};
  for (const Case& c : cases) {
    int value = c.start;
    bool result = true;
    auto draw = [&](Ui& u) { result = u.Slider("s", r, value, 0, 10, true); };
    // (140 - 20) / 200 of the range 0 to 10 gives 6. The value moves at once, but the change is
    // reported only by the release frame.
    h.Frame(At(140, 20, true, true), draw);
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(result);
    h.Frame(At(140, 20, false, false, true), draw);
    EXPECT_EQ(result, c.want) << c.start;
  }
  int value = 3;
  bool result = false;
  auto draw = [&](Ui& u) { result = u.Slider("s", r, value, 0, 10, true); };
  h.Frame(At(100, 20, true, true), draw);
  // The press began on the slider, so the drag goes on at y 250. (900 - 20) / 200 is 4.4 of the
  // travel and is held at the end, giving 10.
  h.Frame(At(900, 250, true), draw);  // past the end and off the slider
  EXPECT_EQ(value, 10);
  h.Frame(At(900, 250, false, false, true), draw);
  EXPECT_TRUE(result);

  value = 12;
  // Drawing alone brings a value outside the range back into it: 12 becomes 10 with no input.
  h.Frame(kAwayValues, draw);
  EXPECT_EQ(value, 10);
  value = 5;
  // The upper bound 1 lies below the lower bound 4, and the lower bound wins.
  h.Frame(kAwayValues, [&](Ui& u) { u.Slider("fixed", r, value, 4, 1, true); });
  EXPECT_EQ(value, 4);
}

TEST(UiDropList, PlacementByRoomAboveAndBelow) {
  Headless h;
  std::vector<std::string> items = {"a", "b", "c"};
  Rect anchor{100, 100, 300, 40};
  // Three rows of 32 and two paddings of 6 need 108. The first case has 200 below, so it fits. In
  // the second neither side fits and the larger one, 80 above, is shared out at 22.67 a row. In
  // the third 40 below would give 9.33 a row, which is raised to 20 even though the list then
  // outgrows its room.
  struct Case {
    float below, above;
    bool downward;
    float rowHeight;
  } cases[] = {
      {200, 50, true, 32},
      {60, 80, false, (80 - 12) / 3.0f},
      {40, 30, true, 20},
  };
  for (const Case& c : cases) {
    // The bounds are worked back from the wanted room, leaving the gap of 6 on both sides. For the
    // first case y is 44 and the height 302.
    Rect bounds{0, anchor.y - 6 - c.above, 800, 0};
    bounds.h = anchor.y + anchor.h + 6 + c.below - bounds.y;
    std::vector<Rect> rows;
    int selected = 0;
    bool close = false;
    h.Frame(kAwayValues, [&](Ui& u) { u.DropList("d", anchor, bounds, items, selected, close, &rows); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[1].y - rows[0].y, c.rowHeight, 1e-3) << c.below;
    float listTop = rows[0].y - 6;
    float listHeight = 12 + 3 * c.rowHeight;
    if (c.downward) {
      EXPECT_NEAR(listTop, anchor.y + anchor.h + 6, 1e-3);
    } else {
      EXPECT_NEAR(listTop + listHeight, anchor.y - 6, 1e-3);
    }
    EXPECT_FALSE(close);
  }
}

TEST(UiDropList, PickDismissAndEmpty) {
  Headless h;
  std::vector<std::string> items = {"First", "Second", "Third"};
  Rect anchor{100, 20, 200, 40}, bounds{0, 0, 400, 300};
  int selected = 0;
  bool open = true, close = false, picked = false, fieldClicked = false;
  std::vector<Rect> rows;
  auto draw = [&](Ui& u) {
    // The field is drawn before the list and under the same id, so it can see a press first while
    // the list is still open.
    fieldClicked = u.Dropdown("dd", anchor, items[static_cast<size_t>(selected)], open, true);
    if (open) {
      close = false;
      picked = u.DropList("dd", anchor, bounds, items, selected, close, &rows);
      if (close) open = false;
    }
  };
  h.Frame(kAwayValues, draw);
  ASSERT_EQ(rows.size(), 3u);
  Rect second = rows[1];
  h.Frame(At(second.x + 10, second.y + 10, false, true, true), draw);
  EXPECT_TRUE(picked);
  EXPECT_EQ(selected, 1);
  EXPECT_FALSE(open);

  open = true;
  Input wheel = At(second.x + 10, second.y + 10);
  wheel.wheel = 1;
  // Scrolling closes the list without picking the row under the pointer.
  h.Frame(wheel, draw);
  EXPECT_FALSE(open);
  EXPECT_EQ(selected, 1);

  // Pressing the field while the list is open closes it and does not open it again.
  open = true;
  h.Frame(At(150, 40, true, true), draw);
  EXPECT_FALSE(open);
  // The press now belongs to this marker and no longer to "dd". Otherwise the release over the
  // field would complete a click and open the list again.
  EXPECT_EQ(h.ui->active, "dd#dismissed");
  h.Frame(At(150, 40, false, false, true), draw);
  EXPECT_FALSE(fieldClicked);
  h.Frame(At(150, 40, false, true, true), draw);
  EXPECT_TRUE(fieldClicked);

  std::vector<std::string> none;
  close = false;
  // With nothing to pick the list asks to be closed, and it clears the rows left from the earlier
  // frames.
  h.Frame(kAwayValues, [&](Ui& u) { u.DropList("e", anchor, bounds, none, selected, close, &rows); });
  EXPECT_TRUE(close);
  EXPECT_TRUE(rows.empty());
}

TEST(UiTextField, FocusFilteringAndLimits) {
  Headless h;
  Rect r{10, 10, 200, 30};
  std::string text = "abc";
  bool focused = false, changed = false;
  auto frame = [&](Input in) {
    h.Frame(in, [&](Ui& u) { changed = u.TextField("f", r, text, 4, "server", focused, true); });
  };
  Input typing = kAwayValues;
  typing.text = "de";
  frame(typing);
  EXPECT_FALSE(changed);  // not focused yet
  frame(At(50, 20, false, true, true));
  EXPECT_TRUE(focused);
  frame(typing);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "abcd");
  typing.text = "\xC3\xA9";
  frame(typing);
  EXPECT_FALSE(changed);
  EXPECT_EQ(text, "abcd");

  Input edit = kAwayValues;
  // Backspaces are applied before the typed text and stop at the start: nine of them empty "abcd",
  // then "x" is added. Enter gives up the focus after the edit.
  edit.backspaces = 9;
  edit.text = "x";
  edit.enter = true;
  frame(edit);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(focused);

  frame(At(50, 20, false, true, true));
  EXPECT_TRUE(focused);
  frame(At(300, 200, false, true, true));  // a press elsewhere takes focus away
  EXPECT_FALSE(focused);
  focused = true;
  h.Frame(kAwayValues, [&](Ui& u) { u.TextField("f", r, text, 4, "", focused, false); });
  EXPECT_FALSE(focused);

  // A focused empty field shows its placeholder and the caret right after the text start.
  text.clear();
  focused = true;
  h.Wipe();
  h.Frame(kAwayValues, [&](Ui& u) { u.TextField("f", r, text, 4, "server", focused, true); }, 0);
  EXPECT_TRUE(h.ui->animating);
  // The pixel is 13 to the right of the field's left edge and halfway down its height of 30.
  EXPECT_TRUE(testing::Near(h.Pixel(23, 25), colour::kInk, 10));
}

}  // namespace
}  // namespace kvl::ui
