// Static text buffers: cut-off text, the terminator, whole two-byte characters and the code-page
// conversions both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/StaticUnicodeBuffer.h"
#include "studio/XnIUnicodeToMB.h"

namespace {

// 'A' to 'Z' one byte each, U+4E00 the two-byte character 0x81 0x01.
void Converter(XnIUnicodeToMB& converter) {
  std::vector<uint16_t> words = {0x41, 0, 0x5A, 0};  // first, below, last, above
  for (uint16_t c = 0x41; c <= 0x5A; ++c) words.push_back(c);
  words[3] = static_cast<uint16_t>(words.size() * 2);  // characters above 'Z' go on to the next node
  words.insert(words.end(), {0x4E00, 0, 0x4E00, 0, 0x0181});
  converter.m_nodes.assign(words.size() * 2, 0);
  std::memcpy(converter.m_nodes.data(), words.data(), words.size() * 2);
}

std::string Narrow(const char* text, uint32_t capacity, bool* full = nullptr) {
  char out[16];
  std::memset(out, 'x', sizeof out);
  CStaticMBBuffer buffer(out, out + capacity, nullptr);
  buffer.AppendMB(text, kStaticBufferToZero);
  buffer.Close();
  if (full) *full = buffer.m_full;
  EXPECT_EQ(out[capacity], 'x');  // never past the end
  return out;
}

TEST(StaticBuffer, CodePageTextIsCutAndTerminated) {
  bool full = false;
  EXPECT_EQ(Narrow("abcdef", 4, &full), "abc");
  EXPECT_TRUE(full);
  EXPECT_EQ(Narrow("abc", 4, &full), "abc");
  EXPECT_FALSE(full);
  EXPECT_EQ(Narrow("abcd", 4, &full), "abc");  // exactly full: the last byte gives way
  EXPECT_TRUE(full);

  char out[8] = "zzzzzzz";
  CStaticMBBuffer counted(out, out + 8, nullptr);
  counted.AppendMB("abcdef", 2);
  counted.AppendMB(static_cast<uint16_t>('!'));
  counted.AppendUnicode(u"no converter", kStaticBufferToZero);  // nothing
  counted.Close();
  EXPECT_STREQ(out, "ab!");
  counted.Close();  // a second close does nothing
  EXPECT_STREQ(out, "ab!");

  char none[1] = {'x'};
  CStaticMBBuffer empty(none, none, nullptr);  // no room even for the terminator
  empty.AppendMB("a", 1);
  empty.Close();
  EXPECT_EQ(none[0], 'x');
}

TEST(StaticBuffer, TwoByteCharactersNeverLeaveAHalf) {
  XnIUnicodeToMB converter;
  Converter(converter);
  ASSERT_EQ(converter.LocateValue(u'\x4E00'), 0x0181u);
  const struct {
    const char16_t* text;
    const char* stored;
  } cases[] = {
      {u"AAA\x4E00", "AAA"},  // the second byte does not fit
      {u"AA\x4E00", "AA"},    // the character fills the buffer: the terminator takes it whole
      {u"A\x4E00", "A\x81\x01"},
      {u"A\x00E9"
       u"B",
       "A"},  // no code-page value: a zero byte ends the text
  };
  for (const auto& c : cases) {
    char out[5] = "yyyy";
    {
      CStaticMBBuffer buffer(out, out + 4, &converter);
      EXPECT_EQ(converter.m_refCount, 2);
      buffer.AppendUnicode(c.text, kStaticBufferToZero);
    }  // closed by its destructor
    EXPECT_STREQ(out, c.stored) << c.stored;
    EXPECT_EQ(converter.m_refCount, 1);
  }
}

TEST(StaticBuffer, UnicodeFromTheCodePage) {
  XnIMBToUnicode converter;
  converter.m_singleByteCount = 128;
  converter.m_tableLength = 400;
  converter.m_table.assign(400, 0);
  for (int i = 0; i < 128; ++i) converter.m_table[i] = static_cast<char16_t>(i + 1);
  converter.m_table[384] = u'\x4E00';
  char16_t out[8];
  CStaticUnicodeBuffer buffer(out, out + 8, &converter);
  buffer.AppendMB("A\x82\x02", kStaticBufferToZero);  // 0x82 0x02 is index 384
  buffer.AppendMB(static_cast<uint16_t>(0x0282));     // the same packed: first byte low
  buffer.AppendMB(static_cast<uint16_t>('B'));        // a one-byte value is its character
  buffer.AppendMB("C\x82", 2);                        // a character cut by the length gives nothing
  buffer.AppendMB("\xF0\x01", kStaticBufferToZero);   // index beyond the table: 0
  buffer.Close();
  EXPECT_EQ(std::u16string(out),
            u"A\x4E00\x4E00"
            u"BC");
  EXPECT_EQ(converter.m_refCount, 1);

  char16_t small[3];
  CStaticUnicodeBuffer cut(small, small + 3, nullptr);
  cut.AppendUnicode(u"abcd", kStaticBufferToZero);
  cut.AppendUnicode(u'e');
  cut.AppendMB("xyz", kStaticBufferToZero);  // no converter: nothing
  cut.Close();
  EXPECT_TRUE(cut.m_full);
  EXPECT_EQ(std::u16string(small), u"ab");
}

}  // namespace
