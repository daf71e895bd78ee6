/*
 * Checks what a window tree does when its windows are moved, resized, restacked or turned, and how
 * the draw objects attached to them hear of it. A change made on one window is read back from the
 * stored positions and fields, from the harness's message trace, and from the seen list of a
 * RecordingDrawObject. Attaching an object already reports to it, so seen is cleared after set-up
 * where a later step's reports are counted from the start. The last test also follows use counts,
 * which decide when an object is deleted.
 */
#include <vector>

#include "game/interface/InterfaceFont.h"
#include "tests/game/interface/ui_harness.h"

namespace {

using namespace uitest;

class Geometry : public Harness {};

CoolRect PositionOf(InterfaceWindow* w) {
  CoolRect r;
  w->GetPosition(&r);
  return r;
}

TEST_F(Geometry, AnchoringWhenTheParentResizes) {
  struct {
    const char* what;
    // One bit per parent edge to follow: 0x10000 left, 0x20000 right, 0x40000 top, 0x80000 bottom.
    // Both bits of an axis stretch the child; with neither, it stays with the left or top.
    uint32_t anchors;
    int16_t dx1, dy1, dx2, dy2;
    CoolRect expected;
  } cases[] = {
      {"right edge +10, follows the right", 0x20000, 0, 0, 10, 0, {120, 120, 140, 140}},
      {"right edge +10, stretches", 0x30000, 0, 0, 10, 0, {110, 120, 140, 140}},
      {"right edge +10, follows the left", 0x10000, 0, 0, 10, 0, {110, 120, 130, 140}},
      {"right edge +10, no anchors", 0, 0, 0, 10, 0, {110, 120, 130, 140}},
      {"top +4 and right +10, stretches and follows the top", 0x70000, 0, 4, 10, 0, {110, 124, 140, 144}},
      {"all four edges", 0xF0000, -1, -2, 3, 4, {109, 118, 133, 144}},
      {"vertical stretch, bottom +6", 0xC0000, 0, 0, 0, 6, {110, 120, 130, 146}},
  };
  for (const auto& c : cases) {
    InterfaceWindow* parent = Make(nullptr, 1, 100, 100, 200, 200);
    // The child is built anew for each case, so adjustments do not add up. With 0x20000 and the
    // right edge moved by 10, both x values shift, 110 to 120 and 130 to 140, and the width stays
    // 20.
    InterfaceWindow* child = Make(parent, 2, 110, 120, 130, 140, UIATTR_SHOWN | c.anchors);
    parent->AdjustPosition(c.dx1, c.dy1, c.dx2, c.dy2);
    EXPECT_TRUE(PositionOf(child).SameAs(c.expected))
        << c.what << ": " << PositionOf(child).left << "," << PositionOf(child).top << ","
        << PositionOf(child).right << "," << PositionOf(child).bottom;
    CoolRect client;
    parent->GetClientRect(&client);
    EXPECT_TRUE(client.SameAs(PositionOf(parent))) << c.what;  // the client area moves with the edges
    delete parent;
  }
}

TEST_F(Geometry, MovingAndResizingMessages) {
  InterfaceWindow* w = Make(nullptr, 1, 10, 10, 60, 40);
  InterfaceWindow* child = Make(w, 2, 20, 20, 30, 30);
  auto* frame = new RecordingDrawObject;
  w->SetDrawObject(frame);
  Settle();
  frame->seen.clear();

  // A zero shift returns 0 and must stay silent, with no message and no report to the draw object.
  EXPECT_EQ(w->ShiftPosition(0, 0), 0);
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(frame->seen.empty());

  w->SetPosition(100, 100, 150, 130);  // same size, another corner
  // The corner goes from 10 to 100, so message 19 carries the offset 90, 90, and the child hears
  // the same offset after its parent.
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{w, 19, 90, 90}, {child, 19, 90, 90}}));
  EXPECT_TRUE(PositionOf(child).SameAs(CoolRect(110, 110, 120, 120)));
  CoolRect previous;
  w->GetPreviousPosition(&previous);
  // A pure move leaves the previous position empty; the resize below is what stores the old
  // rectangle.
  EXPECT_TRUE(previous.SameAs(CoolRect()));
  ASSERT_EQ(frame->seen.size(), 1u);
  EXPECT_EQ(frame->seen[0].mask, 0x50u);
  // The pivot began halfway between 10 and 60, at 35, and travels with the window to 125.
  EXPECT_EQ(frame->seen[0].change.pivotX, 35 + 90);

  Trace().clear();
  frame->seen.clear();
  w->SetPosition(100, 100, 160, 130);
  // A resize sends 18 with the new width and height. The child has no anchors and keeps its
  // rectangle, so it hears nothing.
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{w, 18, 60, 30}}));
  w->GetPreviousPosition(&previous);
  EXPECT_TRUE(previous.SameAs(CoolRect(100, 100, 150, 130)));
  ASSERT_EQ(frame->seen.size(), 1u);
  EXPECT_EQ(frame->seen[0].mask, 0x10u);
  EXPECT_TRUE(frame->seen[0].position.SameAs(CoolRect(100, 100, 160, 130)));

  // Positions without the animation's displacement.
  w->mAnimDx1 = 5;
  // Both x edges are displaced by 5, so asking for the undisplaced position gives 100 - 5 and 160
  // - 5 while the width remains 60.
  w->mAnimDx2 = 5;
  CoolRect still;
  w->GetPosition(&still, 1);
  EXPECT_TRUE(still.SameAs(CoolRect(95, 100, 155, 130)));
  int16_t width = 0, height = 0;
  w->GetDims(&width, &height, 1);
  EXPECT_EQ(width, 60);
  EXPECT_EQ(w->GetPosition(nullptr), 0);
}

TEST_F(Geometry, DepthRotationAndPivotOverTheSubtree) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* c = Make(w, 2, 0, 0, 10, 10);
  InterfaceWindow* g = Make(c, 3, 0, 0, 10, 10);
  InterfaceWindow* gg = Make(g, 4, 0, 0, 10, 10);
  InterfaceWindow* ggg = Make(gg, 5, 0, 0, 10, 10);
  auto* frame = new RecordingDrawObject;
  auto* client = new RecordingDrawObject;
  c->SetDrawObject(frame);
  c->SetClientDrawObject(client);
  frame->seen.clear();
  client->seen.clear();

  // Each level lies 2 deeper than its parent, and depth stops at 256: the fifth window would reach
  // 258 but is held at 256.
  w->setZ(250);
  EXPECT_EQ(std::vector<int16_t>({w->mDepth, c->mDepth, g->mDepth, gg->mDepth, ggg->mDepth}),
            std::vector<int16_t>({250, 252, 254, 256, 256}));
  ASSERT_EQ(frame->seen.size(), 1u);
  EXPECT_EQ(frame->seen[0].mask, 0x2u);
  EXPECT_EQ(frame->seen[0].change.depth, 252);
  EXPECT_EQ(client->seen[0].change.depth, 253);

  w->setZRot(1024);
  EXPECT_EQ(ggg->mZRot, 1024);
  EXPECT_EQ(frame->mZRot, 1024);
  w->setPivot(5, 6);
  EXPECT_EQ(ggg->mPivotX, 5);
  EXPECT_EQ(client->mPivotY, 6);
}

TEST_F(Geometry, DrawObjectsAndTheirUses) {
  static int deletions;  // objects may outlive the test body until the interface closes
  // A static keeps its value if the test runs again in the same process, so the count starts over
  // here.
  deletions = 0;
  InterfaceWindow* w = Make(nullptr, 1, 10, 20, 30, 40);
  w->setZ(7);
  auto* object = new RecordingDrawObject(&deletions);
  w->SetDrawObject(object);
  ASSERT_EQ(object->seen.size(), 1u);
  EXPECT_EQ(object->seen[0].mask, 0x57u);
  EXPECT_EQ(object->seen[0].change.depth, 7);
  EXPECT_TRUE(object->seen[0].position.SameAs(CoolRect(10, 20, 30, 40)));
  EXPECT_EQ(object->shows, std::vector<int16_t>{1});
  EXPECT_EQ(object->mUseCount, 1);

  w->SetDrawObject(object);  // the same object again: nothing changes
  EXPECT_EQ(object->mUseCount, 1);
  EXPECT_EQ(object->seen.size(), 1u);

  // A library master is released, not deleted.
  auto* master = new RecordingDrawObject(&deletions);
  ASSERT_EQ(DrawObjectLibrary::AddDrawObject(master, "b_okay"), 1);
  w->SetClientDrawObject(DrawObjectLibrary::FindDrawObject("b_okay"));
  EXPECT_EQ(master->seen.back().change.depth, 8);  // client objects sit one deeper
  w->SetClientDrawObject(nullptr);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(master->shows.back(), 0);

  // An object the library holds, shown by two windows at once (as the panels share their title),
  // lives on after both let it go; an unregistered one shared so goes with the last holder.
  auto* shared = new RecordingDrawObject(&deletions);
  // The flag is set by hand, without registering the object, so the test keeps the duty to delete
  // it.
  shared->mInLibrary = 1;
  auto* plain = new RecordingDrawObject(&deletions);
  InterfaceWindow* other = Make(nullptr, 1, 40, 20, 60, 40);
  for (InterfaceDrawObject* o : {static_cast<InterfaceDrawObject*>(shared), static_cast<InterfaceDrawObject*>(plain)}) {
    w->SetClientDrawObject(o);
    other->SetClientDrawObject(o);
    w->SetClientDrawObject(nullptr);
    EXPECT_EQ(deletions, 0);
    other->SetClientDrawObject(nullptr);
  }
  EXPECT_EQ(deletions, 1);  // the plain one only
  EXPECT_EQ(shared->mUseCount, 0);
  delete shared;
  // Deleting the shared object raised the counter too; it restarts so that the final check counts
  // one deletion.
  deletions = 0;

  InterfaceFont font;
  font.mFontIndex = 4;
  w->SetFont(&font);
  EXPECT_EQ(object->seen.back().mask, 0x10000u);
  EXPECT_EQ(object->seen.back().text.font, 4);
  // Having no font is reported as font 255.
  w->SetFont(nullptr);
  EXPECT_EQ(object->seen.back().text.font, 255);

  w->SetFontColour(0x1FF, 2, 3, 4);
  EXPECT_EQ(object->seen.back().mask, 0x40000u);
  EXPECT_EQ(object->seen.back().text.colour[0], 0xFF);
  w->SetFontJust(1, 2);
  EXPECT_EQ(object->seen.back().mask, 0xC00u);
  w->SetValue(42);
  EXPECT_EQ(object->seen.back().mask, 0x80u);
  EXPECT_EQ(object->seen.back().change.value, 42);

  // After this call the pointer in object is dangling, so nothing below may read its seen list.
  w->SetDrawObject(nullptr);  // the last user deletes an unregistered object
  EXPECT_EQ(deletions, 1);
  int32_t width = 0, height = 0;
  EXPECT_EQ(w->GetClientObjectSurface(&width, &height), nullptr);
}

}  // namespace
