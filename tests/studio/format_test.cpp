/*
 * Exercises a printf-style formatter at both character widths, first directly and then through the
 * Format members of the dynamic and fixed strings. F8 and F16 turn a variadic call into a va_list,
 * run the formatter on a prefilled local buffer and return its result together with the stored
 * text, so a cut can be judged by both. S does the same for a dynamic string, whose length has no
 * such limit. The last test passes one argument list to two formatting members in a row.
 */
#include "studio/macVsnprintf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "studio/XnDynamicStringTemplate.h"

namespace {

struct Result8 {
  int ret;
  std::string text;
};
struct Result16 {
  int ret;
  std::u16string text;
};

// The size must stay at or below 512, the length of the local buffer. With size 0 the formatter
// gets a null destination and the text comes back empty without the buffer being read.
Result8 F8(unsigned size, const char* fmt, ...) {
  char buffer[512];
  // After the fill the buffer holds no zero, so the text ends only where the formatter itself put
  // a terminator.
  std::fill(buffer, buffer + sizeof buffer, '#');
  va_list args;
  va_start(args, fmt);
  const int ret = macVsnprintf<char>(size ? buffer : nullptr, size, fmt, args);
  va_end(args);
  return {ret, size ? std::string(buffer) : std::string()};
}

Result16 F16(unsigned size, const char16_t* fmt, ...) {
  char16_t buffer[512];
  std::fill(buffer, buffer + 512, u'#');
  va_list args;
  va_start(args, fmt);
  const int ret = macVsnprintf<char16_t>(size ? buffer : nullptr, size, fmt, args);
  va_end(args);
  return {ret, size ? std::u16string(buffer) : std::u16string()};
}

std::string S(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  XnDynamicStringTemplate<char> s;
  s.FormatV(fmt, args);
  va_end(args);
  // The terminator must sit right after the counted characters; the result is then built by count,
  // so a wrong length shows up too.
  EXPECT_EQ(s.m_text[s.m_length], 0);
  return std::string(s.m_text, s.m_length);
}

TEST(StudioFormat, CutsAndReturnValues) {
  // The two widths report a cut differently. For "abcdef" in 4 characters the 8-bit form returns
  // the full length, 6, while the 16-bit form returns -1; both store three characters and a
  // terminator.
  EXPECT_EQ(F8(4, "abcdef").ret, 6);
  EXPECT_EQ(F8(4, "abcdef").text, "abc");
  EXPECT_EQ(F16(4, u"abcdef").ret, -1);
  EXPECT_EQ(F16(4, u"abcdef").text, u"abc");
  EXPECT_EQ(F8(7, "abcdef").ret, 6);
  EXPECT_EQ(F16(7, u"abcdef").ret, 6);
  EXPECT_EQ(F16(6, u"abcdef").ret, -1) << "no room for the terminator is a cut";

  // Size 0 stores nothing at all (the destination here is null).
  EXPECT_EQ(F8(0, "abc").ret, 3);
  EXPECT_EQ(F16(0, u"abc").ret, -1);
  // At size 0 even an empty text is a cut for the 16-bit form, since its terminator has no place;
  // size 1 is enough and gives 0.
  EXPECT_EQ(F16(0, u"").ret, -1);
  EXPECT_EQ(F8(1, "").ret, 0);
  EXPECT_EQ(F16(1, u"").ret, 0);
  EXPECT_EQ(F8(3, "%d", 12345).text, "12") << "a number is cut like text";
  EXPECT_EQ(F8(3, "%d", 12345).ret, 5);
}

TEST(StudioFormat, ConversionTable) {
  // The low 32 bits are 5, so "%ld" printing "5" shows that l means a 32-bit integer here,
  // whatever the host's long is.
  const int64_t wide = 0x100000005;
  int16_t shortCount = -1;
  int32_t count = -1;
  // The formatting runs while this table is being built, so the loop only compares stored results.
  // Values are narrowed to the size asked for: 65535 as "%hd" is -1, 0x12345 as "%hx" is 2345,
  // 0x141 as "%c" is 0x41 or 'A', and the unit 0x20AC in an 8-bit text keeps its low byte AC. A
  // conversion cut off by the end of the format prints nothing.
  const struct {
    Result8 got;
    const char* want;
  } cases[] = {
      {F8(64, "%5s", "abc"), "  abc"},
      {F8(64, "%-5s|", "abc"), "abc  |"},
      {F8(64, "%05s", "abc"), "  abc"},
      {F8(64, "%.2s", "abc"), "ab"},
      {F8(64, "%s", static_cast<const char*>(nullptr)), "(null)"},
      {F8(64, "%.3s", static_cast<const char*>(nullptr)), "(nu"},
      {F8(64, "%*d", -5, 42), "42   "},
      {F8(64, "%*.*d|", 6, 3, 7), "   007|"},
      {F8(64, "%ld", wide), "5"},
      {F8(64, "%lu", 4294967295u), "4294967295"},
      {F8(64, "%hd", 65535), "-1"},
      {F8(64, "%hx", 0x12345), "2345"},
      {F8(64, "%lld", 7), "%ld"},
      {F8(64, "%08.3f|%-6d|%+d", 3.14159, 12, 5), "0003.142|12    |+5"},
      {F8(64, "%#x %o %X", 255, 8, 0xABCu), "0xff 10 ABC"},
      {F8(64, "%ls", u"\x20AC" u"a"), "\xAC" "a"},
      {F8(64, "%S|%hS", u"wide", "narrow"), "wide|narrow"},
      {F8(64, "%c%c", 0x141, 'b'), "Ab"},
      {F8(64, "%3c|%-3c|", 'x', 'y'), "  x|y  |"},
      {F8(64, "%q%%"), "%q%"},
      {F8(64, "ab%ncd%hn", &count, &shortCount), "abcd"},
      {F8(64, "%Lf", 1.5), "1.500000"},
      {F8(64, "%E", 1.0), "1.000000E+00"},
      {F8(64, "tail %"), "tail "},
      {F8(64, "tail %-08.l"), "tail "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.text, c.want);
  // "%n" stores the characters written so far: 2 after "ab", and 4 after "abcd" through the 16-bit
  // "%hn".
  EXPECT_EQ(count, 2);
  EXPECT_EQ(shortCount, 4);
}

TEST(StudioFormat, SixteenBitFormatter) {
  EXPECT_EQ(F16(64, u"%s", "\xE9").text, u"\x00E9") << "bytes widen by value";
  EXPECT_EQ(F16(64, u"%ls|%S", u"\x20AC", u"z").text, u"\x20AC|z");
  EXPECT_EQ(F16(64, u"%c", 0x141).text, u"\x0141");
  // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 2.2.
  EXPECT_EQ(F16(64, u"%5.1f|%-4d|", 2.25, -3).text, u"  2.2|-3  |");
  EXPECT_EQ(F16(64, u"%x", 0xBEEF).ret, 4);
}

TEST(StudioFormat, DynamicStringFormat) {
  XnDynamicStringTemplate<char> s("keep");
  s.Format("%s-%d", "a", 1);
  EXPECT_EQ(std::string(s.m_text), "a-1");
  const uint32_t capacity = s.m_capacity;
  // A null format empties the string but keeps its buffer, so the capacity is unchanged.
  s.Format(nullptr);
  EXPECT_EQ(s.m_length, 0u);
  EXPECT_EQ(s.m_capacity, capacity);

  EXPECT_EQ(S("%E", 1.0), "1.000000E+00");
  EXPECT_EQ(S("%10.2s", "abcdef"), "        ab");
  const std::u16string longWide(300, u'w');
  EXPECT_EQ(S("%S", longWide.c_str()), std::string(300, 'w'));
  EXPECT_EQ(S(""), "");

  // Beyond the quick estimate: long floating results and wide integer precisions.
  const std::string huge = S("%f", 1e300);
  // 1e300 has 301 digits before the point, followed by the point and six decimals.
  EXPECT_EQ(huge.size(), 301u + 7);
  EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
  // One digit, the point, 200 decimals and "e+00" make 1 + 1 + 200 + 4 = 206.
  EXPECT_EQ(S("%.200e", 1.0).size(), 206u);
  EXPECT_EQ(S("%+.40d", 5), "+" + std::string(39, '0') + "5");
  // The space flag adds nothing to an unsigned conversion, so the length is exactly the precision.
  EXPECT_EQ(S("% .64x", 1u).size(), 64u);

  XnDynamicStringTemplate<char16_t> w;
  w.Format(u"%d%ls", 42, u"\x20AC");
  EXPECT_EQ(std::u16string(w.m_text), u"42\x20AC");
  w.Format(u"%f", 1e200);
  EXPECT_EQ(w.m_length, static_cast<uint32_t>(std::snprintf(nullptr, 0, "%f", 1e200)));
  EXPECT_GT(w.m_length, 128u);
}

TEST(StudioFormat, FixedStringFormat) {
  char buffer[8];
  XnStaticStringTemplate<char> s(buffer, 8, 1);
  s.Format("%d", 123456789);
  EXPECT_EQ(std::string(buffer), "1234567");
  EXPECT_EQ(s.m_length, 7u);
  EXPECT_EQ(s.m_truncated, 1u);
  // Seven digits and the terminator fill the 8 characters exactly, which is no cut, so the flag
  // from the call before is cleared.
  s.Format("%d", 1234567);
  EXPECT_EQ(s.m_truncated, 0u);
  s.Format(nullptr);
  EXPECT_EQ(s.m_length, 0u);

  char16_t units[4];
  XnStaticStringTemplate<char16_t> w(units, 4, 1);
  w.Format(u"%s", "abcdef");
  EXPECT_EQ(std::u16string(units), u"abc");
  EXPECT_EQ(w.m_length, 3u);
  EXPECT_EQ(w.m_truncated, 1u);
}

TEST(StudioFormat, VsprintfMembersLeaveTheCallersListAlone) {
  auto twice = [](const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char a[32], b[32];
    XnStringBase<char>::SBCvsnprintf(a, sizeof a, fmt, args);
    // Uses the list a second time without restarting it. That works only if the call above read
    // from a copy, because a va_list that has been read through cannot be used again.
    XnStringBase<char>::SBCvsprintf(b, fmt, args);
    va_end(args);
    return std::string(a) + "/" + b;
  };
  EXPECT_EQ(twice("%d %s", 7, "x"), "7 x/7 x");
}

}  // namespace
