// Windows memory, counters, critical sections, times, threads and system figures on Linux.
#include "host/tessel_system.h"

#include <sched.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/config.h"
#include "host/arena.h"
#include "host/kells_core.h"

namespace NS_Tessel {

void ZeroMemory(void* p, size_t n) {
  if (n) memset(p, 0, n);
}

void CopyMemory(void* dst, const void* src, size_t n) {
  // memmove, so the two ranges may overlap.
  if (n) memmove(dst, src, n);
}

HGLOBAL GlobalAlloc(UINT flags, size_t n) {
  // The arena is never asked for an empty block; a size of 0 becomes one byte.
  if (n == 0) n = 1;
  return (flags & 0x40) ? kvl::ArenaAllocZeroed(n) : kvl::ArenaAlloc(n);
}

HGLOBAL GlobalFree(HGLOBAL h) {
  kvl::ArenaFree(h);
  return nullptr;
}

// Fixed figures, not the host's real ones. None exceeds 2147483647, so they stay positive in a
// signed 32-bit value.
void GlobalMemoryStatus(MEMORYSTATUS* ms) {
  *ms = {32, 50, 1073741824, 536870912, 1073741824, 536870912, 2147483647, 1073741824};
}

// Atomic, so that counters shared between threads stay right without the callers' locks.
LONG InterlockedIncrement(LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Answers the new value, so the caller that gets 0 knows it dropped the last count.
LONG InterlockedDecrement(LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }

namespace {

// Both live for the whole process: sections may be entered while static objects are destroyed.
std::mutex& HandleTableLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

// Holds pointers, so growing the table never moves a mutex that a thread has locked. Slots are
// never removed, which keeps every number handed out pointing at its own slot.
std::vector<std::recursive_mutex*>& HandleTable() {
  static auto* const table = new std::vector<std::recursive_mutex*>;
  return *table;
}

// Under HandleTableLock: a new slot, its 1-based number.
DWORD AppendSlot() {
  HandleTable().push_back(new std::recursive_mutex);
  return static_cast<DWORD>(HandleTable().size());
}

// Null for 0, for a number past the table and for a deleted slot. The table lock covers only the
// lookup and is released before the caller touches the mutex.
std::recursive_mutex* SlotOf(const GAME_CRITICAL_SECTION* cs) {
  std::lock_guard<std::mutex> hold(HandleTableLock());
  if (*cs == 0 || *cs > HandleTable().size()) return nullptr;
  return HandleTable()[*cs - 1];
}

}  // namespace

// This kind of section keeps a mutex pointer in its own word. The old value is overwritten unread,
// since it may be uninitialised; the first Enter makes the mutex.
void InitializeCriticalSection(CRITICAL_SECTION* cs) { std::atomic_ref<void*>(*cs).store(nullptr); }

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  std::atomic_ref<void*> word(*cs);
  // Acquire pairs with the release store below: a thread that sees the pointer also sees a fully
  // built mutex, so later entries skip the table lock.
  void* m = word.load(std::memory_order_acquire);
  if (!m) {
    // Two threads entering a fresh section at once must share one mutex.
    std::lock_guard<std::mutex> hold(HandleTableLock());
    // Looked at again under the lock, since another thread may have stored its mutex in between.
    m = word.load(std::memory_order_acquire);
    if (!m) {
      m = new std::recursive_mutex;
      word.store(m, std::memory_order_release);
    }
  }
  // Locked after the table lock is released; a thread waiting here would otherwise block first
  // entries to every other section.
  static_cast<std::recursive_mutex*>(m)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (void* m = std::atomic_ref<void*>(*cs).load(std::memory_order_acquire))
    static_cast<std::recursive_mutex*>(m)->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  if (!cs) return;
  // The exchange leaves null behind, so a later Enter builds a new mutex. No thread may hold the
  // section or wait on it at this point.
  delete static_cast<std::recursive_mutex*>(std::atomic_ref<void*>(*cs).exchange(nullptr));
}

// This kind of section is a 1-based number into the handle table, with 0 for none. Its mutex is
// made at once.
void InitializeCriticalSection(GAME_CRITICAL_SECTION* cs) {
  if (!cs) return;
  std::lock_guard<std::mutex> hold(HandleTableLock());
  *cs = 0;
  *cs = AppendSlot();
}

void EnterCriticalSection(GAME_CRITICAL_SECTION* cs) {
  std::recursive_mutex* m;
  {
    std::lock_guard<std::mutex> hold(HandleTableLock());
    // Zeroed or stray memory counts as a section not yet initialised: with 3 slots, a 0 or a 9
    // becomes 4. Number and slot are settled under one lock, so two first entries share the slot.
    if (*cs == 0 || *cs > HandleTable().size()) *cs = AppendSlot();
    m = HandleTable()[*cs - 1];
  }
  if (m) m->lock();
}

void LeaveCriticalSection(GAME_CRITICAL_SECTION* cs) {
  if (std::recursive_mutex* m = SlotOf(cs)) m->unlock();
}

void DeleteCriticalSection(GAME_CRITICAL_SECTION* cs) {
  if (!cs) return;
  std::lock_guard<std::mutex> hold(HandleTableLock());
  if (*cs != 0 && *cs <= HandleTable().size()) {
    delete HandleTable()[*cs - 1];
    // The slot is emptied, not erased, because erasing would shift the numbers of all later
    // sections.
    HandleTable()[*cs - 1] = nullptr;
  }
  *cs = 0;
}

// ---- Times ----

namespace {

constexpr int64_t kTicksPerSecond = 10000000;

// Days from 1970-01-01 in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: 1 March gives 0 and 1 April gives (153 * 1 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, 146097 days. 719468 is the count from 1 March of year 0 to 1970-01-01, so
  // that date gives 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, year 369 of it and day 306, which is month 10
// from March: 1 January, with the year raised by one to 1970.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

const int64_t kDays1904 = DaysFromCivil(1904, 1, 1);

// Rounds down where C++ division rounds towards zero: -1 over 86400 gives -1, not 0. Times before
// 1904 need this for their remainders to stay positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local calendar fields of the wall clock (which the fixed test clock replaces).
struct tm LocalNow() {
  const time_t now = static_cast<time_t>(KellsUtilities::UTimer::GetWallSeconds());
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* st) {
  const struct tm t = LocalNow();
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  // Days of the week are numbered from 1 for Sunday, the same as in FileTimeToSystemTime.
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday + 1);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = 0;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) {
  const int64_t months = static_cast<int64_t>(time->wMonth) - 1;
  // Months outside 1 to 12 carry into the year: month 0 is December of the year before, month 14
  // is February of the next.
  const int64_t year = time->wYear + FloorDiv(months, 12);
  const int64_t month = months - FloorDiv(months, 12) * 12 + 1;
  // The day is added as a plain count, so it may run past its month: 31 April is 1 May.
  const int64_t days = DaysFromCivil(year, month, 1) + time->wDay - 1 - kDays1904;
  const int64_t seconds = days * 86400 + time->wHour * 3600 + time->wMinute * 60 + time->wSecond;
  // Fields from a file can name a time some thirty thousand years past any the count can hold.
  if (seconds > static_cast<int64_t>((uint64_t{INT64_MAX} - kFileTime1904) / kTicksPerSecond)) return 0;
  // Seconds before 1904 are negative; converted to unsigned, they wrap and the sum still moves
  // back from the 1904 value.
  const uint64_t ft = kFileTime1904 + static_cast<uint64_t>(seconds * kTicksPerSecond);
  out->dwLowDateTime = static_cast<DWORD>(ft);
  out->dwHighDateTime = static_cast<DWORD>(ft >> 32);
  return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  const uint64_t value = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  // The unsigned difference read as signed undoes that wrap. Fractions of a second are dropped
  // towards the earlier second.
  const int64_t seconds = FloorDiv(static_cast<int64_t>(value - kFileTime1904), kTicksPerSecond);
  const int64_t days = FloorDiv(seconds, 86400);
  // Lies in 0 to 86399: one second before 1904 gives day -1 and rest 86399, so 23:59:59 on 31
  // December 1903.
  const int64_t rest = seconds - days * 86400;
  int64_t y, m, d;
  CivilFromDays(days + kDays1904, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  // 1 January 1904 was a Friday: day 0 gives 5 + 1 = 6, counting Sunday as 1.
  st->wDayOfWeek = static_cast<WORD>((days + 5) - FloorDiv(days + 5, 7) * 7 + 1);
  st->wDay = static_cast<WORD>(d);
  st->wHour = static_cast<WORD>(rest / 3600);
  st->wMinute = static_cast<WORD>(rest / 60 % 60);
  st->wSecond = static_cast<WORD>(rest % 60);
  st->wMilliseconds = 0;
  return 1;
}

namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// The weekday shift of each month, for a year in which January and February count with the year
// before.
constexpr int kMonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

// Pads with zeros but never cuts: 5 at least 2 wide is "05", 12 at least 1 wide is "12".
std::string Digits(long value, int atLeast) {
  char text[32];
  snprintf(text, sizeof text, "%0*ld", atLeast, value);
  return text;
}

// Runs of one repeated token letter become the token's text; apostrophes quote literal text.
std::string ExpandPicture(const char* picture, const char* letters,
                          const std::function<std::string(char letter, int run)>& token) {
  std::string out;
  const size_t n = strlen(picture);
  for (size_t i = 0; i < n;) {
    const char c = picture[i];
    if (c == '\'') {
      // A lone apostrophe at the very end adds nothing.
      if (i + 1 == n) break;
      ++i;
      while (i < n) {
        if (picture[i] != '\'') {
          out += picture[i++];
        } else if (i + 1 < n && picture[i + 1] == '\'') {
          // A doubled apostrophe inside a quote stands for one: 'o''clock' gives o'clock. A quote
          // left open runs to the end of the picture.
          out += '\'';
          i += 2;
        } else {
          ++i;
          break;
        }
      }
    } else if (strchr(letters, c)) {
      int run = 0;
      while (i < n && picture[i] == c) ++run, ++i;
      // One call for the whole run, so "dddd" asks for letter d with run 4 and not four times for
      // d.
      out += token(c, run);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The month must be 1 to 12, since it indexes the table; GetDateFormatA checks that first.
long DaysInMonth(long year, long month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Sizes count the terminator. A size of 0 asks for the room needed; a missing or short buffer
// answers 0 and is left untouched.
int Deliver(const std::string& text, char* buffer, int size) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (!buffer || size < needed) return 0;
  memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
  return needed;
}

}  // namespace

int GetDateFormatA(DWORD, DWORD, const SYSTEMTIME* st, const char* picture, char* buffer, int size) {
  long year, month, day;
  if (st) {
    year = st->wYear, month = st->wMonth, day = st->wDay;
  } else {
    const struct tm t = LocalNow();
    year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
  }
  // A day that no month has (day 0, or past the end of its month) is a bad argument; the weekday
  // rule would index the name table out of range.
  if (day < 1 || (month >= 1 && month <= 12 && day > DaysInMonth(year, month))) return 0;
  // These zeros stay for a month outside 1 to 12, which keeps both name lookups inside their
  // tables. Digits still print the month as given.
  int monthIndex = 0, weekday = 0;
  if (month >= 1 && month <= 12) {
    monthIndex = static_cast<int>(month - 1);
    const long y = month <= 2 ? year - 1 : year;
    // Worked out from the date; the caller's wDayOfWeek is not read. 1 January 2000 gives 1 + 0 +
    // 1999 + 499 - 19 + 4 = 2484, and 2484 % 7 = 6, Saturday.
    weekday = static_cast<int>((day + kMonthOffsets[monthIndex] + y + y / 4 - y / 100 + y / 400) % 7);
  }
  const std::string text = ExpandPicture(picture ? picture : "dddd, MMMM d, yyyy", "dMy", [&](char c, int r) {
    switch (c) {
      case 'd':
        if (r >= 4) return std::string(kDayNames[weekday]);
        if (r == 3) return std::string(kDayNames[weekday], 3);
        return Digits(day, r);
      case 'M':
        if (r >= 4) return std::string(kMonthNames[monthIndex]);
        if (r == 3) return std::string(kMonthNames[monthIndex], 3);
        return Digits(month, r);
      default:
        // For 2005, "yyyy" gives 2005, "yy" gives 05 and "y" gives 5.
        return r >= 3 ? Digits(year, 4) : Digits(year % 100, r);
    }
  });
  return Deliver(text, buffer, size);
}

int GetTimeFormatA(DWORD, DWORD, const SYSTEMTIME* st, const char* picture, char* buffer, int size) {
  long hour, minute, second;
  if (st) {
    hour = st->wHour, minute = st->wMinute, second = st->wSecond;
  } else {
    const struct tm t = LocalNow();
    hour = t.tm_hour, minute = t.tm_min, second = t.tm_sec;
  }
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const long hour12 = hour % 12 == 0 ? 12 : hour % 12;
  const std::string text = ExpandPicture(picture ? picture : "h:mm:ss tt", "hHmst", [&](char c, int r) {
    switch (c) {
      case 'H':
        return Digits(hour, r);
      case 'h':
        return Digits(hour12, r);
      case 'm':
        return Digits(minute, r);
      case 's':
        return Digits(second, r);
      default:
        // Only t reaches this case: "t" gives A or P, a longer run gives AM or PM.
        return std::string(hour < 12 ? "AM" : "PM", r == 1 ? 1 : 2);
    }
  });
  return Deliver(text, buffer, size);
}

// ---- Threads, waiting, system ----

uintptr_t _beginthreadex(void*, unsigned, unsigned (*fn)(void*), void* arg, unsigned, unsigned* threadId) {
  static std::atomic<uint32_t> counter{0};
  if (!fn) return 0;
  try {
    // The thread is detached, so nothing can join it and its result is dropped. What arg points to
    // must live as long as the thread uses it.
    std::thread([fn, arg] { fn(arg); }).detach();
  } catch (const std::system_error&) {
    return 0;
  }
  // Numbers start at 1 because 0 means failure. The thread may already be running before its
  // number is stored.
  const uint32_t number = ++counter;
  if (threadId) *threadId = number;
  return number;
}

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // Waits for ever: each day's sleep is followed by another, and a signal only starts the next one
  // early.
  if (ms == 0xFFFFFFFF) {
    for (;;) {
      struct timespec day = {86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  // 1500 ms becomes 1 second and 500000000 nanoseconds.
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  // A signal ends the sleep early with the remaining time written to left, so the loop sleeps only
  // the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

BOOL SetEvent(HANDLE) { return 0; }

BOOL GetDiskFreeSpace(const char*, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                      DWORD* totalClusters) {
  const std::string folder = kvl::config().userFolder.empty() ? "/" : kvl::config().userFolder.string();
  struct statvfs fs;
  // The root's figures stand in when the user folder cannot be queried, for example before it
  // exists.
  if (statvfs(folder.c_str(), &fs) != 0 && statvfs("/", &fs) != 0) return 0;
  const uint64_t fragment = fs.f_frsize;
  // Free clusters times bytes per sector stays below 2 GiB, as 32-bit callers expect.
  const uint64_t freeCap = fragment ? 0x7FFFFFFFull / fragment : 0x3FFFFF;
  if (sectorsPerCluster) *sectorsPerCluster = 1;
  if (bytesPerSector) *bytesPerSector = fragment ? static_cast<DWORD>(fragment) : 512;
  if (freeClusters) *freeClusters = static_cast<DWORD>(std::min<uint64_t>(fs.f_bavail, freeCap));
  if (totalClusters) *totalClusters = static_cast<DWORD>(std::min<uint64_t>(fs.f_blocks, 0xFFFFFFFFull));
  return 1;
}

DWORD GetTempPath(DWORD size, char* buffer) {
  std::error_code error;
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error || path.empty()) path = "/tmp";
  if (path.back() != '/') path += '/';
  // Strictly less, to leave room for the terminator: "/tmp/" has length 5 and needs a size of 6.
  // The length is returned either way, so an answer not below size means nothing was copied.
  if (path.size() < size && buffer) memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

}  // namespace NS_Tessel
