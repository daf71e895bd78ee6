/*
 * Exercises three small helpers at their edge values: conversion between the game code page and
 * UTF-16, a bounded byte copy, and a lock object that leaves its critical section. The conversions
 * run under the code page chosen first. Growing strings take whatever length results, while plain
 * arrays must hold the text and its terminator.
 */
#include "studio/QdString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/code_pages.h"
#include "host/tessel_system.h"

namespace {

TEST(StudioText, ConvertBetweenCodePageAndUtf16) {
  kvl::SetGameCodePage(0);
  XnDynamicStringTemplate<char16_t> wide(u"old");
  EXPECT_EQ(wml::Strings::Convert(wide, ""), 0);
  EXPECT_EQ(wide.m_length, 0u);
  EXPECT_EQ(wml::Strings::Convert(wide, "abc\xE9"), 0);
  EXPECT_EQ(wide.m_length, 4u);
  EXPECT_EQ(std::u16string(wide.m_text), u"abc\x00E9");

  XnDynamicStringTemplate<char> narrow;
  EXPECT_EQ(wml::Strings::Convert(narrow, u"xyz"), 0);
  EXPECT_EQ(narrow.m_length, 3u);
  EXPECT_EQ(std::string(narrow.m_text), "xyz");

  // Three letters need four units with the terminator, so 2 answers -1 and 4 answers 0.
  char16_t small[2];
  EXPECT_EQ(wml::Strings::Convert(small, 2, "abc"), -1);
  char16_t room[4];
  EXPECT_EQ(wml::Strings::Convert(room, 4, "abc"), 0);
  EXPECT_EQ(std::u16string(room), u"abc");
  char bytes[3];
  EXPECT_EQ(wml::Strings::Convert(bytes, 3, u"abc"), -1);
  char fits[4];
  EXPECT_EQ(wml::Strings::Convert(fits, 4, u"abc"), 0);
  EXPECT_EQ(std::string(fits), "abc");
}

TEST(StudioText, BoundedCopyAtTheEdge) {
  // A limit of 32 keeps 31 characters. The result is 1 up to length 30, but 31 answers 0 just like
  // the cut 40, so 0 does not prove a loss.
  const struct {
    size_t length;
    int result;
    size_t kept;
  } cases[] = {{30, 1, 30}, {31, 0, 31}, {40, 0, 31}, {0, 1, 0}};
  for (const auto& c : cases) {
    char dst[40];
    const std::string src(c.length, 'q');
    EXPECT_EQ(QdString_strnzcpy(dst, src.c_str(), 32), c.result) << c.length;
    EXPECT_EQ(std::string(dst), src.substr(0, c.kept));
  }
  char one[1] = {'x'};
  EXPECT_EQ(QdString_strnzcpy(one, "abc", 1), 0);
  EXPECT_EQ(one[0], 0);
}

TEST(StudioText, CritLockLeavesItsSection) {
  NS_Tessel::CRITICAL_SECTION section = nullptr;
  NS_Tessel::InitializeCriticalSection(&section);
  NS_Tessel::EnterCriticalSection(&section);
  CritLock* lock = new CritLock{&section};
  EXPECT_EQ(CritLock_DtorBody(lock, 0), lock);
  EXPECT_EQ(lock->m_section, nullptr);
  EXPECT_EQ(CritLock_DtorBody(nullptr, 1), nullptr);
  CritLock_DtorBody(lock, 1);
  // Left once: another thread can take the section now.
  bool entered = false;
  // A second thread is needed because the owner may enter its own section again. Were it still
  // held, join would wait for ever.
  std::thread([&] {
    NS_Tessel::EnterCriticalSection(&section);
    entered = true;
    NS_Tessel::LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(entered);
  NS_Tessel::DeleteCriticalSection(&section);
}

}  // namespace
