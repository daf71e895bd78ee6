/*
 * Checks runtime functions that work on arena memory and 16-bit text: allocation, logged throws,
 * random numbers, assertions, wide text, formatting, word list streams and time. In the stream
 * tests, Write puts bytes into a temporary folder that stands in the configuration, and a stream
 * is then constructed, opened and read. The reader learns the outcome from the stream's count and
 * state bits, since a read returns short instead of throwing. Opening has to precede reading, and
 * a buffer that is already open refuses a second open.
 */
#include "host/msl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/config.h"
#include "host/arena.h"
#include "host/msl_ifstream.h"
#include "tests/host/fresh_process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MslAlloc, ZeroFilledArenaBlocks) {
  struct Row {
    size_t n;
    size_t expected;
  };
  for (const Row& r : {Row{0, 64}, Row{16, 64}, Row{100, 232}}) {
    void* p = IME::MslNew(r.n);
    ASSERT_TRUE(kvl::InArena(p));
    EXPECT_EQ(kvl::ArenaSize(p), r.expected) << r.n;
    // The last byte of the block lies beyond the requested size, so this shows that the zero fill
    // covers the rounded-up part too.
    EXPECT_EQ(static_cast<unsigned char*>(p)[r.expected - 1], 0);
    IME::MslDelete(p);
  }
  EXPECT_EQ(IME::MslNewArray(SIZE_MAX / 2), nullptr) << "a size past 32 bits asks for 0xFFFFFFFF and gets nothing";
  void* rep = IME::MslNewRep();
  EXPECT_EQ(kvl::ArenaSize(rep), 64u);
  IME::MslDeleteArray(rep);
  // This pointer lies outside the arena, and MslDelete has to accept it, just as it accepts null.
  IME::MslDelete(strdup("from the C heap"));
  IME::MslDelete(nullptr);
}

TEST(MslThrow, LogsAndReturns) {
  const std::length_error error("vector::insert");
  testing::internal::CaptureStderr();
  // A null type name is logged as ?, and a null exception leaves the message empty, which gives
  // the two spaces in the second line. Both calls return to the caller.
  IME::MslThrow(nullptr, &error);
  IME::MslThrow("std::bad_alloc", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform: msl: throw ?: vector::insert (not propagated)\n"
            "platform: msl: throw std::bad_alloc:  (not propagated)\n");
}

TEST(MslRand, LinearCongruenceFromOne) {
  if (kvl::test::RanInFreshProcess()) return;  // the state starts at 1 once per process
  // Matches the sample generator in the C standard: 1 * 1103515245 + 12345 = 1103527590, divided
  // by 65536 gives 16838. Rand continues from the same state, and seeding with 1 returns to the
  // first value.
  EXPECT_EQ(msl_rand(), 16838);
  EXPECT_EQ(Rand(), 5758);
  msl_srand(1);
  EXPECT_EQ(msl_rand(), 16838);
}

TEST(MslAssertion, ReportsAndAborts) {
  // The pattern is a regular expression, so the parentheses of the message are escaped.
  EXPECT_DEATH(msl_assertion_failed("n > 0", "list.cpp", 12), "Assertion \\(n > 0\\) failed in \"list.cpp\", line 12");
}

TEST(WideText, SixteenBitFunctions) {
  char16_t buf[16];
  wcscpy(buf, u"ab");
  wcscat(buf, u"cd");
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(wcslen(buf), 4u);
  wcsncat(buf, u"efgh", 2);
  EXPECT_EQ(std::u16string(buf), u"abcdef");
  char16_t padded[6];
  // The x fill shows how far wcsncpy writes: two letters, zeros up to the limit of 5, and the
  // sixth unit untouched. The explicit length 6 in the comparison keeps the zeros from ending the
  // string.
  IME::MslWmemset(padded, u'x', 6);
  wcsncpy(padded, u"hi", 5);
  EXPECT_EQ(std::u16string(padded, 6), std::u16string(u"hi\0\0\0x", 6));
  // The limit of 10 exceeds both texts, so the comparison has to stop at the terminating zero.
  EXPECT_EQ(wcsncmp(u"ab", u"ab", 10), 0);
  EXPECT_EQ(wcsncmp(u"a\uFFFF", u"a\u0001", 2), 1) << "units compare unsigned";
  EXPECT_EQ(IME::MslWmemcmp(u"\u8000", u"\u0001", 1), 1);
  const char16_t* text = u"find the needle";
  EXPECT_EQ(wcsstr(text, u"needle"), text + 9);
  EXPECT_EQ(wcsstr(text, u""), text);
  EXPECT_EQ(wcsstr(text, u"pin"), nullptr);
  char16_t move[] = u"abcdef";
  // The ranges overlap by three units. A plain forward copy would reread what it had just written
  // and give aaaaaf.
  IME::MslWmemmove(move + 1, move, 4);
  EXPECT_EQ(std::u16string(move), u"aabcdf");
}

TEST(Swprintf, Table) {
  struct Row {
    std::u16string expected;
    int result;
    // The function takes variable arguments, so each row wraps its own call in a lambda without
    // captures, which converts to this pointer type.
    int (*print)(char16_t* out);
  };
  // The limit counts the terminator: with 2, the text -5 is cut to a single minus sign and the
  // result is -1. %s and %hs read 8-bit text, %ls and %S read 16-bit text. A negative * width
  // aligns left, %q prints 255 as ff, %llX reads 32 bits, and an unfinished specifier at the end
  // prints nothing.
  const Row rows[] = {
      {u"-", -1, [](char16_t* o) { return swprintf(o, 2, u"%d", -5); }},
      {u"A (b)", 5, [](char16_t* o) { return swprintf(o, 64, u"%ls (%hs)", u"A", "b"); }},
      {u"   ab", 5, [](char16_t* o) { return swprintf(o, 64, u"%5s", "ab"); }},
      {u"ab   |", 6, [](char16_t* o) { return swprintf(o, 64, u"%-5s|", "ab"); }},
      {u"ab   |", 6, [](char16_t* o) { return swprintf(o, 64, u"%*s|", -5, "ab"); }},
      {u"(null) x", 8, [](char16_t* o) { return swprintf(o, 64, u"%s %c", static_cast<const char*>(nullptr), 'x'); }},
      {u"00042 ff 1.50 100%", 18, [](char16_t* o) { return swprintf(o, 64, u"%05d %q %.2f 100%%", 42, 255, 1.5); }},
      {u"FFFFFFFF", 8, [](char16_t* o) { return swprintf(o, 64, u"%llX", -1); }},
      {u"W\u00E9", 2, [](char16_t* o) { return swprintf(o, 64, u"%.2S", u"W\u00E9ll"); }},
      {u"cut", 3, [](char16_t* o) { return swprintf(o, 64, u"cut%-"); }},
      {u"", 0, [](char16_t* o) { return swprintf(o, 64, u""); }},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    char16_t out[64];
    // Filling with # makes a missing terminator visible in the comparison below.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(rows[i].print(out), rows[i].result) << "row " << i;
    EXPECT_EQ(std::u16string(out), rows[i].expected) << "row " << i;
  }
  char16_t untouched = u'#';
  EXPECT_EQ(swprintf(&untouched, 0, u"x"), -1);
  EXPECT_EQ(untouched, u'#');
}

// Word lists are game files: the test folder stands in as the game folder.
class WordListStream : public testing::Test {
 protected:
  // The configuration is global to the process, so it is saved here and put back in TearDown for
  // later tests.
  void SetUp() override {
    saved_ = kvl::config();
    kvl::config().gameFolder = dir_.path();
    kvl::config().userFolder = dir_ / "user";
  }
  void TearDown() override { kvl::config() = saved_; }

  // Answers the game path of the file written.
  std::string Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before anyone reads it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return name;
  }
  std::string ReadAll(const std::string& path) {
    swear_callee::SwearIfstream stream;
    swear_callee::IfstreamCtor(&stream, 0);
    EXPECT_EQ(swear_callee::FilebufOpen(&stream.buffer, path.c_str(), 0), &stream.buffer);
    // Reads at most 64 bytes; count then says how many arrived, and the string is cut to that.
    std::string all(64, '\0');
    swear_callee::IstreamRead(&stream, all.data(), 64);
    all.resize(static_cast<size_t>(stream.count));
    swear_callee::FilebufDtor(&stream.buffer, 0);
    return all;
  }
  kvl::test::TempDir dir_;
  kvl::Config saved_;
};

TEST_F(WordListStream, LittleEndianTextIsReadBigEndian) {
  // The literal is split because a hex escape would swallow the following a. The explicit length
  // keeps the embedded zeros.
  const std::string little("\xFF\xFE" "a\0\r\0\n\0b\0", 10);
  EXPECT_EQ(ReadAll(Write("little.txt", little)), std::string("\xFE\xFF\0a\0\r\0\n\0b", 10));
  const std::string big("\xFE\xFF\0a\0\n", 6);
  EXPECT_EQ(ReadAll(Write("big.txt", big)), big);
  // The pair 0A 00 is a little-endian newline and triggers the swap even without a byte order
  // mark.
  const std::string odd("\x0A\x00\x31", 3);  // a trailing odd byte stays
  EXPECT_EQ(ReadAll(Write("odd.txt", odd)), std::string("\x00\x0A\x31", 3));
  const std::string plain = "no newline pair";
  EXPECT_EQ(ReadAll(Write("plain.txt", plain)), plain);
}

TEST_F(WordListStream, ReadsInPiecesThenEndOfFile) {
  const std::string path = Write("five.txt", "12345");
  swear_callee::SwearIfstream stream;
  swear_callee::IfstreamCtor(&stream, 0);
  EXPECT_EQ(stream.statePart, &stream.ios);
  EXPECT_EQ(stream.ios.setupA, 1u);
  EXPECT_EQ(stream.ios.setupB, 0x20u);
  ASSERT_NE(swear_callee::FilebufOpen(&stream.buffer, path.c_str(), 0), nullptr);
  EXPECT_EQ(swear_callee::FilebufOpen(&stream.buffer, path.c_str(), 0), nullptr) << "already open";
  char piece[2];
  std::string got;
  // Five bytes in pieces of two. The state is still clear before the third read, and that short
  // read sets both the end and the fail bit.
  for (int expected : {2, 2, 1}) {
    EXPECT_EQ(stream.ios.state, 0u);
    swear_callee::IstreamRead(&stream, piece, 2);
    EXPECT_EQ(stream.count, expected);
    got.append(piece, static_cast<size_t>(stream.count));
  }
  EXPECT_EQ(got, "12345");
  EXPECT_EQ(stream.ios.state, swear_callee::kEofBit | swear_callee::kFailBit);
  swear_callee::IstreamRead(&stream, piece, 0);
  EXPECT_EQ(stream.count, 0);
  EXPECT_EQ(swear_callee::FilebufClose(&stream.buffer), &stream.buffer);
  EXPECT_EQ(stream.buffer.open, 0u);
  EXPECT_EQ(swear_callee::FilebufClose(&stream.buffer), nullptr) << "never opened again";
}

TEST_F(WordListStream, MissingFileFailsTheOpen) {
  swear_callee::SwearIfstream stream;
  swear_callee::IfstreamCtor(&stream, 0);
  EXPECT_EQ(swear_callee::FilebufOpen(&stream.buffer, (dir_ / "absent.txt").c_str(), 0), nullptr);
  EXPECT_EQ(swear_callee::FilebufOpen(&stream.buffer, dir_.path().c_str(), 0), nullptr) << "a folder";
  char c;
  // Reading without an open file gives no bytes and the same bits as the end of a file, so a
  // reading loop stops.
  swear_callee::IstreamRead(&stream, &c, 1);
  EXPECT_EQ(stream.count, 0);
  EXPECT_EQ(stream.ios.state, swear_callee::kEofBit | swear_callee::kFailBit);
}

TEST(RuntimeForwarders, LabsAndLocalTime) {
  EXPECT_EQ(processinstruction_callee::Labs(-7), 7);
  // The positive value does not fit in 32 bits, so the input comes back unchanged.
  EXPECT_EQ(processinstruction_callee::Labs(INT32_MIN), INT32_MIN);
  // tzset makes the C library take up the new zone, so local time equals UTC on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  const int32_t seconds = 86400 * 31 + 3661;  // 1970-02-01 01:01:01
  const processinstruction_callee::Tm* t = processinstruction_callee::LocalTime(&seconds);
  ASSERT_NE(t, nullptr);
  // Month and day of year count from 0, the year from 1900 and the weekday from Sunday: February
  // is 1, 1970 is 70 and 1 February is day 31.
  EXPECT_EQ(std::vector<int>({t->second, t->minute, t->hour, t->dayOfMonth, t->month, t->year, t->weekday, t->dayOfYear}),
            std::vector<int>({1, 1, 1, 1, 1, 70, 0, 31}));
  EXPECT_EQ(processinstruction_callee::LocalTime(nullptr)->year, 70);
  int32_t out = 0;
  EXPECT_EQ(processinstruction_callee::Time(&out), out);
}

}  // namespace
