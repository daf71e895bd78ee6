// Process-wide state (the arena, the fixed clock, the divide handler) is set once per process:
// tests that need it untouched run their body again in a fresh copy of the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/child_process.h"

namespace kvl::test {

// True in the parent, which has run the current test in a child and checked that it passed.
inline bool RanInFreshProcess(std::map<std::string, std::string> env = {}) {
  if (getenv("KVL_FRESH_CHILD")) return false;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  env["KVL_FRESH_CHILD"] = "1";
  const ChildResult r = RunChild("/proc/self/exe", {"test", filter}, env);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  return true;
}

// The child's standard error, for tests that check what the child logged.
inline ChildResult RunFreshChild(const std::string& filter, std::map<std::string, std::string> env = {}) {
  env["KVL_FRESH_CHILD"] = "1";
  return RunChild("/proc/self/exe", {"test", "--gtest_filter=" + filter}, env);
}

}  // namespace kvl::test
