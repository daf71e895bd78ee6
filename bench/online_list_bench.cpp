// The reply pump on a 1 MiB park list: the passes that decode the list a share at a time and hand it
// to the game, and those that sweep it once the game is done; the longest pass is set against a 16 ms
// frame (best of five).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bench_timing.h"
#include "online/loom_lines.h"
#include "online/loom_lists.h"
#include "online/loom_pump.h"
#include "tests/kit/online_replies.h"
#include "tests/kit/scripted_transport.h"

namespace {

namespace loom = kvl::online::loom;

int gRecords = -1;

void Answer(int code, int, void*, void* record) {
  if (code != 3 || !record) return;
  auto* list = static_cast<ccReceivedList<ccParkInfo>*>(record);
  gRecords = list->count;
  list->useCount = 1;  // the game is done with it: the next pass frees it
}

}  // namespace

int main() {
  kvl::kit::ListReply reply(2, kvl::kit::kParkSignature);
  int rows = 0;
  std::string payload;
  kvl::kit::KitPark park;
  park.description = std::u16string(100, u'd');
  const std::string row = kvl::kit::ParkRow(park);
  while (static_cast<size_t>(rows + 1) * row.size() < (size_t{1} << 20) - 256) {
    reply.Row(row);
    ++rows;
  }
  payload = reply.Bytes();

  // A city line whose transport never moves a byte; replies are put on it as its thread would.
  auto script = std::make_shared<kvl::kit::TransportScript>();
  script->send_budget = 0;
  loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  static int key;
  if (!loom::Connect(&key, loom::Kind::City, nullptr, 1, Answer)) return 1;
  loom::Owner* owner = loom::Find(&key);
  const size_t held = kvl::online::lists::HeldLists().size();

  int passes = 0;
  double longest = 1e30;
  const double seconds = BestOf(5, [&] {
    gRecords = -1;
    {
      std::lock_guard<std::mutex> hold(owner->line->mutex);
      loom::Reply r;
      r.type = loom::kListReply;
      r.request = 10;
      r.payload.assign(payload.begin(), payload.end());
      owner->line->replies.push_back(std::move(r));
    }
    // Decoding and sweeping take their shares pass by pass; a bound keeps a fault from spinning.
    int pass = 0;
    double worst = 0;
    while ((gRecords != rows || kvl::online::lists::HeldLists().size() != held) && pass < 100000) {
      const auto start = std::chrono::steady_clock::now();
      loom::Pump();
      worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ++pass;
    }
    if (gRecords != rows || kvl::online::lists::HeldLists().size() != held) std::abort();
    passes = pass;
    longest = std::min(longest, worst);
  });
  std::printf("online park list: %d parks in %zu bytes decoded, handed over and swept in %.2f ms over %d passes, "
              "the longest %.2f ms (a frame is 16 ms)\n",
              rows, payload.size(), seconds * 1000, passes, longest * 1000);
  loom::Release(&key);
  return 0;
}
