// Regenerating a long coaster track: 500 braces on pylons of the kit type, rising and falling,
// every third pylon carrying a stack of three, with the loops' special pylons between. The brace
// tangents and the sampling are timed apart, then the whole generation.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_coaster.h"
#include "bench/bench_timing.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_track.h"
#include "tests/kit/coaster_sam.h"

int main() {
  CCoasterBalance balance;
  tag_sCoasterType* type = nullptr;
  tag_sCoasterInstance* coaster = nullptr;
  if (!MakeBenchCoaster(balance, type, coaster)) return 1;
  std::vector<sPylonRecord*> pylons;
  for (int i = 0; i < 500; ++i) {
    const bool stacked = i >= 6 && i % 3 == 0 && pylons[i - 6]->uiNumBraces < 3;
    sPylonRecord* p = nullptr;
    if (stacked) {
      p = pylons[i - 6];
    } else {
      const double a = i * 0.05;
      const uint32_t x = static_cast<uint32_t>(64 + 50 * std::cos(a)), y = static_cast<uint32_t>(64 + 50 * std::sin(a));
      const bool loop = i % 25 == 12;
      p = NewPylon(x, y, PYLON_NO_MODEL, 0, loop ? &type->sSpecialControl : &type->sNormalControl, nullptr);
    }
    pylons.push_back(p);
    const float height = static_cast<float>(10 + 8 * std::sin(i * 0.3));
    NewTrackBrace(p, p->fX + 5, p->fZ + 5, height + 10.0f * static_cast<float>(p->uiNumBraces), NEWBRACE_KEEP_HEIGHT,
                  p->psControl, 2, p->uiNumBraces, 0);
  }
  gCoasterCurrent = coaster;
  gCoasterCurrentData = &coaster->sTrack;
  const double tangents = BestOf(5, [] { RecalcBraceTangents(); });
  SetupBraceBezierCtrlParams(coaster);
  const double sampling = BestOf(5, [&] { LinearSampleTrack(coaster); });
  const double whole = BestOf(5, [&] { GenerateTrack(coaster); });
  std::printf("braces 500  samples %u  tangents %.3f ms  sampling %.3f ms  generation %.3f ms\n",
              coaster->sTrack.uiNumSamples, tangents * 1e3, sampling * 1e3, whole * 1e3);
  gCoasterEditInstance = nullptr;
  DestroyCoasterInstances();
  DestroyCoasterTypes();
  return 0;
}
