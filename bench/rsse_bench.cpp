// RSSE_Tick over 300 kit scripts (slice budgets 8 to 64, effect objects, arithmetic loops and
// waits) against the 31-unit simulation step, and the eight ticks that end a replay.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/rides/rsse.h"
#include "tests/kit/rse_assembler.h"

namespace {

uint32_t gNow = 1000;

// The two ADDOBJ lines stand before the top label, so the loop does not repeat them. A pass
// reaches the wait only when 3 * v0 mod 7 is 3: v0 = 1 does, v0 = 2 gives 6 and skips it.
std::vector<uint8_t> Script(int budget) {
  const std::string source = ".budget " + std::to_string(budget) + R"(
ADDOBJ 5, -1, 40, 1
ADDOBJ 1, -1, 3, 2
top:
ADD v0, 1
MULT v1, v0, 3
MOD v2, v1, 7
CMP v2, 3
BRANCH_NZ @skip
WAITABS 100
skip:
LIMBOSPACE v3
BRANCH @top
)";
  return kvl::kit::AssembleRse(source).Bytes();
}

}  // namespace

int main() {
  RSSE_Init();
  gRsseClock = [] { return gNow; };
  for (int i = 0; i < 300; ++i) {
    const std::vector<uint8_t> bytes = Script(8 << (i % 4));
    RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "Bench:Ride:ride.rse", 0, 1);
  }
  const int steps = 2000;
  const double step = BestOf(3, [] {
    for (int i = 0; i < steps; ++i) {
      gNow += 31;
      RSSE_Tick();
    }
  }) / steps;
  // gNow stands still here, so the eight ticks share one time. The figure is for all eight
  // together, while step is divided by 2000.
  const double replayEnd = BestOf(5, [] {
    for (int i = 0; i < 8; ++i) RSSE_Tick();
  });
  int scripts = 0, counted = 0;
  // This walk has to come before RSSE_Close, as it reads v0 from the live scripts.
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s), ++scripts) counted += RSSE_Getvar(s, 0) > 0;
  BenchCheck(scripts == 300 && counted == scripts, "%d of %d scripts ran", counted, scripts);
  std::printf("rsse: %.2f us a step for 300 scripts (%.3f%% of a 31 ms step); replay end %.2f us\n", step * 1e6,
              step / 0.031 * 100, replayEnd * 1e6);
  RSSE_Close();
  return BenchStatus();
}
