/*
 * Checks the UTF-16 to UTF-8 conversion and the message boxes, which ask nobody: each writes its
 * caption, text and flags as one line to stderr and answers 1, the OK result.
 */
#include "host/dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, UnitsSurrogatesAndNull) {
  struct Row {
    std::u16string text;
    std::string expected;
  };
  const Row rows[] = {
      {u"abc", "abc"},
      {u"\u00C9", "\xC3\x89"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"x\xD83D", "x\xEF\xBF\xBD"},           // high surrogate before the end
      {u"\xD83Dy", "\xEF\xBF\xBDy"},           // high surrogate before an ordinary unit
      {u"\xDE00\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // lone low, then a pair
  };
  for (const Row& r : rows) EXPECT_EQ(kvl::Utf8(r.text.c_str()), r.expected);
  EXPECT_EQ(kvl::Utf8(nullptr), "(null)");
}

TEST(MessageBox, BecomesOneLogLineAnsweredWithOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(NS_Tessel::MessageBoxA(nullptr, "x", nullptr, 0x30), 1);
  EXPECT_EQ(NS_Tessel::MessageBoxW(nullptr, u"Sure?", u"\u00C9dit", 0x4), 1);  // yes/no still answers OK
  EXPECT_EQ(NS_Tessel::MessageBoxA(nullptr, nullptr, "c", 0), 1);
  // Null captions and texts print as "(null)", and both variants share one line format.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform: message box \"(null)\": x (flags 0x30)\n"
            "platform: message box \"\xC3\x89" "dit\": Sure? (flags 0x4)\n"
            "platform: message box \"c\": (null) (flags 0x0)\n");
}

}  // namespace
