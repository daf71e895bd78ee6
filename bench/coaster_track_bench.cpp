// Regenerating a long coaster track: 500 braces on pylons of the kit type, rising and falling,
// every third pylon carrying a stack of three, with the loops' special pylons between. The brace
// tangents and the sampling are timed apart, then the whole generation with every section checked
// for collisions again (the most a generation does), with the helper threads and with the caller
// alone. Each generation must give the same track, samples, extrusion plan and collision records,
// whose digest is checked against the one the generation gave before it was made faster: a changed
// result or work that did not happen fails the bench.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_coaster.h"
#include "bench/bench_timing.h"
#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_extrude.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_track.h"
#include "tests/kit/coaster_sam.h"

namespace {

// The digest of this track's generation, recorded from the generation as it was first written.
constexpr uint64_t kExpectedDigest = 0xad219f351fe4d7c7ull;

struct Digest {
  uint64_t value = 1469598103934665603ull;  // FNV-1a
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Add(const T& v) {
    Bytes(&v, sizeof v);
  }
  void Add(const s3DPoint& p) { Add(p.x), Add(p.y), Add(p.z); }
};

// Everything a generation makes: the samples (with the controls they lie on), the braces' sample
// places and collision records, the ratings, the extrusion plan and the track meshes.
uint64_t TrackDigest(const tag_sCoasterInstance* c) {
  const sCoasterTrackParams& t = c->sTrack;
  Digest d;
  d.Add(t.uiNumSamples), d.Add(t.fTrackLength), d.Add(t.uiMaxSpanSamples), d.Add(t.uiTrackError);
  d.Add(t.fExcitementRating), d.Add(t.fSicknessRating), d.Add(t.fTopSpeed), d.Add(t.fHighestPoint);
  for (uint32_t i = 0; t.psSamples && i < t.uiNumSamples; ++i) {
    const sTrackSample& s = t.psSamples[i];
    d.Add(s.uiFlags), d.Add(s.sPos), d.Add(s.fDirection), d.Add(s.fPitch), d.Add(s.fBank), d.Add(s.fSpeed);
    d.Add(s.sGForce), d.Add(s.fT), d.Add(s.uiRating);
    d.Add(s.psCentreControl ? s.psCentreControl->uiIndex : ~0u);
    d.Add(s.psUpControl ? s.psUpControl->uiIndex : ~0u);
  }
  for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext) {
    d.Add(b->uiNumber), d.Add(b->uiFlags), d.Add(b->uiSampleIndex), d.Add(b->uiNumCollisions);
    for (uint32_t i = 0; i < b->uiNumCollisions && i < kMaxBraceCollisions; ++i)
      d.Add(b->apsCollisions[i] ? b->apsCollisions[i]->uiNumber : ~0u);
  }
  d.Add(gExtrudeParamsCount);
  for (uint32_t i = 0; i < gExtrudeParamsCount && i < kExtrudePlanRoom; ++i)
    d.Add(gExtrudeParamsBuf[i].fKey), d.Add(gExtrudeParamsBuf[i].fPosition), d.Add(gExtrudeParamsBuf[i].fBlend);
  for (const tag_sDMeshSet* m = c->psTrackMeshes; m; m = m->next)
    for (uint32_t i = 0; i < m->numSubMeshes; ++i)
      d.Add(m->subMeshes[i].numVertices), d.Add(m->subMeshes[i].numFaces), d.Add(m->subMeshes[i].numFaceSets);
  return d.value;
}

}  // namespace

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
  // Each run checks every section again, so each does the whole work and must give the same track;
  // the runs alternate between the helper threads and the caller alone, which must give it too.
  const int runs = BenchRuns(7);
  const int workers = gTrackGenerationWorkers;
  std::vector<double> times, alone;
  std::vector<uint64_t> digests;
  for (int i = 0; i < 2 * runs; ++i) {
    gTrackGenerationWorkers = i % 2 ? 0 : workers;
    FlagRecalcAllCoasterCollisions(coaster);
    const auto start = std::chrono::steady_clock::now();
    GenerateTrack(coaster);
    (i % 2 ? alone : times).push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    digests.push_back(TrackDigest(coaster));
  }
  gTrackGenerationWorkers = workers;
  double mean = 0, aloneMean = 0;
  for (double t : times) mean += t / static_cast<double>(times.size());
  for (double t : alone) aloneMean += t / static_cast<double>(alone.size());
  const uint32_t samples = coaster->sTrack.uiNumSamples, records = coaster->sTrack.uiTrackError;
  std::printf("braces 500  samples %u  collision records %u  tangents %.3f ms  sampling %.3f ms  "
              "generation %.3f ms (mean %.3f ms of %d)  digest %016" PRIx64 "\n",
              samples, records, tangents * 1e3, sampling * 1e3, *std::min_element(times.begin(), times.end()) * 1e3,
              mean * 1e3, runs, digests.front());
  std::printf("with %d helper threads; the caller alone: generation %.3f ms (mean %.3f ms)\n", workers,
              *std::min_element(alone.begin(), alone.end()) * 1e3, aloneMean * 1e3);
  int failed = 0;
  if (samples < 1000 || records == 0) {
    std::printf("FAIL: the generation made %u samples and %u collision records\n", samples, records);
    failed = 1;
  }
  for (uint64_t d : digests)
    if (d != kExpectedDigest) {
      std::printf("FAIL: digest %016" PRIx64 " where the generation gave %016" PRIx64 "\n", d, kExpectedDigest);
      failed = 1;
      break;
    }
  gCoasterEditInstance = nullptr;
  DestroyCoasterInstances();
  DestroyCoasterTypes();
  return failed;
}
