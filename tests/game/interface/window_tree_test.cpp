/*
 * Exercises the window tree: placing, hit testing, showing, linking, captures, destruction and
 * drawing order. Make hangs a window under the given parent, or under the root when that is null,
 * and the handlers write what they receive into a shared trace that the checks read. Some messages
 * reach a handler inside the call itself, others wait in the queue until UI_DispatchMessages runs.
 * Settle after the building keeps creation messages out of later checks; captures and focus are
 * read from globals.
 */
#include <vector>

#include "tests/game/interface/ui_harness.h"

namespace {

using namespace uitest;

class WindowTree : public Harness {};

TEST_F(WindowTree, PlacingDepthAndLookup) {
  InterfaceWindow* p = Make(nullptr, 1, 10, 10, 500, 500);
  InterfaceWindow* q = Make(p, 2, 100, 50, 300, 300);
  // The corner becomes 5 + 100 + 10 = 115 across and 5 + 50 + 10 = 65 down, while the pivot stays
  // in the given numbers: (5 + 20) / 2 = 12.
  InterfaceWindow* rel = Make(q, 3, 5, 5, 20, 21, UIATTR_SHOWN | UIATTR_RELATIVE);
  CoolRect r;
  rel->GetPosition(&r);
  EXPECT_TRUE(r.SameAs(CoolRect(115, 65, 130, 81)));  // every ancestor's corner is added
  EXPECT_EQ(rel->mPivotX, 12);                         // the centre as given, rounded down
  EXPECT_EQ(rel->mPivotY, 13);

  EXPECT_EQ(root()->mDepth, 1);
  EXPECT_EQ(p->mDepth, 3);
  EXPECT_EQ(q->mDepth, 5);
  InterfaceWindow* deep = q;
  // Each level adds 2 to the depth, so 130 levels below q would give 5 + 260 = 265; the depth
  // stops at 256 instead.
  for (int i = 0; i < 130; ++i) deep = deep->CreateObject(1, 0, i, 0, 0, 1, 1);
  EXPECT_EQ(deep->mDepth, 256);

  EXPECT_EQ(root()->GetWindow(1), p);
  EXPECT_EQ(root()->GetWindow(2), nullptr);  // only direct children
  EXPECT_EQ(p->GetWindow(2), q);
  EXPECT_EQ(root()->CreateObject(0, 0, 9, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(root()->CreateObject(14, 0, 9, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(root()->CreateObject(2, 0, 9, 0, 0, 1, 1)->WhatAmI(), 2);  // a widget kind

  // Slots run from 0 to 15; an index outside them is refused with 0.
  EXPECT_EQ(p->setExtraParam(16, p), 0);
  EXPECT_EQ(p->getExtraParam(16), nullptr);
  EXPECT_EQ(p->setExtraParam(-1, p), 0);
  EXPECT_EQ(p->setExtraParam(15, p), 1);
  EXPECT_EQ(p->getExtraParam(15), p);

  // A new window announces itself.
  Trace().clear();
  UI_DispatchMessages(4096);
  EXPECT_EQ(CodesFor(p), std::vector<int32_t>{21});
}

TEST_F(WindowTree, HitTesting) {
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 100, 100);
  InterfaceWindow* a = Make(panel, 2, 10, 10, 60, 60);
  InterfaceWindow* b = Make(panel, 3, 40, 40, 90, 90);
  InterfaceWindow* outside = Make(panel, 4, 200, 200, 250, 250);

  EXPECT_EQ(root()->PointIn(50, 50), b);  // the later sibling is in front
  EXPECT_EQ(root()->PointIn(20, 20), a);
  EXPECT_EQ(root()->PointIn(220, 220), outside);  // a child is hit outside its parent
  b->Show(0);
  EXPECT_EQ(root()->PointIn(50, 50), a);
  // Disabling the panel takes its whole subtree out of the search, even the child that lies
  // outside its rectangle.
  panel->Enable(0);
  EXPECT_EQ(root()->PointIn(50, 50), root());
  EXPECT_EQ(root()->PointIn(220, 220), root());
  panel->Enable(1);

  InterfaceWindow* hiddenRootClass = Make(nullptr, 5, 300, 300, 400, 400, 0x10000000u);
  EXPECT_EQ(root()->PointIn(350, 350), hiddenRootClass);
  InterfaceWindow* hiddenPlain = Make(nullptr, 6, 500, 500, 600, 600, 0);
  Make(hiddenPlain, 7, 500, 500, 600, 600);
  EXPECT_EQ(root()->PointIn(550, 550), root());

  // From here a also takes points outside its rectangle, but only where no window in front of it
  // is hit.
  UI_HearWholeScreen(a);
  EXPECT_EQ(root()->PointIn(1500, 1200), a);
  EXPECT_EQ(root()->PointIn(220, 220), outside);  // windows in front still win
}

TEST_F(WindowTree, ShowEnableAndTheirMessages) {
  static int deletions;  // objects may outlive the test body until the interface closes
  deletions = 0;
  InterfaceWindow* panel = Make(nullptr, 1, 0, 0, 100, 100, 0);
  InterfaceWindow* child = Make(panel, 2, 0, 0, 10, 10);
  auto* object = new RecordingDrawObject(&deletions);
  child->SetDrawObject(object);
  EXPECT_EQ(object->shows, std::vector<int16_t>{});  // a hidden parent keeps it hidden
  EXPECT_EQ(child->GetVisibility(), 0);
  Trace().clear();

  // The child is told through its parent: its object gets one 1, and a second Show(1) sends
  // nothing more.
  panel->Show(1);
  EXPECT_EQ(object->shows, std::vector<int16_t>{1});
  EXPECT_EQ(TraceOf(17).size(), 2u);  // called directly on both handlers
  panel->Show(1);
  EXPECT_EQ(TraceOf(17).size(), 2u);
  EXPECT_EQ(child->GetVisibility(), 1);

  Trace().clear();
  EXPECT_EQ(child->Enable(1), 0);  // already enabled: nothing
  EXPECT_TRUE(TraceOf(23).empty());
  EXPECT_EQ(child->Enable(0), 1);
  EXPECT_EQ(TraceOf(23), (std::vector<TracedMessage>{{child, 23, 0, 0}}));
  EXPECT_TRUE(child->GetAttr() & UIATTR_DISABLED);

  panel->Show(0);
  EXPECT_EQ(object->shows, (std::vector<int16_t>{1, 0}));
}

TEST_F(WindowTree, LinkUnlinkAndBringToTop) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* b = Make(nullptr, 2, 0, 0, 10, 10);
  InterfaceWindow* c = Make(nullptr, 3, 0, 0, 10, 10);
  Settle();

  EXPECT_EQ(c->BringToTop(), nullptr);
  UI_DispatchMessages(4096);
  EXPECT_TRUE(Trace().empty());

  // The child list runs from back to front, so the top is its end. The window that was in front is
  // returned, and hears 25 after the new one has heard 24.
  EXPECT_EQ(a->BringToTop(), c);
  UI_DispatchMessages(4096);
  EXPECT_EQ(Trace(), (std::vector<TracedMessage>{{a, 24, 0, 0}, {c, 25, 0, 0}}));
  EXPECT_EQ(root()->GetChild(), b);
  EXPECT_EQ(b->GetNext(), c);
  EXPECT_EQ(c->GetNext(), a);

  c->unlink();
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(b->GetNext(), a);
  EXPECT_EQ(root()->link(nullptr, 1, 1), 0);
  EXPECT_EQ(root()->link(b, 1, 1), 0);  // still has a parent
  a->setPivot(77, 88);
  EXPECT_EQ(a->link(c, 1, 1), 1);
  EXPECT_EQ(c->GetParent(), a);
  EXPECT_EQ(c->mDepth, a->mDepth + 2);
  EXPECT_EQ(c->mPivotX, 77);

  // Linking under the keyboard window takes the keyboard away from it.
  Settle();
  c->unlink();
  EXPECT_EQ(b->CaptureKb(5), 1);
  EXPECT_EQ(b->CaptureKb(5), 0);
  b->link(c, 0, 0);
  EXPECT_EQ(gUIKeyboardWindow, nullptr);
  UI_DispatchMessages(4096);
  // 31 comes from the capture and 32 from losing it; the repeated CaptureKb(5) sent no second 31.
  EXPECT_EQ(CodesFor(b), (std::vector<int32_t>{31, 32}));
  delete c;
}

TEST_F(WindowTree, CapturesAndFocus) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* b = Make(nullptr, 2, 0, 0, 10, 10);
  Settle();
  // One window holds the device at a time: asking again returns 0 for the holder as well as for
  // another window, and only the holder can release it.
  EXPECT_EQ(a->CaptureDevice(), 1);
  EXPECT_EQ(a->CaptureDevice(), 0);
  EXPECT_EQ(b->CaptureDevice(), 0);
  EXPECT_EQ(gUICaptureDevice, a);
  EXPECT_EQ(b->UnCaptureDevice(), 0);
  EXPECT_EQ(a->UnCaptureDevice(), 1);

  a->CheckFocus();
  // The window that loses the focus hears 27 before the new one hears 26.
  b->CheckFocus();
  UI_DispatchMessages(4096);
  EXPECT_EQ(TraceOnly({26, 27}), (std::vector<TracedMessage>{{a, 26, 0, 0}, {a, 27, 0, 0}, {b, 26, 0, 0}}));

  static const int16_t keys[] = {65, 0, -1, -1};
  b->CaptureKb(0);
  EXPECT_EQ(b->CaptureKeys(keys), 0);  // the keyboard window cannot also capture keys
  EXPECT_EQ(a->CaptureKeys(keys), 1);
  EXPECT_EQ(b->UnCaptureKeys(), 0);
  EXPECT_EQ(a->UnCaptureKeys(), 1);
  // Releasing clears the list but leaves the window set, so it is the list that tells whether a
  // capture is in force.
  EXPECT_EQ(gUIKeyCapture.list, nullptr);
  EXPECT_EQ(gUIKeyCapture.window, a);
}

// Destruction tells the whole subtree before anything is freed, and nothing queued arrives later.
int gDeletions = 0;
std::vector<std::pair<InterfaceWindow*, int>> gGoing;
// Notes how many draw objects were already freed when a window hears 20, then passes the message
// on so the trace stays complete.
int32_t GoingHandler(InterfaceWindow* w, int32_t message, int32_t first, int32_t second) {
  if (message == 20) gGoing.push_back({w, gDeletions});
  return RecordingHandler(w, message, first, second);
}

TEST_F(WindowTree, DestroyingAParent) {
  gDeletions = 0;
  gGoing.clear();
  InterfaceWindow* parent = Make(nullptr, 1, 0, 0, 100, 100);
  InterfaceWindow* child = Make(parent, 2, 0, 0, 50, 50);
  InterfaceWindow* grandchild = Make(child, 3, 0, 0, 20, 20);
  InterfaceWindow* second = Make(parent, 4, 50, 50, 100, 100);
  for (InterfaceWindow* w : {parent, child, grandchild, second}) {
    w->SetCallbackFunction(GoingHandler);
    w->SetDrawObject(new RecordingDrawObject(&gDeletions));
  }
  Settle();
  static const int16_t keys[] = {65, 0, -1, -1};
  // From here the subtree is held from several sides: key capture, focus, queued and deferred
  // messages and a running timer. Destruction has to let go of each.
  child->CaptureKeys(keys);
  grandchild->CheckFocus();
  Settle();
  UI_PostMessage(grandchild, 256, 1, 2);
  UI_PostMessage(child, 1, 0, 0);
  EXPECT_EQ(UI_PutDeferredMessage(second, 256, 3, 4, 100), 1);
  parent->mAnimTimers[0] = UI_AddTimer(parent, 10, 7);
  parent->mAnimTimers[0]->Start();
  // Copied because parent is gone after the destruction, while the timer itself is still read.
  InterfaceTimer* timerSlot = parent->mAnimTimers[0];

  // Sent, not posted, so the whole destruction is over when the call returns.
  UI_SendMessage(parent, 4, 0, 0);

  // Each pair holds 0: all four windows were told, parents before children, before the first
  // object was freed.
  EXPECT_EQ(gGoing, (std::vector<std::pair<InterfaceWindow*, int>>{{parent, 0}, {child, 0}, {grandchild, 0}, {second, 0}}));
  EXPECT_EQ(gDeletions, 4);
  EXPECT_EQ(gUIFocusWindow, nullptr);
  EXPECT_EQ(gUIKeyCapture.list, nullptr);
  EXPECT_EQ(timerSlot->mFree, 1);
  EXPECT_EQ(root()->GetChild(), nullptr);

  Trace().clear();
  // Brings due whatever might still wait on the clock before the queues are emptied.
  clock.now += 1000;
  UI_ServiceAllTimers();
  UI_DispatchMessages(4096);
  UI_DispatchDeferredMessages();
  UI_DispatchDrawMessages(4096);
  for (const TracedMessage& m : Trace()) EXPECT_EQ(m.window, root()) << m.message;
  EXPECT_EQ(gUIMessageQueue->GetNumQd(), 0);
  EXPECT_EQ(gUIDrawQueue->GetNumQd(), 0);
}

TEST_F(WindowTree, DrawingWalks) {
  InterfaceWindow* a = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceWindow* a1 = Make(a, 2, 0, 0, 10, 10);
  InterfaceWindow* hidden = Make(a, 3, 0, 0, 10, 10, 0);
  Make(hidden, 4, 0, 0, 10, 10);
  InterfaceWindow* b = Make(nullptr, 5, 0, 0, 10, 10);
  Settle();
  // A parent is drawn before its children, and siblings in list order; a hidden window drops out
  // with its whole subtree.
  root()->DrawMe();
  std::vector<InterfaceWindow*> order;
  for (auto& m : TraceOf(3)) order.push_back(m.window);
  EXPECT_EQ(order, (std::vector<InterfaceWindow*>{a, a1, b}));
  Trace().clear();
  // The same windows in exactly the opposite order, so children come before their parent.
  root()->DrawReverseOrder();
  order.clear();
  for (auto& m : TraceOf(3)) order.push_back(m.window);
  EXPECT_EQ(order, (std::vector<InterfaceWindow*>{b, a1, a}));
}

}  // namespace
