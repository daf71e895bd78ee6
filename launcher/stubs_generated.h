// Placeholders for the game's calls that have no implementation on this system: each answers zero,
// is counted, and is named in the log on its first call and in the report after the game.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct StubRow {
  const char* name;  // the routine's full signature
  uint8_t platform;  // 1: a platform call the back end has no answer for
};

inline constexpr int kStubRows = 0;
extern const std::array<StubRow, kStubRows> kStubs;

extern std::atomic<uint64_t> gStubCalls;
// The last placeholder reached, null for none; read by the crash report.
extern std::atomic<const char*> gLastStub;

// Notes a call of one row; other row numbers are ignored.
void kvl_stub_hit(int row);
// Counts a call, logs the first one (or every one with --stub-trace), aborts with --stub-abort.
void kvl_stub_called(const char* name, uint8_t platform, bool first);
int kvl_stub_count();
// Names of the rows reached, in table order, while `capacity` allows; answers how many were reached.
int kvl_stub_hits(const char** list, int capacity);
// Calls counted for a row's name (null or unknown names count 0).
uint64_t kvl_stub_calls_of(const char* name);

// The body every placeholder shares: counts the row and answers a zero of the result type.
template <typename Result>
Result kvl_stub_common(int row) {
  kvl_stub_hit(row);
  if constexpr (!std::is_void_v<Result>) return Result{};
}

namespace kvl::launcher {

// "launcher: N of M stand-ins were reached ..." and one line per reached row, most calls first; nothing
// when there are no stand-ins and none was called.
void LogStubReport();

}  // namespace kvl::launcher
