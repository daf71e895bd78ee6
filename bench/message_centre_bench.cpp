// The event bus: a ride deletion posted to 5,000 subscribed visitors while arrivals subscribe and
// deaths unsubscribe between posts, as a busy park's turn does. Best of five runs, reported per post
// against the visitors' 1 ms turn goal.
// Usage: message_centre_bench.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "game/interface/MessageCentre.h"
#include "game/world/world.h"
#include "tests/game/world/counting_walker.h"

int main() {
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  std::vector<ThingId> visitors;
  for (int i = 0; i < 6000; ++i) {
    kvl::test::CCountingWalker* visitor = MakeThing<kvl::test::CCountingWalker>(static_cast<MapId>(1 + i % 16384), uint8_t{CThing::MODEL_PERSON});
    visitors.push_back(visitor->GetThingId());
  }
  CMessageCentre* bus = CMessageCentre::Get();
  for (int i = 0; i < 5000; ++i) bus->Subscribe(visitors[i], 10);
  constexpr int kPosts = 100;
  const double seconds = BestOf(5, [&] {
    for (int post = 0; post < kPosts; ++post) {
      // Ten arrivals join and ten visitors leave between posts.
      for (int k = 0; k < 10; ++k) {
        bus->Subscribe(visitors[5000 + (post * 10 + k) % 1000], 10);
        bus->UnsubscribeAll(visitors[(post * 37 + k * 101) % 5000]);
      }
      CMsgRideDeleted deleted(1);
      bus->PostMessage(&deleted);
      for (int k = 0; k < 10; ++k) bus->Subscribe(visitors[(post * 37 + k * 101) % 5000], 10);
    }
  });
  long events = 0;
  for (ThingId id : visitors) events += static_cast<kvl::test::CCountingWalker*>(GetThing(id))->mEvents;
  // Each post reaches at least the 4,990 first subscribers that have not just left.
  const long least = 4990L * kPosts * BenchRuns(5);
  BenchCheck(events >= least, "the posts reached %ld subscribers, not at least %ld", events, least);
  std::printf("subscribers: %u\n", bus->mLists[10].Count());
  std::printf("post with churn: %.3f ms (goal: under 1 ms a turn)\n", seconds * 1000 / kPosts);
  return BenchStatus();
}
