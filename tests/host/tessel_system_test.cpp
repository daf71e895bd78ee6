#include "host/tessel_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/arena.h"
#include "host/code_pages.h"
#include "host/kells_core.h"
#include "tests/host/fresh_process.h"

namespace {

using namespace NS_Tessel;

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

// Nothing is checked here, so callers can build month 0 or 31 April on purpose. The weekday and
// milliseconds stay 0.
SYSTEMTIME Day(WORD y, WORD m, WORD d, WORD h = 0, WORD min = 0, WORD s = 0) {
  SYSTEMTIME st = {};
  st.wYear = y, st.wMonth = m, st.wDay = d, st.wHour = h, st.wMinute = min, st.wSecond = s;
  return st;
}

// The returned count includes the terminator, so an empty picture gives 1 and an empty string,
// while a refusal gives 0 and "<failed>". A null st asks for the current time.
std::string Date(const SYSTEMTIME* st, const char* picture) {
  char text[128];
  const int n = GetDateFormatA(0, 0, st, picture, text, sizeof text);
  return n > 0 ? std::string(text) : "<failed>";
}

std::string Time(const SYSTEMTIME* st, const char* picture) {
  char text[128];
  const int n = GetTimeFormatA(0, 0, st, picture, text, sizeof text);
  return n > 0 ? std::string(text) : "<failed>";
}

TEST(FileTime, CountsFromTheFixed1904Value) {
  FILETIME ft;
  SYSTEMTIME st = Day(1904, 1, 1);
  EXPECT_EQ(SystemTimeToFileTime(&st, &ft), 1);
  // This base is fixed and is not the exact count from 1601, which would be 95616288000000000. Do
  // not recompute it from the calendar.
  EXPECT_EQ(FileTimeValue(ft), 95616284229632000ull);

  SYSTEMTIME back;
  EXPECT_EQ(FileTimeToSystemTime(&ft, &back), 1);
  EXPECT_EQ(back.wYear, 1904);
  // Weekdays count from Sunday = 1 here, so Friday is 6; Win32 itself counts Sunday as 0.
  EXPECT_EQ(back.wDayOfWeek, 6) << "1904-01-01 was a Friday";

  st = Day(1904, 1, 1, 0, 0, 1);
  SystemTimeToFileTime(&st, &ft);
  // One second is 10,000,000 units of 100 ns.
  EXPECT_EQ(FileTimeValue(ft), 95616284229632000ull + 10000000);

  // Month 0 is December of the year before; the weekday and milliseconds are not read.
  SYSTEMTIME month0 = Day(2024, 0, 31, 23, 59, 59), december = Day(2023, 12, 31, 23, 59, 59);
  month0.wDayOfWeek = 4, month0.wMilliseconds = 999;
  FILETIME a, b;
  SystemTimeToFileTime(&month0, &a);
  SystemTimeToFileTime(&december, &b);
  EXPECT_EQ(FileTimeValue(a), FileTimeValue(b));

  // Round trip, including a date before 1904 (seconds round towards minus infinity).
  for (const SYSTEMTIME& in : {Day(2024, 3, 5, 13, 5, 9), Day(1903, 12, 31, 23, 59, 59), Day(2000, 2, 29)}) {
    FILETIME t;
    SystemTimeToFileTime(&in, &t);
    // The largest fraction below one second must not change the seconds. For 1903-12-31 23:59:59
    // the time is then one unit before the 1904 base; rounding towards zero would turn it into
    // 1904-01-01 00:00:00.
    const uint64_t withFraction = FileTimeValue(t) + 9999999;
    t = {static_cast<DWORD>(withFraction), static_cast<DWORD>(withFraction >> 32)};
    SYSTEMTIME out;
    FileTimeToSystemTime(&t, &out);
    EXPECT_EQ(std::vector<int>({out.wYear, out.wMonth, out.wDay, out.wHour, out.wMinute, out.wSecond}),
              std::vector<int>({in.wYear, in.wMonth, in.wDay, in.wHour, in.wMinute, in.wSecond}));
  }
  SYSTEMTIME tuesday;
  FILETIME t;
  SYSTEMTIME march5 = Day(2024, 3, 5);
  SystemTimeToFileTime(&march5, &t);
  FileTimeToSystemTime(&t, &tuesday);
  EXPECT_EQ(tuesday.wDayOfWeek, 3);
}

// Fields read from a file may lie past the largest count: such a time is refused, out left alone.
TEST(FileTime, ATimePastTheLargestCountIsRefused) {
  FILETIME ft{1, 2};
  // 65535 months add about 5461 years, which puts the date near year 71,000. That is about 2.2e19
  // units, more than 64 bits hold (1.8e19). The end of year 30000 is about 9.0e18 and still fits.
  SYSTEMTIME far = Day(65535, 65535, 65535, 65535, 65535, 65535);
  EXPECT_EQ(SystemTimeToFileTime(&far, &ft), 0);
  EXPECT_EQ(FileTimeValue(ft), (uint64_t{2} << 32) | 1);
  SYSTEMTIME late = Day(30000, 12, 31, 23, 59, 59);
  EXPECT_EQ(SystemTimeToFileTime(&late, &ft), 1);
  SYSTEMTIME back;
  FileTimeToSystemTime(&ft, &back);
  EXPECT_EQ(back.wYear, 30000);
}

TEST(DateTimePictures, Table) {
  const SYSTEMTIME march5 = Day(2024, 3, 5, 13, 5, 9), midnight = Day(2024, 3, 5, 0, 7, 9);
  const SYSTEMTIME badMonth = Day(2024, 13, 5);
  struct Row {
    bool date;
    const SYSTEMTIME* st;
    const char* picture;
    const char* expected;
  };
  // A null picture selects the long date or the 12-hour time. Inside quotes a doubled apostrophe
  // stands for one, so 'd''' gives d'. Five y letters still give the four-digit year, and a single
  // t gives only the first letter of AM or PM. Month 13 is not refused: the names fall back to the
  // first of each list, Sunday and January.
  const Row rows[] = {
      {true, &march5, nullptr, "Tuesday, March 5, 2024"},
      {true, &march5, "dd/MM/yy", "05/03/24"},
      {true, &march5, "ddd MMM", "Tue Mar"},
      {true, &march5, "'d'''", "d'"},
      {true, &march5, "d 'of' M, yyyyy", "5 of 3, 2024"},
      {true, &march5, "d'", "5"},              // a closing apostrophe at the end ends the text
      {true, &march5, "'open d", "open d"},    // unclosed literal runs to the end
      {true, &badMonth, "dddd MMMM", "Sunday January"},
      {true, &march5, "", ""},
      {false, &midnight, nullptr, "12:07:09 AM"},
      {false, &march5, "HH:mm t", "13:05 P"},
      {false, &march5, "hh 'h' tt", "01 h PM"},
      {false, &midnight, "H:m:s", "0:7:9"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.date ? Date(r.st, r.picture) : Time(r.st, r.picture), r.expected) << (r.picture ? r.picture : "(null)");
}

TEST(DateTimePictures, DaysNoMonthHasAreRefused) {
  // Day 0 is refused whatever the month, also with month 13, though the table above accepts month
  // 13 with day 5. 2023 is no leap year, so its 29 February is refused.
  const SYSTEMTIME refused[] = {Day(2024, 3, 0), Day(0, 1, 0), Day(2023, 2, 29), Day(2024, 4, 31), Day(2024, 13, 0)};
  for (const SYSTEMTIME& st : refused) {
    char text[64] = "untouched";
    EXPECT_EQ(GetDateFormatA(0, 0, &st, nullptr, text, sizeof text), 0) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    // Asking only for the size is refused too, so a caller cannot get a length for a date that
    // will not format.
    EXPECT_EQ(GetDateFormatA(0, 0, &st, nullptr, nullptr, 0), 0);
    EXPECT_STREQ(text, "untouched");
  }
  // The last valid day of a month is the other side of the same limit and must still format.
  const SYSTEMTIME leapDay = Day(2024, 2, 29), lastDay = Day(2023, 12, 31);
  EXPECT_EQ(Date(&leapDay, "dddd d MMMM"), "Thursday 29 February");
  EXPECT_EQ(Date(&lastDay, "ddd d"), "Sun 31");
}

TEST(DateTimePictures, BufferSizes) {
  const SYSTEMTIME st = Day(2024, 3, 5);
  char text[16];
  memset(text, 'x', sizeof text);
  // Sizes count the terminator: "05/03/24" has 8 characters and needs 9. Room for 8 is refused
  // whole rather than cut short.
  EXPECT_EQ(GetDateFormatA(0, 0, &st, "dd/MM/yy", nullptr, 0), 9);
  EXPECT_EQ(GetDateFormatA(0, 0, &st, "dd/MM/yy", text, 8), 0);
  EXPECT_EQ(text[0], 'x') << "nothing written";
  EXPECT_EQ(GetDateFormatA(0, 0, &st, "dd/MM/yy", text, 9), 9);
  EXPECT_STREQ(text, "05/03/24");
  EXPECT_EQ(GetTimeFormatA(0, 0, &st, "HH", nullptr, 0), 3);
  EXPECT_EQ(GetTimeFormatA(0, 0, &st, "HH", text, 2), 0);
}

// The fixed clock decides once per process, so each setting runs in its own child, in UTC.
TEST(FixedClock, FiguresAndLocalPictures) {
  // In the parent this runs the same test in a child and returns; only the child goes on to the
  // checks below. TZ is set because the pictures show local time.
  if (kvl::test::RanInFreshProcess({{"KVL_FIXED_CLOCK", "16667"}, {"TZ", "UTC"}})) return;
  ASSERT_TRUE(kvl::FixedClock());
  using KellsUtilities::UTimer;
  // The clock is step times pass plus 1000 microseconds for each yield: 16667 * 60 + 3 * 1000 =
  // 1003020.
  EXPECT_EQ(kvl::FixedClockMicros(16667, 60, 3), 1003020u);
  // No main loop runs here: this is pass 1.
  kvl::FixedClockYield();
  kvl::FixedClockYield();
  kvl::FixedClockYield();
  struct Row {
    const char* what;
    int64_t got, expected;
  };
  // Pass 1 with three yields gives 19667 microseconds. That is less than a second, so the wall
  // clock still shows its starting value, 2001-01-01 00:00:00 UTC.
  const Row rows[] = {
      {"microseconds", static_cast<int64_t>(UTimer::GetAbsolute()), 16667 + 3000},
      {"nanoseconds", static_cast<int64_t>(UTimer::GetAbsoluteCycles()), (16667 + 3000) * 1000},
      {"wall seconds", UTimer::GetWallSeconds(), 978307200},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
  EXPECT_EQ(Date(nullptr, nullptr), "Monday, January 1, 2001");
  EXPECT_EQ(Time(nullptr, "HH:mm:ss"), "00:00:00");
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The third figure is the weekday: Monday is 2 when Sunday is 1.
  EXPECT_EQ(std::vector<int>({now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour}),
            std::vector<int>({2001, 1, 2, 1, 0}));
  KellsUtilities::UTimer timer;
  timer.SetRate(500, 1);
  // The deadline is the current reading plus 500. The exact sum holds because reading the fixed
  // clock does not move it.
  EXPECT_EQ(timer.mNextDeadline, 16667u + 3000 + 500);
}

TEST(FixedClock, StepIsLoggedOnceAndOnlyWhenPositive) {
  const auto on = kvl::test::RunFreshChild("FixedClock.Probe", {{"KVL_FIXED_CLOCK", "16667"}});
  EXPECT_EQ(on.exitCode, 0) << on.out;
  EXPECT_NE(on.err.find("platform: fixed clock: 16667 microseconds a pass (KVL_FIXED_CLOCK, a test run)\n"),
            std::string::npos) << on.err;
  // With these settings the clock stays off, so the probe's own expectation fails and the child
  // exits with 1. That failure is the result wanted here.
  for (const char* off : {"0", "-5", "abc", ""}) {
    const auto r = kvl::test::RunFreshChild("FixedClock.Probe", {{"KVL_FIXED_CLOCK", off}});
    EXPECT_EQ(r.exitCode, 1) << off << r.out;
    EXPECT_EQ(r.err.find("fixed clock"), std::string::npos) << off;
  }
  // Leading digits are enough; the text after them is ignored.
  EXPECT_EQ(kvl::ParseFixedClockStep("250us"), 250u);
}

// Run by the test above in a child: passes only when the fixed clock is on.
TEST(FixedClock, Probe) {
  // Without this skip, an ordinary run of the whole suite would fail here, as the fixed clock is
  // normally off.
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "run in a child";
  KellsUtilities::UTimer::GetAbsolute();
  EXPECT_TRUE(kvl::FixedClock());
}

TEST(CriticalSection, HostFormIsRecursiveAndMadeOnceUnderRace) {
  for (int round = 0; round < 20; ++round) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Initializing only clears the pointer. The lock itself is made by the first entry, so the
    // four threads below race to make it, and the rounds repeat that race.
    EXPECT_EQ(cs, nullptr);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) {
          EnterCriticalSection(&cs);
          // The second entry by the same thread would hang if the lock were not recursive.
          EnterCriticalSection(&cs);
          // A plain long on purpose: if two threads ever held different locks, updates could be
          // lost and the total would miss 4 * 1000.
          ++counter;
          LeaveCriticalSection(&cs);
          LeaveCriticalSection(&cs);
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
    DeleteCriticalSection(&cs);
    EXPECT_EQ(cs, nullptr);
  }
  // The cast picks the host overload; a null pointer must be accepted.
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(nullptr));
}

TEST(CriticalSection, GameFormSlotsAndDeletedCopies) {
  // The game form is a slot number instead of a pointer, and 0 means no slot yet.
  GAME_CRITICAL_SECTION cs = 0;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&cs);  // the first entry makes the slot
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  ASSERT_NE(cs, 0u);

  // Game code may copy the number, so a copy can outlive the slot. Since numbers are not reused,
  // the stale copy cannot lock a slot made later.
  GAME_CRITICAL_SECTION copy = cs;
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs, 0u);
  EnterCriticalSection(&copy);  // a deleted slot: returns without locking
  LeaveCriticalSection(&copy);
  EnterCriticalSection(&cs);
  EXPECT_GT(cs, copy) << "a fresh slot; slot numbers are never given out twice";
  LeaveCriticalSection(&cs);

  GAME_CRITICAL_SECTION made = 0;
  InitializeCriticalSection(&made);
  // Unlike the host form, initializing the game form gives out a slot at once.
  EXPECT_GT(made, cs);
  DeleteCriticalSection(&made);
  InitializeCriticalSection(static_cast<GAME_CRITICAL_SECTION*>(nullptr));
}

TEST(Interlocked, CountersSharedBetweenThreadsStayExact) {
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Two steps up and one down leave 1 per round, so 4 threads * 20000 rounds give 80000. A
        // lost update in either direction changes the total.
        InterlockedIncrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  // The call returns the value after the change, not before it.
  EXPECT_EQ(InterlockedDecrement(&counter), 79999);
}

TEST(TextConversion, SingleByteGameLanguage) {
  char narrow[8];
  BOOL usedDefault = 5;
  // U+20AC has no byte in this page and becomes '?', while U+00E9 maps to 0xE9. The flag starts at
  // 5 to show that it is written both when a character was replaced (1) and when none was (0).
  EXPECT_EQ(WideCharToMultiByte(0, 0, u"a\u20AC\u00E9", 3, narrow, 8, nullptr, &usedDefault), 3);
  EXPECT_EQ(std::string(narrow, 3), "a?\xE9");
  EXPECT_EQ(usedDefault, 1);
  // Length -1 means up to and including the terminator, so two letters count as 3.
  EXPECT_EQ(WideCharToMultiByte(0, 0, u"ab", -1, narrow, 8, "#", &usedDefault), 3);
  EXPECT_EQ(usedDefault, 0);
  EXPECT_STREQ(narrow, "ab");
  EXPECT_EQ(WideCharToMultiByte(0, 0, u"abc", 3, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(0, 0, u"abc", 3, narrow, 2, nullptr, nullptr), 0) << "too small";

  char16_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(0, 0, "x\xE9", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"x\u00E9");
  EXPECT_EQ(MultiByteToWideChar(0, 0, "xyz", 3, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(0, 0, "xyz", 3, wide, 2), 0);
  // A source length of 0 is refused, unlike -1.
  EXPECT_EQ(MultiByteToWideChar(0, 0, "xyz", 0, wide, 2), 0);
}

TEST(TextConversion, NegativeRoomIsRefusedInEveryPage) {
  for (uint32_t page : {0u, 932u}) {
    kvl::SetGameCodePage(page);
    char narrow[4] = {'k', 'k', 'k', 'k'};
    char16_t wide[4] = {u'k', u'k', u'k', u'k'};
    // Taken as unsigned, a negative room would look huge and let the conversion write past the
    // buffer. The k bytes show that nothing was written.
    for (int room : {-1, -2, INT_MIN}) {
      EXPECT_EQ(WideCharToMultiByte(0, 0, u"abc", 3, narrow, room, nullptr, nullptr), 0) << page << " " << room;
      EXPECT_EQ(MultiByteToWideChar(0, 0, "abc", -1, wide, room), 0) << page << " " << room;
    }
    EXPECT_EQ(std::string(narrow, 4), "kkkk");
    EXPECT_EQ(std::u16string(wide, 4), u"kkkk");
  }
  // The page is process-wide; leaving 932 set would change the results of later tests.
  kvl::SetGameCodePage(0);
}

TEST(StringHelpers, FoldedComparesAndDecimals) {
  EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
  // The results are exactly -1, 0 or 1, not a difference of characters.
  EXPECT_EQ(_stricmp("abc", "ABD"), -1);
  EXPECT_EQ(_stricmp("abcd", "ABC"), 1);
  EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
  EXPECT_EQ(_wcsicmp(u"Straße", u"STRAßE"), 0);
  EXPECT_EQ(_wcsicmp(u"\u00C9", u"\u00E9"), -1) << "only A to Z fold here";
  // The counted wide compare folds accented Latin letters as well, unlike _wcsicmp above. U+00D7
  // and U+00F7 lie 0x20 apart just like such a letter pair, so they need an exception.
  EXPECT_EQ(_wcsnicmp(u"\u00C9t\u00C9", u"\u00E9T\u00E9", 3), 0);
  EXPECT_NE(_wcsnicmp(u"\u00D7", u"\u00F7", 1), 0) << "the multiplication sign does not fold";
  char text[16];
  // INT_MIN has no positive counterpart in an int, so simply negating it would overflow.
  EXPECT_STREQ(_itoa(INT_MIN, text, 10), "-2147483648");
  char16_t wide[16];
  EXPECT_EQ(std::u16string(_itow(-42, wide, 10)), u"-42");
  char* copy = _strdup("kept");
  EXPECT_STREQ(copy, "kept");
  // The copy comes from the C heap, not the arena, and the caller frees it.
  free(copy);
}

TEST(System, MemoryThreadsSleepDiskAndTempPath) {
  // A request for 0 bytes still gives a real arena block, of size 1.
  void* h = GlobalAlloc(0x40, 0);
  EXPECT_TRUE(kvl::InArena(h));
  EXPECT_EQ(kvl::ArenaSize(h), 1u);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalAlloc(0x40, static_cast<size_t>(-1)), nullptr) << "refused, not a wrapped size";
  MEMORYSTATUS ms;
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwLength, 32u);

  // The threads are detached and bump a counter that outlives the test; it starts from none each
  // time, or a second run in one process would find the first run's two already counted and judge
  // before its own threads had run.
  static std::atomic<int> ran{0};
  ran = 0;
  unsigned id = 0;
  const uintptr_t first = _beginthreadex(nullptr, 0, [](void*) -> unsigned { ++ran; return 0; }, nullptr, 0, &id);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(id, first);
  // Thread handles are consecutive numbers, and a null id pointer is allowed. A null thread
  // function below gives 0.
  EXPECT_EQ(_beginthreadex(nullptr, 0, [](void*) -> unsigned { ++ran; return 0; }, nullptr, 0, nullptr), first + 1);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
  for (int i = 0; i < 3000 && ran < 2; ++i) Sleep(10);  // up to 30 s, however late a loaded machine runs them
  EXPECT_EQ(ran.load(), 2);

  Sleep(0);
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));

  DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  ASSERT_EQ(GetDiskFreeSpace(nullptr, &sectors, &bytes, &freeClusters, &total), 1);
  EXPECT_EQ(sectors, 1u);
  EXPECT_GT(bytes, 0u);
  // Free space is reported below 2 GiB, so the byte count fits a signed 32-bit number. With one
  // sector per cluster, clusters times bytes is the whole figure.
  EXPECT_LT(uint64_t{freeClusters} * bytes, 0x80000000ull);
  EXPECT_EQ(GetDiskFreeSpace(nullptr, nullptr, nullptr, nullptr, nullptr), 1);

  const char* old = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  char path[16];
  memset(path, 'x', sizeof path);
  // "/var/tmp/" is 9 characters with the added slash, and the terminator makes 10. The result is 9
  // whether or not it was copied, so a caller has to compare it with the room given.
  EXPECT_EQ(GetTempPath(9, path), 9u);
  EXPECT_EQ(path[0], 'x') << "no room for the terminator: nothing copied";
  EXPECT_EQ(GetTempPath(10, path), 9u);
  EXPECT_STREQ(path, "/var/tmp/");
  // A slash already at the end is not doubled, so the length stays 9.
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(GetTempPath(0, nullptr), 9u);
  // An unset variable is removed again rather than left set to an empty string.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
