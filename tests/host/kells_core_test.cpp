/*
 * Checks the small utility layer at the edge of the game: strings, version records, rectangles,
 * the old toolbox calls, aligned memory and the sound safe-mode switch. The tests run
 * independently and call the code directly on small values. Several preset an output or a buffer
 * first, so that a value left alone can be told from one that was written. Messages on stderr are
 * captured and compared word for word, so rewording one breaks a test.
 */
#include "host/kells_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace KellsUtilities;

// Every route to an empty string must give the same gEmptyText pointer: default construction, a
// null source, a zero length and kEmptyString. The self-assignment hits that shared pointer too.
TEST(UString, EmptyTextIsSharedAndNeverFreed) {
  UString s("hello");
  EXPECT_EQ(s.Length(), 5u);
  EXPECT_NE(s.Text(), gEmptyText);
  s = UString();
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(s.Text(), gEmptyText);
  s = s;
  // The second argument limits how many characters are taken, so "abc" with 2 gives "ab".
  UString copy(UString("abc", 2));
  EXPECT_STREQ(copy.Text(), "ab");
  EXPECT_EQ(UString(nullptr).Text(), gEmptyText);
  EXPECT_EQ(UString("x", 0).Text(), gEmptyText);
  EXPECT_EQ(UString::kEmptyString.Text(), gEmptyText);
}

TEST(UString, LengthPrefixedCopyStopsAt255) {
  const std::string longText(300, 'q');
  unsigned char out[300] = {};
  UString::c2pcpy(out, longText.c_str());
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[255], 'q');
  // One length byte and 255 characters fill indexes 0 to 255, so a zero at 256 shows nothing was
  // written beyond them.
  EXPECT_EQ(out[256], 0);
}

TEST(UVersion, OnlyTheDefaultResourceAnswers) {
  UVersion v(1, 2, 3, 4);
  EXPECT_EQ(v.mStage, 0x80u);
  // Resource 2 must leave the numbers from the constructor in place; only the next load, with 1,
  // replaces them.
  v.LoadFromResource(UResourceId("vers", 2));
  EXPECT_EQ(v.mMajor, 1);
  EXPECT_EQ(v.mShortText.Length(), 0u);
  v.LoadFromResource(UResourceId("vers", 1));
  EXPECT_EQ(v.mMajor, 2);
  EXPECT_STREQ(v.mShortText.Text(), "2.04b3");
}

TEST(Geometry, RectanglesAreOrderedAndConvertedThroughARing) {
  URectangle r(10, 20, 5, 8);
  EXPECT_EQ(std::vector<int>({r.mLeft, r.mTop, r.mRight, r.mBottom}), std::vector<int>({5, 8, 10, 20}));
  URectangleMac mac(Rect{40, 30, 10, 70});  // top, left, bottom, right
  EXPECT_EQ(std::vector<int>({mac.mLeft, mac.mTop, mac.mRight, mac.mBottom}), std::vector<int>({30, 10, 70, 40}));
  Rect* first = static_cast<Rect*>(mac);
  EXPECT_EQ(first->top, 10);
  EXPECT_EQ(first->right, 70);
  // The conversion above took slot one and these 127 take the rest of a 128-slot ring, so a
  // converted pointer holds its rectangle only until 128 more conversions.
  for (int i = 0; i < 127; ++i) EXPECT_NE(static_cast<Rect*>(mac), first);
  EXPECT_EQ(static_cast<Rect*>(mac), first) << "the 129th conversion reuses the first slot";
  Rect set;
  SetRect(&set, 1, 2, 3, 4);
  EXPECT_EQ(std::vector<int>({set.top, set.left, set.bottom, set.right}), std::vector<int>({2, 1, 4, 3}));
}

TEST(Toolbox, PascalStringsAndGestalt) {
  const unsigned char abc[] = "\x03" "Abc";
  const unsigned char aBC[] = "\x03" "aBC";
  const unsigned char ab[] = "\x02" "ab";
  const unsigned char empty[] = "\x00";
  EXPECT_TRUE(EqualString(abc, aBC, 0, 0));
  EXPECT_FALSE(EqualString(abc, aBC, 1, 0));
  EXPECT_FALSE(EqualString(abc, ab, 0, 0));
  EXPECT_TRUE(EqualString(empty, empty, 1, 0));

  char text[8] = "hello";
  unsigned char* p = c2pstr(text);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(std::string(text + 1, 5), "hello");

  int32_t out = 77;
  EXPECT_EQ(Gestalt(0x70636C6B, &out), 0);
  EXPECT_EQ(out, 1000000000);
  EXPECT_EQ(Gestalt(0x72616D20, &out), 0);
  EXPECT_EQ(out, 0x40000000);
  // Preset again so that the failed lookup can be seen to leave the output alone.
  out = 77;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Gestalt(0x73797376, &out), -5551);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "platform: Gestalt: unknown selector 0x73797376\n");
  EXPECT_EQ(out, 77);

  char overlap[] = "abcdef";
  // Source and target overlap by two bytes. A plain forward byte copy would give "ababab".
  BlockMoveData(overlap, overlap + 2, 4);
  EXPECT_STREQ(overlap, "ababcd");
  BlockMoveData(overlap, overlap + 1, -3);
  EXPECT_STREQ(overlap, "ababcd");
}

TEST(Memory, AlignedBlocksAndSwapHelpers) {
  UMemoryAlignedBase aligned(10, 64, 12, nullptr);
  ASSERT_NE(aligned.mBlock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.mBlock) % 64, 0u);
  // 10 items of 12 bytes make 120, so index 119 is the last byte and must be zeroed too.
  EXPECT_EQ(static_cast<unsigned char*>(aligned.mBlock)[119], 0);
  UMemoryAlignedBase empty(0, 1, 4, nullptr);
  EXPECT_NE(empty.mBlock, nullptr);

  uint32_t words[2] = {0x11223344, 0x55667788};
  _USwapBlock32(words, 2);
  EXPECT_EQ(words[0], 0x11223344u) << "game data stay little-endian";
  uint32_t* copy = _USwapCopy32(words, 2);
  EXPECT_EQ(copy[1], 0x55667788u);
  _USwapDelete(copy);
  _USwapDelete(nullptr);

  UAllocatorTemporary temporary;
  void* block = temporary.Allocate(32);
  ASSERT_NE(block, nullptr);
  temporary.Clear(block, 32);
  // Free also clears the caller's pointer, as the next check shows.
  temporary.Free(block);
  EXPECT_EQ(block, nullptr);
}

TEST(SoundChannel, SafeModeIsOnlyRecorded) {
  testing::internal::CaptureStderr();
  USoundChannel::SetSafeMode(true);
  EXPECT_TRUE(kvl::SoundSafeMode());
  USoundChannel::SetSafeMode(false);
  EXPECT_FALSE(kvl::SoundSafeMode());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform: sound: safe mode on (no effect on the host)\nplatform: sound: safe mode off (no effect on the host)\n");
}

}  // namespace
