// Not a test of the project: a program whose second test passes only after its first, which the
// CTest test check_isolated_runs runs to show that a unit-test program's runs alone
// (KVL_TEST_ISOLATED=1, support/test_main.cpp) catch such a test.
#include <gtest/gtest.h>

namespace {

int gLeftBehind = 0;

TEST(IsolationProbe, LeavesAValueBehind) {
  gLeftBehind = 1;
}

TEST(IsolationProbe, PassesOnlyAfterTheOther) {
  EXPECT_EQ(gLeftBehind, 1);
}

}  // namespace
