/*
 * Checks that a cursor table refuses slots it cannot give, and that help text hides only while
 * something is showing, counted through an overridden hide method.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interface/InterfaceCursor.h"

namespace kvl::test {
namespace {

TEST(CursorTables, RefuseTakenSlotsAndReadNothingPastTheEnd) {
  CursorTable table;
  ASSERT_EQ(table.Allocate(3), 1);
  // The accepted cursor comes from new and is not deleted here; second lives on the stack, so each
  // attempt to store it has to fail.
  auto* first = new InterfaceCursor;
  InterfaceCursor second;
  EXPECT_EQ(table.SetEntry(1, first), 1);
  EXPECT_EQ(table.SetEntry(1, &second), 0);
  EXPECT_EQ(table.SetEntry(3, &second), 0);
  EXPECT_EQ(table.SetEntry(0, nullptr), 0);
  EXPECT_EQ(table.GetEntry(1), first);
  EXPECT_EQ(table.GetEntry(0), nullptr);
  EXPECT_EQ(table.GetEntry(3), nullptr);
  table.DeAllocate();
  EXPECT_EQ(table.mCount, 0);
  EXPECT_EQ(table.GetEntry(1), nullptr);
}

class CountingHelp : public InterfaceHelpText {
 public:
  void HideHelpText() override {
    ++hides;
    InterfaceHelpText::HideHelpText();
  }
  int hides = 0;
};

TEST(HelpTextBase, HidesOnlyWhatItShows) {
  CountingHelp help;
  EXPECT_EQ(help.mEnabled, 1);
  help.Disable();
  EXPECT_EQ(help.hides, 0);
  help.Enable();
  help.ShowHelpText();
  help.Disable();
  EXPECT_EQ(help.hides, 1);
  EXPECT_EQ(help.mShown, 0);

  // Before Init has run, leaving a window forgets it without hiding anything.
  help.Enable();
  // Only an address to compare with: no window object stands behind it, so nothing may be read
  // through it.
  InterfaceWindow* window = reinterpret_cast<InterfaceWindow*>(&help);
  help.OnMouseMovedIn(window, 5, 6);
  EXPECT_EQ(help.mCurrentWindow, window);
  EXPECT_EQ(help.mX, 5);
  help.OnMouseMovedOut();
  EXPECT_EQ(help.mCurrentWindow, nullptr);
  EXPECT_EQ(help.hides, 1);
  // Once initialised, losing the current window does hide the text: hides goes from 1 to 2.
  help.mInitialised = 1;
  help.OnMouseMovedIn(window);
  help.OnHideOrDelete(window);
  EXPECT_EQ(help.hides, 2);
}

}  // namespace
}  // namespace kvl::test
