/*
 * Checks CHistory, a fixed-size ring read by steps back from the newest entry: its lookups, sums,
 * averages, extremes and saved form. Values enter through SetAtEnd, or through mTemp and
 * SetFromTemp. GetValue refuses a step past the stored entries, while sums and averages use what
 * is there.
 */
#include "game/economy/history.h"

#include <gtest/gtest.h>

#include <cstring>

#include "studio/QdFile.h"
#include "tests/game/economy/stream_fixture.h"

namespace kvl::test {
namespace {

TEST(History, ANewRingAnswersNothing) {
  CHistory<int, 50> ring;
  // Starting values other than 0 show that the empty ring does write 0 to the sum and the average.
  int out = 7;
  double sum = 3;
  EXPECT_EQ(ring.HowFarBack(), 0);
  EXPECT_FALSE(ring.GetValue(out, 0));
  EXPECT_EQ(ring.GetSumOfLast(sum, 10), 0);
  EXPECT_EQ(sum, 0);
  ring.GetAverageOfLast(out, 10);
  EXPECT_EQ(out, 0);
  CHistory<int, 144> series;
  EXPECT_EQ(series.GetHighestValue(0, 10), -1);
}

TEST(History, NPlusOnePushesOverwriteTheOldest) {
  CHistory<unsigned int, 30> ring;
  for (unsigned v = 1; v <= 31; ++v) ring.SetAtEnd(v);
  unsigned out = 0;
  EXPECT_EQ(ring.HowFarBack(), 30);
  ASSERT_TRUE(ring.GetValue(out, 0));
  EXPECT_EQ(out, 31u);
  ASSERT_TRUE(ring.GetValue(out, 29));
  // 29 steps back is the oldest of 30 entries; the first value, 1, was overwritten by 31.
  EXPECT_EQ(out, 2u);
  EXPECT_FALSE(ring.GetValue(out, 30));
}

TEST(History, AveragesSumsAndExtremes) {
  CHistory<int, 50> stays;
  for (int v = 1; v <= 10; ++v) stays.SetAtEnd(v);
  int average = 0;
  stays.GetAverageOfLast(average, 50);
  EXPECT_EQ(average, 5);  // 55 / 10 cut

  CHistory<int, 144> series;
  for (int v : {3, 9, 9, 5}) series.SetAtEnd(v);  // newest first: 5, 9, 9, 3
  // Both searches return steps back, not values, and -1 when nothing beats the first argument. The
  // second argument is the last step looked at, inclusive. Of the two nines the newer, at step 1,
  // wins.
  EXPECT_EQ(series.GetHighestValue(0, 3), 1);
  EXPECT_EQ(series.GetHighestValue(9, 3), -1);
  EXPECT_EQ(series.GetLowestValue(100, 3), 3);
  EXPECT_EQ(series.GetHighestValue(0, -1), -1);

  CHistory<int, 30> day;
  day.mTemp = 4;
  day.SetFromTemp();
  // SetFromTemp leaves mTemp as it was, so the second call pushes another 4.
  day.SetFromTemp();
  double sum = 0;
  EXPECT_EQ(day.GetSumOfLast(sum, 5), 2);
  EXPECT_EQ(sum, 8);

  CHistory<unsigned char, 50> opinions;
  opinions.SetAtEnd(200);
  opinions.SetAtEnd(101);
  unsigned char opinion = 0;
  // 200 + 101 = 301 does not fit a byte; the sum is taken wider, and 301 / 2 is cut to 150.
  opinions.GetAverageOfLast(opinion, 2);
  EXPECT_EQ(opinion, 150);
}

TEST_F(StreamTest, RingRecordsRoundTripAndDamagedOnesFail) {
  CHistory<int, 5> ring;
  for (int v = 1; v <= 7; ++v) ring.SetAtEnd(v * 10);
  ring.mTemp = -3;
  ASSERT_EQ(ring.Serialise(Open("wb"), 1, 0), 0);
  // 4 + 4 + 1 + 4 + 5 x 4 bytes.
  const std::string good = Close();
  EXPECT_EQ(good.size(), 33u);

  CHistory<int, 5> back;
  ASSERT_EQ(back.Serialise(Open("rb"), 0, 0), 0);
  Close();
  EXPECT_EQ(back.mCurrentEntry, ring.mCurrentEntry);
  EXPECT_EQ(back.mWrappedAround, true);
  EXPECT_EQ(back.mTemp, -3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.mData[i], ring.mData[i]);

  // A kind above 1 moves nothing and succeeds.
  EXPECT_EQ(back.Serialise(Open("rb"), 0, 2), 0);
  Close();

  struct Damage {
    int offset;
    int32_t value;
  };
  for (Damage d : {Damage{4, 6}, Damage{4, 144}, Damage{0, 5}, Damage{0, -2}}) {
    std::string bytes = saved_;
    std::memcpy(&bytes[static_cast<size_t>(d.offset)], &d.value, 4);
    Write(bytes);
    CHistory<int, 5> bad;
    EXPECT_EQ(bad.Serialise(Open("rb"), 0, 0), 1) << d.offset << " " << d.value;
    Close();
    // A refused load leaves the position at -1, so no damaged value is kept as an index.
    EXPECT_EQ(bad.mCurrentEntry, -1);
  }
  // The wrapped flag is one byte: any other value than 0 reads as true.
  std::string bytes = good;
  bytes[8] = 2;
  Write(bytes);
  CHistory<int, 5> odd;
  ASSERT_EQ(odd.Serialise(Open("rb"), 0, 0), 0);
  Close();
  EXPECT_TRUE(odd.mWrappedAround);
  // Reads the byte itself, since a plain bool test could not tell a stored 2 from 1.
  const uint8_t stored = reinterpret_cast<const uint8_t&>(odd.mWrappedAround);
  EXPECT_EQ(stored, 1);
}

}  // namespace
}  // namespace kvl::test
