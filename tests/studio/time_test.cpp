/*
 * Checks time spans, time stamps, their text formatter and the clock calls. Spans and stamps both
 * keep one 64-bit count in m_time, so arithmetic cases compare that count, while calendar cases
 * build a stamp with At and read it back as text through Fields. Stamp changes that would go below
 * zero are refused and keep the old value. The formatter is run on plain arrays and on string
 * objects, and reports truncation as 0.
 */
#include "studio/XnTimeStamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "host/tessel_system.h"
#include "studio/QdTime.h"

namespace {

XnTimeStamp At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  XnTimeStamp t;
  EXPECT_EQ(t.SetTime(year, month, day, hour, minute, second, 0), 0);
  return t;
}

std::string Fields(const XnTimeStamp& t) {
  int32_t y, mo, d, h, mi, s;
  EXPECT_EQ(t.GetTime(&y, &mo, &d, nullptr, &h, &mi, &s, nullptr), 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return text;
}

TEST(StudioTimeSpan, SetGetAndArithmetic) {
  XnTimeDiff span;
  span.Set(30, 0, 0, 0, 0);
  // 30 days x 86,400 s x 10,000,000 ticks, so one tick is 100 ns. In milliseconds this is
  // 2,592,000,000, already past a signed 32-bit integer, which shows up a narrow intermediate.
  EXPECT_EQ(span.m_time, 25920000000000);
  int32_t d = -1, h = -1, m = -1, s = -1, ms = -1;
  span.Get(&d, &h, &m, &s, &ms);
  EXPECT_EQ(d, 30);
  EXPECT_EQ(h + m + s + ms, 0);

  // Minus one hour splits into 0 days and -1 hour, not -1 day and 23 hours: the split cuts toward
  // zero and the field carries the sign.
  XnTimeDiff back;
  back.Set(0, -1, 0, 0, 0);
  back.Get(&d, &h, &m, nullptr, nullptr);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(m, 0);

  XnTimeDiff mixed;
  mixed.Set(1, 2, 3, 4, 5);
  mixed.Get(&d, &h, &m, &s, &ms);
  EXPECT_EQ(d * 10000 + h * 1000 + m * 100 + s * 10 + ms, 10000 + 2000 + 300 + 40 + 5);

  XnTimeDiff a(100), b(30);
  EXPECT_EQ((a + b).m_time, 130);
  EXPECT_EQ((a - b).m_time, 70);
  a *= 3;
  EXPECT_EQ(a.m_time, 300);
  a /= 7;
  EXPECT_EQ(a.m_time, 42);
  a /= 0;
  EXPECT_EQ(a.m_time, 0) << "a zero divisor answers 0 rather than trapping";
  EXPECT_TRUE(b < XnTimeDiff(31) && b <= XnTimeDiff(30) && b != XnTimeDiff(31) && b >= b);

  // The product 1e36 exceeds the 64-bit range of about 9.2e18, so it clamps to the limit of its
  // sign. A NaN factor takes the upper limit.
  XnTimeDiff big(1000000);
  big *= 1e30f;
  EXPECT_EQ(big.m_time, std::numeric_limits<int64_t>::max());
  XnTimeDiff negative(-1000000);
  negative *= 1e30f;
  EXPECT_EQ(negative.m_time, std::numeric_limits<int64_t>::min());
  XnTimeDiff nan(5);
  nan *= std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(nan.m_time, std::numeric_limits<int64_t>::max());
  XnTimeDiff half(1001);
  half *= 0.5f;
  EXPECT_EQ(half.m_time, 500) << "truncated toward zero";
  half /= 4.0f;
  EXPECT_EQ(half.m_time, 125);
}

TEST(StudioTimeStamp, StampsSpansAndFileTimes) {
  const XnTimeStamp t = At(2001, 3, 5, 9, 7, 30);
  XnTimeDiff hour;
  hour.Set(0, 1, 0, 0, 0);
  EXPECT_EQ(Fields(t + hour), "2001-03-05 10:07:30");
  EXPECT_EQ(Fields(t - hour), "2001-03-05 08:07:30");
  EXPECT_EQ(Fields(hour + t), "2001-03-05 10:07:30");
  EXPECT_EQ((t + hour - t).m_time, hour.m_time);
  EXPECT_TRUE(t < t + hour);

  // 5 - 6 and 5 + (-6) would both give -1, so both leave 5. Reaching exactly 0 is allowed.
  XnTimeStamp small(5);
  small -= XnTimeDiff(6);
  EXPECT_EQ(small.m_time, 5) << "never set negative";
  small += XnTimeDiff(-6);
  EXPECT_EQ(small.m_time, 5);
  small -= XnTimeDiff(5);
  EXPECT_EQ(small.m_time, 0);

  XnTimeStamp early;
  EXPECT_EQ(early.SetTime(1500, 1, 1, 0, 0, 0, 0), -1) << "before the zero point";
  EXPECT_EQ(early.m_time, 0);

  NS_Tessel::FILETIME ft;
  NS_Tessel::SYSTEMTIME st{};
  st.wYear = 2010, st.wMonth = 6, st.wDay = 15, st.wHour = 12;
  NS_Tessel::SystemTimeToFileTime(&st, &ft);
  XnTimeStamp fromFile;
  fromFile = ft;
  EXPECT_EQ(Fields(fromFile), "2010-06-15 12:00:00");
  XnFileStamp stamp{ft};
  XnTimeStamp fromStamp;
  fromStamp = stamp;
  EXPECT_EQ(fromStamp, fromFile);
  // Days count from Sunday as 1, which makes Tuesday 3.
  int32_t weekday = 0;
  fromFile.GetTime(nullptr, nullptr, nullptr, &weekday, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(weekday, 3) << "15 June 2010 was a Tuesday";
}

TEST(StudioTimeStamp, AddMonthsAndYears) {
  // The day number is kept and the excess spills into the next month: 31 February 2001 is 3 days
  // past the 28th, hence 3 March, and in leap year 2004 it is 2 March. Months carry across years
  // both ways, so January 2001 less 13 is December 1999.
  const struct {
    XnTimeStamp from;
    int months;
    const char* want;
  } cases[] = {
      {At(2001, 1, 31, 13, 14, 15), 1, "2001-03-03 13:14:15"},
      {At(2004, 1, 31), 1, "2004-03-02 00:00:00"},
      {At(2001, 12, 15, 8), 1, "2002-01-15 08:00:00"},
      {At(2001, 1, 15, 8), -1, "2000-12-15 08:00:00"},
      {At(2001, 1, 15), -13, "1999-12-15 00:00:00"},
      {At(2001, 5, 15), 24, "2003-05-15 00:00:00"},
  };
  for (const auto& c : cases) {
    XnTimeStamp t = c.from;
    EXPECT_EQ(t.AddMonths(c.months), 0);
    EXPECT_EQ(Fields(t), c.want);
  }
  XnTimeStamp leap = At(2004, 2, 29);
  EXPECT_EQ(leap.AddYears(1), 0);
  EXPECT_EQ(Fields(leap), "2005-03-01 00:00:00");

  XnTimeStamp old = At(1601, 6, 1);
  const int64_t before = old.m_time;
  EXPECT_EQ(old.AddYears(-1), -1);
  EXPECT_EQ(old.m_time, before) << "a failed shift leaves the stamp";
}

TEST(StudioTimeStamp, FormatTagsAndBufferRules) {
  const XnTimeStamp morning = At(2001, 3, 5, 9, 7, 4);
  const XnTimeStamp evening = At(2001, 3, 5, 21, 7, 4);
  char out[64];
  // The longest known tag wins and the rest is literal, so %ll is %l plus an l, and %yyy is %yy
  // plus a y. An unknown tag such as %q loses its percent sign, as does a lone one at the end. An
  // a after the hour selects the 12-hour form, turning 21 into 9.
  const struct {
    const XnTimeStamp& t;
    const char* format;
    const char* want;
  } cases[] = {
      {morning, "%dd/%mm/%yyyy %hh:%nn", "05/03/2001 09:07"},
      {evening, "%d/%m %ha%am", "5/3 9PM"},
      {evening, "%hha|%a|%h", "09|P|21"},
      {morning, "%s %ss %l %lll %w", "4 04 0 000 2"},
      {morning, "%mmm %mmmm %www %wwww", "Mar March Mon Monday"},
      {morning, "%ll %ww %yyy %y %q %%", "0l 2w 01y y q %"},
      {morning, "100%", "100"},
  };
  for (const auto& c : cases) {
    const int32_t n = c.t.Format(out, sizeof out, c.format);
    EXPECT_EQ(std::string(out), c.want) << c.format;
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.want).size())) << c.format;
  }

  // Five characters and the terminator fill the array, so the month is dropped and the result is
  // 0, not the length kept.
  char six[6];
  EXPECT_EQ(morning.Format(six, 6, "%yyyy-%mm"), 0);
  EXPECT_EQ(std::string(six), "2001-");
  char five[5];
  EXPECT_EQ(morning.Format(five, 5, "%yyyy"), 4) << "exactly filled, the format ended first";
  // One more byte would fit after ab, but the pair is dropped whole rather than split.
  char pair[4];
  EXPECT_EQ(morning.Format(pair, 4, "ab\x82\xA0"), 0) << "a lead byte needs room for its pair";
  EXPECT_EQ(std::string(pair), "ab");

  // Text is appended and the result counts what was added: 6 for the time and its space plus 2
  // bytes, not the 11 in the string.
  XnDynamicStringTemplate<char> text("at ");
  EXPECT_EQ(morning.Format(text, "%hh:%nn \x82\xA0"), 8);
  EXPECT_EQ(std::string(text.m_text), "at 09:07 \x82\xA0");

  char fixed[6];
  XnStaticStringTemplate<char> cut(fixed, 6, 1);
  EXPECT_EQ(morning.Format(cut, "%yyyy-%mm"), 0);
  EXPECT_EQ(std::string(fixed), "2001-");
  XnStaticStringTemplate<char> fits(fixed, 6, 1);
  EXPECT_EQ(morning.Format(fits, "%mm-%d"), 4);

  XnDynamicStringTemplate<char16_t> wide;
  EXPECT_EQ(evening.Format(wide, u"%wwww %hh\x20AC"), 10);
  EXPECT_EQ(std::u16string(wide.m_text), u"Monday 21\x20AC");
  char16_t units[4];
  XnStaticStringTemplate<char16_t> wideCut(units, 4, 1);
  EXPECT_EQ(evening.Format(wideCut, u"%mmmm"), 0);
  EXPECT_EQ(std::u16string(units), u"Mar");
}

TEST(StudioClock, DateTimeAndClock) {
  XnTime time{};
  XnDate date{};
  EXPECT_EQ(QdTime_GetTime(&time), 0);
  EXPECT_EQ(QdTime_GetDate(&date), 0);
  EXPECT_GE(date.year, 2000);
  EXPECT_TRUE(date.month >= 1 && date.month <= 12);
  EXPECT_TRUE(date.dayOfWeek >= 1 && date.dayOfWeek <= 7);
  EXPECT_TRUE(time.hour >= 0 && time.hour < 24);
  EXPECT_EQ(time.millisecond, 0);

  // Unsigned subtraction keeps the difference right even if the clock wraps between the two reads.
  const uint32_t before = QdTime_GetClock();
  EXPECT_EQ(QdTime_Delay(2), 0);
  EXPECT_GE(QdTime_GetClock() - before, 2u);
}

}  // namespace
