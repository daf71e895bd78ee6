#include "assets/containers/macroman.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <map>
#include <string>

namespace kvl::assets {
namespace {

std::string Convert(const std::string& bytes, bool fileName) {
  return MacRomanToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fileName);
}

// The code point of one UTF-8 sequence of two or three bytes.
uint32_t Decode(const std::string& s) {
  const auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[i])); };
  if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (s.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return 0xFFFFFFFF;
}

TEST(MacRoman, AsciiStaysApartFromTheSlashOfFileNames) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(char(b));
  EXPECT_EQ(Convert(ascii, false), ascii);
  std::string named = ascii;
  named['/'] = ':';
  EXPECT_EQ(Convert(ascii, true), named);
  EXPECT_EQ(Convert("a/b", true), "a:b");
  EXPECT_EQ(Convert("a/b", false), "a/b");
}

TEST(MacRoman, HighBytes) {
  EXPECT_EQ(Convert("\xA5", false), "\xE2\x80\xA2");
  EXPECT_EQ(Convert("\x80", false), "\xC3\x84");
  EXPECT_EQ(Convert("\xDB", true), "\xE2\x82\xAC");
  EXPECT_EQ(Convert("", false), "");
  // Exactly the given count: a NUL is converted, not an end.
  EXPECT_EQ(Convert(std::string("a\0\x80", 3), false), std::string("a\0\xC3\x84", 4));
}

// glibc's MACINTOSH table is the older revision: its 0xC6 is GREEK CAPITAL LETTER DELTA and its
// 0xF0 another private-use point. Everything else must agree with it.
TEST(MacRoman, HighHalfMatchesIconvApartFromTheNewerRevision) {
  const std::map<int, uint32_t> newer = {{0xC6, 0x2206}, {0xF0, 0xF8FF}, {0xDB, 0x20AC}, {0xBD, 0x03A9}};
  iconv_t cd = iconv_open("UTF-32BE", "MACINTOSH");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc's MACINTOSH converter is missing";
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = char(b);
    unsigned char out[4] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1)) << b;
    const uint32_t theirs = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
    const uint32_t ours = Decode(Convert(std::string(1, char(b)), false));
    EXPECT_GE(ours, 0xA0u) << b;
    EXPECT_LE(ours, 0xFB02u) << b;
    const auto it = newer.find(b);
    if (it != newer.end()) {
      EXPECT_EQ(ours, it->second) << std::hex << b;
    } else {
      EXPECT_EQ(ours, theirs) << std::hex << b;
    }
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace kvl::assets
