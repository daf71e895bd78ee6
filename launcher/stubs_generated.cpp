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
#include "launcher/stub_callers_standin.h"

const StubRow kStubs[kStubRows] = {
    {"SndDoImmediate_(void*, SndCommand const*)", 0},
    {"USoundChannel_Callback(CSprocketsChannelMac*, SndCommand*)", 0},
    {"USoundChannel_Destruct(CSprocketsChannelMac*, short)", 0},
    {"USoundChannel_Construct(CSprocketsChannelMac*, int)", 0},
    {"KellsUtilities::SendToChannel(CSprocketsChannel*, KellsUtilities::UCommand&)", 1},
    {"KellsUtilities::SendToChannel(CSprocketsChannelMac*, KellsUtilities::UCommand&)", 1},
    {"KellsUtilities::USoundBuffer_Construct(void*, void*, unsigned int, unsigned char, double, unsigned int, int)", 1},
    {"v51070_callee::NocaseLess(void const*, void const*)", 0},
    {"v51070_callee::WStringDtor(void*, short)", 0},
    {"v51070_callee::NocaseCompare(void const*, unsigned int, unsigned int, void const*, unsigned int)", 0},
    {"v51070_callee::WLess(void const*, void const*)", 0},
    {"v51070_callee::WCompare(void const*, unsigned int, unsigned int, void const*, unsigned int)", 0},
    {"v51126_callee::NocaseLess(void const*, void const*)", 0},
    {"v51126_callee::StringDtor(void*, short)", 0},
    {"v51126_callee::WStringDtor(void*, short)", 0},
    {"v51126_callee::WStringLess(void const*, void const*)", 0},
    {"v51126_callee::NocaseInsertNodeAt(void*, unsigned int, bool, bool, void const*)", 0},
    {"v51126_callee::WStringInsertNodeAt(void*, unsigned int, bool, bool, void const*)", 0},
    {"v51126_callee::ArgumentVectorTearDown(void*)", 0},
    {"v51126_callee::CursorAdd(MslArgumentCursor*, int)", 0},
    {"online_parse_callee::ParserParse(void*)", 0},
    {"online_parse_callee::ParserSetup(void*, void const*, void*, unsigned char const*)", 0},
    {"online_parse_callee::ParserSkipWhitespace(void*)", 0},
    {"online_parser_callee::ParserCtor(void*)", 0},
    {"online_parser_callee::ParserDtor(void*, short)", 0},
    {"online_parser_callee::ListClear(void*)", 0},
};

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
  LogRawF("launcher: %d of %d stand-ins were reached (%ld calls in all)\n", count, kvl_stub_count(),
          static_cast<long>(gStubCalls.load()));
  std::vector<std::pair<uint64_t, const char*>> byCount;
  for (int row = 0; row < kStubRows; ++row) {
    const uint64_t calls = gStubCallsByName[row].load();
    if (calls > 0) byCount.emplace_back(calls, kStubs[row].name);
  }
  std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [calls, name] : byCount) LogRawF("launcher: %10ld calls  %s\n", static_cast<long>(calls), name);
}

}  // namespace kvl::launcher


short SndDoImmediate_(void*, SndCommand const*) { return kvl_stub_common<short>(0); }
void USoundChannel_Callback(CSprocketsChannelMac*, SndCommand*) { return kvl_stub_common<void>(1); }
void USoundChannel_Destruct(CSprocketsChannelMac*, short) { return kvl_stub_common<void>(2); }
void USoundChannel_Construct(CSprocketsChannelMac*, int) { return kvl_stub_common<void>(3); }
namespace KellsUtilities {
int SendToChannel(CSprocketsChannel*, KellsUtilities::UCommand&) { return kvl_stub_common<int>(4); }
int SendToChannel(CSprocketsChannelMac*, KellsUtilities::UCommand&) { return kvl_stub_common<int>(5); }
void* USoundBuffer_Construct(void*, void*, unsigned int, unsigned char, double, unsigned int, int) { return kvl_stub_common<void*>(6); }
}  // namespace KellsUtilities

namespace v51070_callee {
bool NocaseLess(void const*, void const*) { return kvl_stub_common<bool>(7); }
void WStringDtor(void*, short) { return kvl_stub_common<void>(8); }
int NocaseCompare(void const*, unsigned int, unsigned int, void const*, unsigned int) { return kvl_stub_common<int>(9); }
bool WLess(void const*, void const*) { return kvl_stub_common<bool>(10); }
int WCompare(void const*, unsigned int, unsigned int, void const*, unsigned int) { return kvl_stub_common<int>(11); }
}  // namespace v51070_callee

namespace v51126_callee {
bool NocaseLess(void const*, void const*) { return kvl_stub_common<bool>(12); }
void StringDtor(void*, short) { return kvl_stub_common<void>(13); }
void WStringDtor(void*, short) { return kvl_stub_common<void>(14); }
bool WStringLess(void const*, void const*) { return kvl_stub_common<bool>(15); }
void* NocaseInsertNodeAt(void*, unsigned int, bool, bool, void const*) { return kvl_stub_common<void*>(16); }
void* WStringInsertNodeAt(void*, unsigned int, bool, bool, void const*) { return kvl_stub_common<void*>(17); }
void ArgumentVectorTearDown(void*) { return kvl_stub_common<void>(18); }
MslArgumentCursor CursorAdd(MslArgumentCursor*, int) { return kvl_stub_common<MslArgumentCursor>(19); }
}  // namespace v51126_callee

namespace online_parse_callee {
int ParserParse(void*) { return kvl_stub_common<int>(20); }
void ParserSetup(void*, void const*, void*, unsigned char const*) { return kvl_stub_common<void>(21); }
void ParserSkipWhitespace(void*) { return kvl_stub_common<void>(22); }
}  // namespace online_parse_callee

namespace online_parser_callee {
void ParserCtor(void*) { return kvl_stub_common<void>(23); }
void ParserDtor(void*, short) { return kvl_stub_common<void>(24); }
void ListClear(void*) { return kvl_stub_common<void>(25); }
}  // namespace online_parser_callee

