// The stages of regenerating a long coaster track that run every frame while a coaster is built:
// collision checking of every section and the extrusion into mesh sets, then the whole generation,
// against a 16.7 ms frame; and a one-brace loft drag, after which only the marked sections are
// tested again.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_coaster.h"
#include "bench/bench_timing.h"
#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_extrude.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "tests/kit/coaster_sam.h"

int main() {
  CCoasterBalance balance;
  tag_sCoasterType* type = nullptr;
  tag_sCoasterInstance* coaster = nullptr;
  if (!MakeBenchCoaster(balance, type, coaster)) return 1;
  std::vector<tag_sTrackBrace*> braces;
  for (int i = 0; i < 500; ++i) {
    const double a = i * 0.05;
    const uint32_t x = static_cast<uint32_t>(64 + 50 * std::cos(a)), y = static_cast<uint32_t>(64 + 50 * std::sin(a));
    sPylonRecord* p = NewPylon(x, y, PYLON_NO_MODEL, 0, &type->sNormalControl, nullptr);
    const float height = static_cast<float>(10 + 8 * std::sin(i * 0.3));
    braces.push_back(NewTrackBrace(p, p->fX + 5, p->fZ + 5, height, NEWBRACE_KEEP_HEIGHT, p->psControl, 2, 0, 0));
  }
  GenerateTrack(coaster);
  gCoasterCurrent = coaster;
  gCoasterCurrentData = &coaster->sTrack;
  const double collision = BestOf(5, [&] {
    FlagRecalcAllCoasterCollisions(coaster);
    RecalcTrackBounds(coaster);
    CheckAllTrackToTrackCollisions(coaster);
  });
  const double extrusion = BestOf(5, [&] {
    FreeCoasterTrackMeshes(coaster);
    GenerateExtrusions();
    ExtrudeCoasterTrack(coaster);
  });
  const double whole = BestOf(5, [&] {
    FlagRecalcAllCoasterCollisions(coaster);
    GenerateTrack(coaster);
  });
  // One brace lofted a little each frame: its two sections are tested again.
  tag_sTrackBrace* dragged = braces[250];
  float loft = dragged->fLoft;
  const double drag = BestOf(5, [&] {
    loft = loft > 0.9f ? 0.1f : loft + 0.01f;
    dragged->fLoft = loft;
    HandleCoasterDataChange(0x1, dragged, coaster, 0, 0);
    GenerateTrack(coaster);
  });
  BenchCheck(coaster->sTrack.uiNumSamples > 0, "the track was not generated");
  std::printf("braces 500  samples %u  collision %.3f ms  extrusion %.3f ms  generation %.3f ms  "
              "one-brace drag %.3f ms  (frame 16.7 ms)\n",
              coaster->sTrack.uiNumSamples, collision * 1e3, extrusion * 1e3, whole * 1e3, drag * 1e3);
  gCoasterEditInstance = nullptr;
  DestroyCoasterInstances();
  DestroyCoasterTypes();
  return BenchStatus();
}
