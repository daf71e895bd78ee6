/*
 * Converts a moment between its 64-bit count and calendar fields, does month and span arithmetic
 * on it, and formats it as text. All calendar work passes through the host's conversions by way of
 * ToSystemTime and FromSystemTime. The Format methods split the moment into fields once, then scan
 * the format: MatchTag finds a tag after a percent sign, Render makes its text, and other
 * characters are copied. The buffer form does its own bounds checks, while the string forms share
 * AppendFormatted.
 */
#include "studio/XnTimeStamp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/tessel_system.h"

namespace {

using NS_Tessel::FILETIME;
using NS_Tessel::SYSTEMTIME;

FILETIME ToFileTime(int64_t value) {
  // Shifted as unsigned, so the high half is taken without sign bits.
  const uint64_t bits = static_cast<uint64_t>(value);
  return FILETIME{static_cast<NS_Tessel::DWORD>(bits), static_cast<NS_Tessel::DWORD>(bits >> 32)};
}

int64_t FromFileTime(const FILETIME& ft) {
  // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

bool ToSystemTime(int64_t value, SYSTEMTIME& st) {
  const FILETIME ft = ToFileTime(value);
  return NS_Tessel::FileTimeToSystemTime(&ft, &st) != 0;
}

// The stamp's value for the fields; false when the conversion fails or lies before the zero point.
bool FromSystemTime(const SYSTEMTIME& st, int64_t& value) {
  FILETIME ft;
  // The value is written only when the conversion worked, but before the sign test, so callers
  // must look at the answer before using it.
  if (!NS_Tessel::SystemTimeToFileTime(&st, &ft)) return false;
  value = FromFileTime(ft);
  return value >= 0;
}

// Picture stands for text made by the host's formatters; Percent is a literal sign, and the others
// are numbers taken from the calendar fields.
enum class Field { Percent, Picture, Day, Hour, Hour12, Milli, Month, Minute, Second, Weekday, Year2, Year4 };

struct Tag {
  const char* letters;
  Field field;
  int digits;               // at least this many, with leading zeros
  const char* picture;      // for Picture: the host's date or time picture
  bool timePicture;
};

// The order is free, because MatchTag compares every entry and keeps the longest. Letters are
// case-sensitive, and the "%" entry makes "%%" print one percent sign.
constexpr Tag kTags[] = {
    {"%", Field::Percent, 0, nullptr, false},     {"a", Field::Picture, 0, "t", true},
    {"am", Field::Picture, 0, "tt", true},        {"d", Field::Day, 0, nullptr, false},
    {"dd", Field::Day, 2, nullptr, false},        {"h", Field::Hour, 0, nullptr, false},
    {"hh", Field::Hour, 2, nullptr, false},       {"ha", Field::Hour12, 0, nullptr, false},
    {"hha", Field::Hour12, 2, nullptr, false},    {"l", Field::Milli, 0, nullptr, false},
    {"lll", Field::Milli, 3, nullptr, false},     {"m", Field::Month, 0, nullptr, false},
    {"mm", Field::Month, 2, nullptr, false},      {"mmm", Field::Picture, 0, "MMM", false},
    {"mmmm", Field::Picture, 0, "MMMM", false},   {"n", Field::Minute, 0, nullptr, false},
    {"nn", Field::Minute, 2, nullptr, false},     {"s", Field::Second, 0, nullptr, false},
    {"ss", Field::Second, 2, nullptr, false},     {"w", Field::Weekday, 0, nullptr, false},
    {"www", Field::Picture, 0, "ddd", false},     {"wwww", Field::Picture, 0, "dddd", false},
    {"yy", Field::Year2, 2, nullptr, false},      {"yyyy", Field::Year4, 4, nullptr, false},
};

// The longest tag whose letters follow at text; null when none does.
template <typename T>
const Tag* MatchTag(const T* text) {
  // For "mmm-" the entries m, mm and mmm all fit and mmm wins. Text that ends early is no problem:
  // its terminator equals no tag letter, so the comparison stops there.
  const Tag* best = nullptr;
  size_t bestLength = 0;
  for (const Tag& tag : kTags) {
    const size_t n = std::strlen(tag.letters);
    size_t i = 0;
    while (i < n && text[i] == static_cast<T>(tag.letters[i])) ++i;
    if (i == n && n > bestLength) best = &tag, bestLength = n;
  }
  return best;
}

// A tag's text, at most 29 characters.
std::string Render(const Tag& tag, const SYSTEMTIME& st) {
  char text[30] = {0};
  int value = 0;
  switch (tag.field) {
    case Field::Percent:
      return "%";
    case Field::Picture:
      // Date and time pictures go to different host functions, which is why the table carries the
      // flag.
      if (tag.timePicture)
        NS_Tessel::GetTimeFormatA(0, 0, &st, tag.picture, text, sizeof text);
      else
        NS_Tessel::GetDateFormatA(0, 0, &st, tag.picture, text, sizeof text);
      text[sizeof text - 1] = 0;
      return text;
    case Field::Day:
      value = st.wDay;
      break;
    case Field::Hour:
      value = st.wHour;
      break;
    case Field::Hour12:
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      value = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
      break;
    case Field::Milli:
      value = st.wMilliseconds;
      break;
    case Field::Month:
      value = st.wMonth;
      break;
    case Field::Minute:
      value = st.wMinute;
      break;
    case Field::Second:
      value = st.wSecond;
      break;
    case Field::Weekday:
      value = st.wDayOfWeek;
      break;
    case Field::Year2:
      // 2007 leaves 7, which the tag's two digits turn into "07".
      value = st.wYear % 100;
      break;
    case Field::Year4:
      value = st.wYear;
      break;
  }
  // The width is a minimum: 7 with two digits gives "07", with 0 digits plain "7", and a longer
  // number is never cut.
  std::snprintf(text, sizeof text, "%0*d", tag.digits, value);
  return text;
}

// The string forms: append through the string's own operators, stopping once a fixed string is
// full.
template <typename S, typename T>
int32_t AppendFormatted(const SYSTEMTIME& st, S& out, const T* format, bool fixed) {
  int32_t count = 0;
  // Asked after each append, because the string itself records that something did not fit. Strings
  // passed with fixed false never stop early.
  auto full = [&] { return fixed && out.m_truncated != 0; };
  for (const T* f = format; f && *f;) {
    if (*f == T('%')) {
      const Tag* tag = MatchTag(f + 1);
      ++f;
      if (!tag) continue;  // the percent sign gives nothing; what follows is text
      f += std::strlen(tag->letters);
      const std::string text = Render(*tag, st);
      T scratch[30];
      size_t n = 0;
      // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 in a 16-bit string instead
      // of sign-extending it to 0xFFE9.
      for (; n < text.size() && n < 29; ++n) scratch[n] = static_cast<T>(static_cast<unsigned char>(text[n]));
      scratch[n] = 0;
      out += static_cast<const T*>(scratch);
      count += static_cast<int32_t>(n);
      if (full()) return 0;
      continue;
    }
    // An 8-bit lead byte keeps its second byte with it.
    const bool pair = sizeof(T) == 1 && (static_cast<uint32_t>(*f) & 0x80) && f[1];
    // Both bytes of a pair are appended before the full test, so the loop never resumes at a
    // second byte.
    out += *f++;
    ++count;
    if (pair) {
      out += *f++;
      ++count;
    }
    if (full()) return 0;
  }
  return count;
}

}  // namespace

int32_t XnTimeStamp::SetTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                             int32_t millisecond) {
  // Zeroed so that the day of week, which is not set below, has a defined value.
  SYSTEMTIME st{};
  st.wYear = static_cast<NS_Tessel::WORD>(year);
  st.wMonth = static_cast<NS_Tessel::WORD>(month);
  st.wDay = static_cast<NS_Tessel::WORD>(day);
  st.wHour = static_cast<NS_Tessel::WORD>(hour);
  st.wMinute = static_cast<NS_Tessel::WORD>(minute);
  st.wSecond = static_cast<NS_Tessel::WORD>(second);
  st.wMilliseconds = static_cast<NS_Tessel::WORD>(millisecond);
  int64_t value;
  // Works on a local, so a refused date leaves the stamp as it was.
  if (!FromSystemTime(st, value)) return -1;
  m_time = value;
  return 0;
}

int32_t XnTimeStamp::GetTime(int32_t* year, int32_t* month, int32_t* day, int32_t* dayOfWeek, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t* millisecond) const {
  SYSTEMTIME st;
  // On failure none of the outputs is written.
  if (!ToSystemTime(m_time, st)) return -1;
  if (year) *year = st.wYear;
  if (month) *month = st.wMonth;
  if (day) *day = st.wDay;
  if (dayOfWeek) *dayOfWeek = st.wDayOfWeek;
  if (hour) *hour = st.wHour;
  if (minute) *minute = st.wMinute;
  if (second) *second = st.wSecond;
  if (millisecond) *millisecond = st.wMilliseconds;
  return 0;
}

int32_t XnTimeStamp::AddMonths(int32_t n) {
  SYSTEMTIME st;
  if (!ToSystemTime(m_time, st)) return -1;
  // Counts months from January of the stamp's year as 0. March with n = -5 gives k = -3.
  const int64_t k = int64_t{st.wMonth} - 1 + n;
  // Rounds down, where plain division would round toward zero. For k = -3 the step is -(14 / 12) =
  // -1, and the month becomes -3 + 12 + 1 = 10, October of the year before.
  const int64_t yearStep = k >= 0 ? k / 12 : -((-k + 11) / 12);
  const int64_t year = st.wYear + yearStep;
  // A year the calendar fields cannot hold is a failed conversion.
  if (year < 0 || year > 0xFFFF) return -1;
  st.wYear = static_cast<NS_Tessel::WORD>(year);
  st.wMonth = static_cast<NS_Tessel::WORD>(k - yearStep * 12 + 1);
  int64_t value;
  // The day goes in unchanged, so what happens to one the new month lacks is settled by the host's
  // conversion.
  if (!FromSystemTime(st, value)) return -1;
  m_time = value;
  return 0;
}

// Whole years are multiples of twelve months, so the month number comes out the same and the year
// limits of AddMonths apply.
int32_t XnTimeStamp::AddYears(int32_t n) { return AddMonths(static_cast<int32_t>(int64_t{n} * 12)); }

XnTimeStamp& XnTimeStamp::operator+=(const XnTimeDiff& span) {
  const int64_t value = m_time + span.m_time;
  // A negative result is dropped whole, not clamped to zero: 50 units minus 80 stays 50.
  if (value >= 0) m_time = value;
  return *this;
}

XnTimeStamp& XnTimeStamp::operator-=(const XnTimeDiff& span) {
  const int64_t value = m_time - span.m_time;
  if (value >= 0) m_time = value;
  return *this;
}

// Hands over to the FILETIME assignment, so both sources share one conversion.
XnTimeStamp& XnTimeStamp::operator=(const XnFileStamp& stamp) { return *this = stamp.m_fileTime; }

XnTimeStamp& XnTimeStamp::operator=(const NS_Tessel::FILETIME& time) {
  m_time = FromFileTime(time);
  return *this;
}

int32_t XnTimeStamp::Format(char* out, uint32_t size, const char* format) const {
  // With a size of 0 there is no room even for the terminator, so nothing is written.
  if (!out || size == 0) return 0;
  // Zeroed because the conversion's answer is not looked at: the fields have defined values to
  // format even if it fails.
  SYSTEMTIME st{};
  ToSystemTime(m_time, st);
  // One place is kept for the terminator, so written can reach room and the final zero still fits.
  const uint32_t room = size - 1;
  uint32_t written = 0;
  // Ends the text at the last character that fitted; the early exits in the loop go through here
  // and return 0.
  auto cut = [&] {
    out[written] = 0;
    return 0;
  };
  for (const char* f = format; f && *f;) {
    if (*f == '%') {
      const Tag* tag = MatchTag(f + 1);
      ++f;
      if (!tag) continue;
      f += std::strlen(tag->letters);
      // A tag's text may be cut midway: %yyyy for 2024 in a buffer of 4 leaves "202" and returns
      // 0.
      for (const char c : Render(*tag, st)) {
        if (written == room) return cut();
        out[written++] = c;
      }
      continue;
    }
    // A byte with the top bit set takes its follower along, and the pair is written whole or not
    // at all. A lone one before the terminator counts as a single character.
    const bool pair = (static_cast<unsigned char>(*f) & 0x80) && f[1];
    const uint32_t need = pair ? 2 : 1;
    if (room - written < need) return cut();
    out[written++] = *f++;
    if (pair) out[written++] = *f++;
  }
  // Text that fills the room exactly is still a success: "abc" in a buffer of 4 returns 3.
  out[written] = 0;
  return static_cast<int32_t>(written);
}

int32_t XnTimeStamp::Format(XnStaticStringTemplate<char>& out, const char* format) const {
  SYSTEMTIME st{};
  ToSystemTime(m_time, st);
  // The flag says that this string has a fixed capacity, so appending stops at the first
  // truncation.
  return AppendFormatted(st, out, format, true);
}

int32_t XnTimeStamp::Format(XnDynamicStringTemplate<char>& out, const char* format) const {
  SYSTEMTIME st{};
  ToSystemTime(m_time, st);
  // A growing string is never treated as full, so the whole format is worked through.
  return AppendFormatted(st, out, format, false);
}

int32_t XnTimeStamp::Format(XnStaticStringTemplate<char16_t>& out, const char16_t* format) const {
  SYSTEMTIME st{};
  ToSystemTime(m_time, st);
  // In 16-bit text each unit is copied singly; the lead-byte rule applies to 8-bit characters
  // only.
  return AppendFormatted(st, out, format, true);
}

int32_t XnTimeStamp::Format(XnDynamicStringTemplate<char16_t>& out, const char16_t* format) const {
  SYSTEMTIME st{};
  ToSystemTime(m_time, st);
  return AppendFormatted(st, out, format, false);
}
