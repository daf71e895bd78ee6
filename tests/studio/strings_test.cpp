/*
 * Checks the string classes at 8 and 16 bits: a growing string with its own buffer, a fixed string
 * on a caller's buffer, and the views that Left, Mid and Right return. Views point into the text
 * they were taken from and carry only a count, so much of the testing concerns strings assigned or
 * appended from their own buffer. The rest fixes growth steps, comparisons, searches, cutting and
 * the small character routines.
 */
#include "studio/XnDynamicStringTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Str = XnDynamicStringTemplate<char>;
using WStr = XnDynamicStringTemplate<char16_t>;
using View = XnStringBase<char>;
// Searches return this for no match; as a start position for a reverse search it means the end of
// the text.
constexpr uint32_t kNotFound = 0xFFFFFFFF;

// Copies by count, because a view such as Left(2) need not end in a terminator.
std::string Text(const View& s) { return std::string(s.m_text, s.m_length); }

TEST(StudioString, CapacityGrowsInStepsOfEightWithOneSpare) {
  Str empty;
  EXPECT_EQ(empty.m_length, 0u);
  EXPECT_EQ(empty.m_capacity, 8u);
  EXPECT_EQ(empty.m_text[0], 0);
  Str null(static_cast<const char*>(nullptr));
  EXPECT_EQ(null.m_capacity, 8u);
  EXPECT_EQ(null.m_text[0], 0);

  struct Case {
    uint32_t length, capacity;
  };
  // A string built from text gets (length / 8 + 1) * 8 characters: 7 gives 8, but 8 already gives
  // 16. ResizeTo is tighter and keeps capacity 8 for length 8, because the buffer has one
  // character beyond its capacity.
  for (const Case c : {Case{0, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}}) {
    Str s(std::string(c.length, 'x').c_str());
    EXPECT_EQ(s.m_capacity, c.capacity) << "length " << c.length;
    EXPECT_EQ(s.m_growBy, 8u);
  }

  Str s;
  s.ResizeTo(8);
  EXPECT_EQ(s.m_capacity, 8u) << "8 characters fit the 9-character buffer";
  s.ResizeTo(9);
  EXPECT_EQ(s.m_capacity, 16u);
  s.ResizeTo(2);
  EXPECT_EQ(s.m_capacity, 16u) << "shortening never shrinks";
  EXPECT_EQ(s.m_text[2], 0);

  Str grown;
  uint32_t reallocations = 0;
  for (int i = 0; i < 40; ++i) {
    const char* before = grown.m_text;
    grown += static_cast<char>('a' + i % 26);
    // A changed pointer means a new buffer. The capacity goes 8, 16, 24, 32, 40, which makes four
    // changes for 40 characters.
    reallocations += grown.m_text != before;
    EXPECT_GE(grown.m_capacity, grown.m_length);
    EXPECT_EQ(grown.m_capacity % 8, 0u);
  }
  EXPECT_EQ(reallocations, 4u) << "at lengths 9, 17, 25 and 33";
  EXPECT_EQ(Text(grown), "abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
}

TEST(StudioString, LockAndReleaseBuffer) {
  Str s("abc");
  char* p = s.LockBuffer(20);
  // Locking keeps the old text but sets the length to 20 at once, so the content between the two
  // is up to the caller.
  EXPECT_EQ(std::string(p, 3), "abc");
  EXPECT_EQ(p[20], 0);
  EXPECT_EQ(s.m_length, 20u);

  Str t;
  p = t.LockBuffer(10);
  p[0] = 'h', p[1] = 'i', p[2] = 0;
  // A count beyond the text makes the string measure itself up to the first NUL, here 2. The count
  // 3 further down is taken as given, and a terminator is written there, cutting off the 'z'.
  t.ReleaseBuffer(0x7FFFFFFF);
  EXPECT_EQ(t.m_length, 2u);
  EXPECT_EQ(t, "hi");

  t.LockBuffer(5)[4] = 'z';
  t.ReleaseBuffer(3);
  EXPECT_EQ(t.m_length, 3u);
  EXPECT_EQ(t.m_text[3], 0);
}

TEST(StudioString, AssigningAndAppendingItsOwnText) {
  Str s("abcdef");
  // The view lies inside the buffer being assigned, so source and target overlap and the text has
  // to move down within it.
  s = s.Mid(2);
  EXPECT_EQ(Text(s), "cdef");
  s = s.Left(2);
  EXPECT_EQ(Text(s), "cd");
  s = s;
  EXPECT_EQ(Text(s), "cd");

  Str t("abcdef");
  t += t;  // grows past the capacity while reading itself
  EXPECT_EQ(Text(t), "abcdefabcdef");
  // The source is the string's own tail. Going from 12 to 18 characters exceeds capacity 16, so
  // the old buffer must stay readable until the tail is copied.
  t += t.m_text + 6;
  EXPECT_EQ(Text(t), "abcdefabcdefabcdef");
  t += t.Right(3);
  EXPECT_EQ(Text(t), "abcdefabcdefabcdefdef");
  t = t.m_text + 15;
  EXPECT_EQ(Text(t), "defdef");
  t = t.Mid(1, 100);  // a view as long as the rest
  EXPECT_EQ(Text(t), "efdef");
  for (int i = 0; i < 6; ++i) t += t;
  // Each of the six rounds doubles the 5 characters, giving 5 * 64 = 320.
  EXPECT_EQ(t.m_length, 5u * 64);
  EXPECT_EQ(Text(t.Right(5)), "efdef");

  XnStringBase<char>& base = t;
  base.ResizeTo(3);  // virtual: the dynamic string's own rule
  EXPECT_EQ(Text(t), "efd");
}

TEST(StudioString, NulCharacterAndViews) {
  Str s("abc");
  // Assigning a NUL character empties the string, while constructing from one gives a string of
  // length 1.
  s = '\0';
  EXPECT_EQ(s.m_length, 0u);
  Str nul('\0');
  EXPECT_EQ(nul.m_length, 1u);
  EXPECT_EQ(nul.m_text[0], 0);

  const Str abc("abc");
  EXPECT_EQ(Text(abc.Right(10)), "abc");
  const View end = abc.Mid(5, 2);
  EXPECT_EQ(end.m_length, 0u);
  // A start past the end is pulled back to the end, so the view points at the terminator and has
  // length 0.
  EXPECT_EQ(end.m_text, abc.m_text + 3);
  EXPECT_EQ(end.m_capacity, 0u);
  EXPECT_EQ(Text(abc.Mid(1, 100)), "bc");
  EXPECT_EQ(Text(abc.Left(2)), "ab");
  EXPECT_EQ(Text(abc.Mid(1)), "bc");

  const Str copy(abc.Left(2));  // the counted copy of an unterminated view
  EXPECT_EQ(copy.m_length, 2u);
  EXPECT_EQ(copy.m_text[2], 0);
  EXPECT_EQ(copy, "ab");
}

TEST(StudioString, Comparisons) {
  const Str abc("abc"), abcd("abcd"), empty, a("a"), ab("ab");
  EXPECT_TRUE(abc < abcd);
  EXPECT_FALSE(abcd < abc);
  EXPECT_TRUE(abcd > abc);
  EXPECT_FALSE(abc > abc);
  EXPECT_TRUE(abc == Str("abc"));
  EXPECT_TRUE(abc != abcd);
  EXPECT_TRUE(abc < "abd");
  EXPECT_TRUE(abc < "abcd");
  EXPECT_TRUE(abcd > "abc");
  EXPECT_FALSE(abc > "abc");
  EXPECT_TRUE(abc == "abc");
  EXPECT_TRUE(abc != "ab");

  const char* null = nullptr;
  // Null equals the empty string, yet every string, even an empty one, is also greater than null,
  // and none is less. These operators therefore give no consistent order for null.
  EXPECT_TRUE(empty == null);
  EXPECT_FALSE(abc == null);
  EXPECT_TRUE(abc != null);
  EXPECT_FALSE(empty != null);
  EXPECT_FALSE(empty < null);
  EXPECT_FALSE(abc < null);
  EXPECT_TRUE(empty > null);
  EXPECT_TRUE(abc > null);

  // Against a single character the rest of the text counts, so "ab" is greater than 'a' and not
  // equal to it.
  EXPECT_TRUE(ab > 'a');
  EXPECT_FALSE(a > 'a');
  EXPECT_TRUE(a == 'a');
  EXPECT_TRUE(empty == '\0');
  EXPECT_FALSE(ab == 'a');
  EXPECT_TRUE(ab != 'a');
  EXPECT_TRUE(a < 'b');
  // As a signed character E9 is -23, below 'a' at 97; as an unsigned byte it is 233, above it.
  const Str high("\xE9");
  EXPECT_TRUE(high < 'a') << "8-bit characters compare as signed values";
  EXPECT_TRUE(high > "a") << "texts compare as unsigned bytes";

  const WStr wide(u"\x00E9");
  EXPECT_TRUE(wide > u'a') << "16-bit units compare unsigned";
  EXPECT_TRUE(wide > u"a");
  EXPECT_TRUE(WStr(u"abc") == u"abc");
  EXPECT_TRUE(WStr(u"ab") < WStr(u"abc"));
}

TEST(StudioString, Searches) {
  const Str abc("abc");
  // The two directions differ here: the reverse search misses a pattern that spans the whole
  // string, while Find reports it at 0.
  EXPECT_EQ(abc.FindReverse("abc"), kNotFound) << "a pattern as long as the string";
  EXPECT_EQ(abc.Find("abc"), 0u);
  EXPECT_EQ(abc.FindReverse("", kNotFound), 3u);
  // A start past the end finds nothing going forward, but a reverse search simply begins at the
  // last character.
  EXPECT_EQ(abc.Find('c', 10), kNotFound);
  EXPECT_EQ(abc.FindReverse('a', 100), 0u);
  EXPECT_EQ(abc.Find('\0'), kNotFound);
  EXPECT_EQ(abc.Find(""), 0u);
  EXPECT_EQ(abc.Find("", 2), 2u);
  EXPECT_EQ(abc.Find(static_cast<const char*>(nullptr)), kNotFound);

  const Str s("abcabcx");
  EXPECT_EQ(s.Find('c'), 2u);
  EXPECT_EQ(s.Find('c', 3), 5u);
  EXPECT_EQ(s.FindReverse('c'), 5u);
  EXPECT_EQ(s.FindReverse('c', 4), 2u);
  EXPECT_EQ(s.Find("bc", 2), 4u);
  EXPECT_EQ(s.FindReverse("bc"), 4u);
  // "bc" stands at 1 and 4. The start given to a reverse search limits where a match may begin, so
  // from 3 the answer is 1.
  EXPECT_EQ(s.FindReverse("bc", 3), 1u);
  EXPECT_EQ(s.FindReverse("zz"), kNotFound);
  EXPECT_EQ(s.FindOneOf("xc"), 2u);
  EXPECT_EQ(s.FindOneOf("xc", 6), 6u);
  EXPECT_EQ(s.FindOneOf("xc", 7), kNotFound);
  EXPECT_EQ(s.FindOneOf(""), kNotFound);
  EXPECT_EQ(s.FindReverseOneOf("ab"), 4u);
  EXPECT_EQ(s.FindReverseOneOf("ab", 2), 1u);
  EXPECT_EQ(Str().FindReverseOneOf("ab"), kNotFound);
  EXPECT_EQ(Str().FindReverse('a'), kNotFound);

  const WStr w(u"h\x20AC" u"llo");
  EXPECT_EQ(w.Find(u'\x20AC'), 1u);
  EXPECT_EQ(w.Find(u"llo"), 2u);
  EXPECT_EQ(w.FindReverse(u'l'), 3u);
}

TEST(StudioString, FixedStringCutsAndFlags) {
  char buffer[4];
  // With 1 as the last argument the string starts empty, whatever the buffer holds. One of the 4
  // characters is kept for the terminator, so 3 can be used.
  XnStaticStringTemplate<char> s(buffer, 4, 1);
  EXPECT_EQ(s.m_length, 0u);
  s = "abcdef";
  EXPECT_EQ(std::string(buffer), "abc");
  EXPECT_EQ(s.m_truncated, 1u);
  s += 'x';
  EXPECT_EQ(std::string(buffer), "abc");
  EXPECT_EQ(s.m_truncated, 1u);
  // The flag describes the latest change only: a text that fits clears it again.
  s = "ab";
  EXPECT_EQ(std::string(buffer), "ab");
  EXPECT_EQ(s.m_truncated, 0u);
  s += "cdef";
  EXPECT_EQ(std::string(buffer), "abc");
  EXPECT_EQ(s.m_length, 3u);
  EXPECT_EQ(s.m_truncated, 1u);
  // The view points into a temporary string, which lives until the end of this statement, long
  // enough for the copy.
  s = Str("xy").Left(1);
  EXPECT_EQ(std::string(buffer), "x");
  s += Str("yzw");
  EXPECT_EQ(std::string(buffer), "xyz");
  s = s.Mid(1);  // its own text
  EXPECT_EQ(std::string(buffer), "yz");
  s = '\0';
  EXPECT_EQ(s.m_length, 0u);

  char hello[8] = "hello";
  // With 0 as the last argument the text already in the buffer is taken over. Size 4 leaves room
  // for "hel", so the terminator overwrites the second l.
  XnStaticStringTemplate<char> taken(hello, 4, 0);
  EXPECT_EQ(std::string(hello), "hel");
  EXPECT_EQ(taken.m_length, 3u);
  EXPECT_EQ(taken.m_truncated, 1u);

  char one[1];
  XnStaticStringTemplate<char> tiny(one, 1, 1);
  tiny = 'a';
  EXPECT_EQ(one[0], 0) << "no room for a character: nothing stored";
  EXPECT_EQ(tiny.m_truncated, 1u);

  char16_t units[3];
  XnStaticStringTemplate<char16_t> w(units, 3, 1);
  w = u"\x20AC" u"ab";
  EXPECT_EQ(w.m_length, 2u);
  // The euro sign takes a single 16-bit unit, so it and the 'a' fill the two usable places and the
  // 'b' is dropped.
  EXPECT_EQ(units[0], u'\x20AC');
  EXPECT_EQ(units[2], 0);
  EXPECT_EQ(w.m_truncated, 1u);
}

TEST(StudioString, CharacterRoutines) {
  // A digit gives 16 and not 1, so results should be compared with zero.
  EXPECT_EQ(XnStringBase<char>::SBCisdigit('7'), 16);
  EXPECT_EQ(XnStringBase<char>::SBCisdigit('a'), 0);
  EXPECT_EQ(XnStringBase<char16_t>::SBCisdigit(u'7'), 16);
  EXPECT_EQ(XnStringBase<char16_t>::SBCstrtoint(u"  -42x"), -42);
  EXPECT_EQ(XnStringBase<char16_t>::SBCstrtoint(u"x"), 0);
  // 4294967297 is 2^32 + 1, which leaves 1. Leading blanks, a tab and a sign are accepted, and
  // reading stops at the first character that is not a digit.
  EXPECT_EQ(XnStringBase<char16_t>::SBCstrtoint(u"\t+4294967297"), 1) << "wraps modulo 2^32";
  EXPECT_EQ(XnStringBase<char>::SBCstrtoint("  -42x"), -42);
  // Units compare as unsigned; read as signed, FFFF would be -1 and sort before 'a'.
  EXPECT_LT(XnStringBase<char16_t>::SBCstrcmp(u"a", u"\xFFFF"), 0);
  EXPECT_EQ(XnStringBase<char16_t>::SBCstrcmp(u"ab", u"ab"), 0);

  char d[6] = "zzzzz";
  XnStringBase<char>::SBCstrncpy(d, "ab", 4);
  // With n = 4 the copy writes 'a', 'b' and two NULs, and leaves the fifth character 'z'
  // untouched.
  EXPECT_EQ(std::string(d, 5), std::string("ab\0\0z", 5)) << "padded with NUL up to n";
}

}  // namespace
