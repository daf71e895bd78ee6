// Generated from the list of the game's calls without an implementation: one row per routine, each
// placeholder a one-line body over kvl_stub_common. Regenerate rather than edit the rows by hand.
#include "launcher/stubs_generated.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "base/log.h"

// No call of the program is left without an implementation, so the table is empty.
const std::array<StubRow, kStubRows> kStubs = {};

std::atomic<uint64_t> gStubCalls{0};
std::atomic<const char*> gLastStub{nullptr};

namespace {

// Placeholders are reached from the sound and download threads too: one atomic count per row and
// one reached byte per row, so no shared structure is ever changed.
std::array<std::atomic<uint64_t>, kStubRows> gStubCallsByName{};
std::array<std::atomic<uint8_t>, kStubRows> gStubReached{};

int RowOfName(const char* name) {
  for (int row = 0; row < kStubRows; ++row)
    if (kStubs[row].name == name) return row;
  return -1;
}

}  // namespace

void kvl_stub_hit(int row) {
  if (row < 0 || row >= kStubRows) return;
  const bool first = gStubReached[row].exchange(1) == 0;
  kvl_stub_called(kStubs[row].name, kStubs[row].platform, first);
}

void kvl_stub_called(const char* name, uint8_t platform, bool first) {
  gStubCalls.fetch_add(1);
  const int row = RowOfName(name);
  if (row >= 0) gStubCallsByName[row].fetch_add(1);
  gLastStub.store(name);
  if (first || gTraceStubs)
    kvl::LogLine(platform == 1 ? "unimplemented platform call: " : "not wired up yet (does nothing): ", name);
  if (gAbortOnStub) abort();
}

int kvl_stub_count() { return kStubRows; }

int kvl_stub_hits(const char** list, int capacity) {
  int reached = 0;
  for (int row = 0; row < kStubRows; ++row) {
    if (gStubReached[row].load() == 0) continue;
    if (list && reached < capacity) list[reached] = kStubs[row].name;
    ++reached;
  }
  return reached;
}

uint64_t kvl_stub_calls_of(const char* name) {
  const int row = name ? RowOfName(name) : -1;
  return row >= 0 ? gStubCallsByName[row].load() : 0;
}

namespace kvl::launcher {

void LogStubReport() {
  std::vector<const char*> reached(kvl_stub_count() + 1);
  const int count = kvl_stub_hits(reached.data(), static_cast<int>(reached.size()));
  const uint64_t allCalls = gStubCalls.load();
  // With no stand-in left and none called the report would say nothing, on every run.
  if (count == 0 && kvl_stub_count() == 0 && allCalls == 0) return;
  LogRawF("launcher: %d of %d stand-ins were reached (%ld calls in all)\n", count, kvl_stub_count(),
          static_cast<long>(allCalls));
  std::vector<std::pair<uint64_t, const char*>> byCount;
  for (int row = 0; row < kStubRows; ++row) {
    const uint64_t calls = gStubCallsByName[row].load();
    if (calls > 0) byCount.emplace_back(calls, kStubs[row].name);
  }
  std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [calls, name] : byCount) LogRawF("launcher: %10ld calls  %s\n", static_cast<long>(calls), name);
}

}  // namespace kvl::launcher
