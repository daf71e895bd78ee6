/*
 * Turns a coaster's Bezier controls into evenly spaced samples and runs the stages that rebuild a
 * changed track. LinearSampleTrack walks the centre and up splines side by side and hands each
 * point it finds to Sampler, which fills the buffer held in the coaster's sTrack, replaces it when
 * it is too small, and works out angles only after the last point is placed. Edits end in
 * FlagGenerateTrack rather than rebuilding on the spot. Places along the track, fTrackLength
 * included, are counted in samples, not in world units.
 */
#include "game/coasters/coaster_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_extrude.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_train.h"
#include "game/panels/coaster_panel.h"
#include "game/view/mesh_wrappers.h"
#include "game/world/helper_threads.h"

// The type whose flags gExtrudeTextureFlags holds. GenerateTrack compares pointers, so editing a
// type's texture flags in place doesn't refresh the table.
const tag_sCoasterType* gTrackTextureCacheType = nullptr;
uint32_t gExtrudeTextureFlags[64] = {};

namespace {

float Distance(const s3DPoint& a, const s3DPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A control's place in its brace's active set, or -1.
int32_t ControlIndex(const tag_sBezierControl* c, bool up) {
  const tag_sTrackBrace* b = c ? c->psBrace : nullptr;
  if (!b || !b->psInfo) return -1;
  const tag_sBezierControl* base = up ? b->psInfo->pasUpControls : b->psInfo->pasControls;
  const ptrdiff_t i = c - base;
  return i >= 0 && static_cast<uint32_t>(i) < b->psInfo->uiNumControls ? static_cast<int32_t>(i) : -1;
}

// The control before c along the track: the one before it in its brace, or the previous brace's last.
tag_sBezierControl* PreviousControl(const tag_sBezierControl* c, bool up) {
  const int32_t i = ControlIndex(c, up);
  if (i < 0) return nullptr;
  const tag_sTrackBrace* b = c->psBrace;
  if (i > 0) return (up ? b->psInfo->pasUpControls : b->psInfo->pasControls) + (i - 1);
  for (const tag_sTrackBrace* p = b->psPrev; p; p = p->psPrev)
    if (p->psInfo && p->psInfo->uiNumControls)
      return (up ? p->psInfo->pasUpControls : p->psInfo->pasControls) + (p->psInfo->uiNumControls - 1);
  return nullptr;
}

// Tells which controls set their brace's uiSampleIndex. In a preview brace, or one without
// psBraceControl, every control counts, and as each one entered overwrites the index, the last
// wins. Elsewhere only the control at place uiFixedControls counts.
bool IsFixedControl(const tag_sBezierControl* x) {
  const tag_sTrackBrace* b = x->psBrace;
  if (!b) return false;
  if ((b->uiFlags & BRACE_PREVIEW) || !b->psBraceControl) return true;
  return ControlIndex(x, false) == static_cast<int32_t>(b->psBraceControl->uiFixedControls);
}

struct Sampler {
  sCoasterTrackParams* track;
  uint32_t emitted = 0;
  // For each sample, the control its tangent runs towards and whether it lies on the closing segment.
  std::vector<std::pair<const tag_sBezierControl*, bool>> ends;

  // A sample's direction, pitch and bank: from its own place, time and controls alone, so the samples
  // may be turned in any order, on any thread.
  static void Turn(sTrackSample& s, const tag_sBezierControl* to, bool closing) {
    // Without a control to run towards, the vector stays (0, 0, 1). Bank is computed only off the
    // closing segment and where the up control has a successor.
    sCoasterOrientation o{};
    SetInitialOrientationParams(&o);
    s3DPoint v{0, 0, 1};
    if (to) BezierTangent(s.psCentreControl, to, s.fT, &v);
    GetAlignmentParamsQuick(v, &o, nullptr);
    if (!closing && s.psUpControl->psNextControl) GetBankParams(s.sPos, s.psUpControl, s.psUpControl->psNextControl, s.fT, &o);
    s.fDirection = o.fDirection;
    s.fPitch = o.fPitch;
    s.fBank = o.fBank;
  }

  // Turns every sample placed, in blocks shared with the helper threads.
  void TurnAll() {
    constexpr uint32_t kBlock = 512;
    const uint32_t count = std::min<uint32_t>(emitted, static_cast<uint32_t>(ends.size()));
    sTrackSample* samples = track->psSamples;
    // The division rounds up: 1000 samples make two blocks, the second covering 512 to 999. A
    // block writes only its own samples, so the helpers need no lock.
    RunOnHelpers((count + kBlock - 1) / kBlock, gTrackGenerationWorkers, [&](uint32_t k, int) {
      for (uint32_t i = k * kBlock; i < std::min(count, (k + 1) * kBlock); ++i) Turn(samples[i], ends[i].first, ends[i].second);
    });
  }

  // n is the total wanted, not the number to add. On failure the old buffer stays as it was; on
  // success it may have moved, so earlier references into psSamples must not be used again.
  bool Reserve(uint32_t n) {
    if (n <= track->uiSampleCapacity) return true;
    // The estimate can fall short on tight curves: grow instead of writing past the buffer.
    const uint32_t capacity = n + n / 2 + 16;
    auto* grown = CoasterNew<sTrackSample>(capacity);
    if (!grown) return false;
    if (track->psSamples) std::memcpy(grown, track->psSamples, emitted * sizeof(sTrackSample));
    CoasterFree(track->psSamples);
    track->psSamples = grown;
    track->uiSampleCapacity = capacity;
    return true;
  }

  bool Emit(const s3DPoint& at, float ts, tag_sBezierControl* centre, tag_sBezierControl* up, bool closing,
            tag_sBezierControl* closingEnd, tag_sBezierControl* closingUpEnd) {
    if (!Reserve(emitted + 2)) return false;
    // The walk interpolates across joins, so a time can fall before the current segment. Each step
    // back adds 1: time -0.01 becomes 0.99 on the previous control. At the track's start it is
    // held at 0.
    while (ts < 0) {
      tag_sBezierControl* pc = PreviousControl(centre, false);
      tag_sBezierControl* pu = PreviousControl(up, true);
      if (!pc || !pu) {
        ts = 0;
        break;
      }
      centre = pc, up = pu;
      ts += 1;
    }
    sTrackSample& s = track->psSamples[emitted];
    // The slot's flags outlive resampling. The other fields are reset, so values such as fSpeed
    // must be filled in again afterwards.
    const uint32_t keepFlags = s.uiFlags;
    s = sTrackSample{};
    s.uiFlags = keepFlags;
    s.sPos = at;
    s.fT = ts;
    s.psCentreControl = centre;
    s.psUpControl = up;
    // If the control's index came out at or past this sample, it is pulled just below it: 12.4
    // becomes 11.999 when sample 12 is emitted. Sample 0 is exempt, so the first control stays at
    // 0.
    if (centre->fSampleIndex >= 0 && static_cast<uint32_t>(centre->fSampleIndex) == emitted && emitted > 0) {
      centre->fSampleIndex = std::trunc(centre->fSampleIndex) - 0.001f;
      up->fSampleIndex = centre->fSampleIndex;
    }
    (void)closingUpEnd;
    // The sample's turns are worked out once every sample is placed (see TurnAll).
    if (ends.size() <= emitted) ends.resize(emitted + 1);
    ends[emitted] = {closing ? closingEnd : centre->psNextControl, closing};
    ++emitted;
    return true;
  }
};

}  // namespace

// Estimates the samples for the linked controls: a chord of 10 at spacing 3 counts 1 + 10 = 11. A
// curve can be longer than its chord, which the factor 3 allows for. Chords are added to
// totalChord, so the caller must set it first, and spacing must not be 0.
uint32_t CalcNumTrackSamples(const tag_sTrackBrace* first, float spacing, float* totalChord) {
  uint32_t count = 0;
  const tag_sBezierControl* c = first && first->psInfo && first->psInfo->uiNumControls ? first->psInfo->pasControls : nullptr;
  for (; c && c->psNextControl; c = c->psNextControl) {
    const float chord = Distance(c->sPos, c->psNextControl->sPos);
    if (totalChord) *totalChord += chord;
    count += static_cast<uint32_t>(1 + 3 * chord / spacing);
  }
  return count;
}

// Probes the spline in time steps of about 0.05 and places a sample whenever the straight pieces
// between probes add up to the spacing. a and b are the ends of the current centre segment, c and
// d those of the up spline, and the two pairs must advance together.
void LinearSampleTrack(tag_sCoasterInstance* coaster) {
  sCoasterTrackParams& t = coaster->sTrack;
  t.uiMaxSpanSamples = 0;
  tag_sTrackBrace* first = t.psFirstBrace;
  if (!first || !first->psInfo || first->psInfo->uiNumControls == 0) return;
  const float s = t.fSampleSpacing > 0 ? t.fSampleSpacing : 3.0f;
  float chord = 0;
  const uint32_t estimate = CalcNumTrackSamples(first, s, &chord);
  // The old samples are dropped, not copied. If the allocation fails, capacity 0 makes the first
  // Emit try again through Reserve.
  if (t.uiSampleCapacity < estimate) {
    CoasterFree(t.psSamples);
    t.uiSampleCapacity = static_cast<uint32_t>(1.1 * estimate);
    t.psSamples = CoasterNew<sTrackSample>(t.uiSampleCapacity);
    if (!t.psSamples) t.uiSampleCapacity = 0;
  }
  Sampler sampler{&t, 0, {}};
  sampler.ends.reserve(estimate + 2);
  tag_sBezierControl* a = &first->psInfo->pasControls[0];
  tag_sBezierControl* c = &first->psInfo->pasUpControls[0];
  a->fSampleIndex = c->fSampleIndex = 0;
  if (IsFixedControl(a)) first->uiSampleIndex = 0;
  // The closing segment runs from the last control towards the second brace's first control.
  tag_sTrackBrace* second = first->psNext;
  tag_sBezierControl* closeEnd = second && second->psInfo && second->psInfo->uiNumControls ? &second->psInfo->pasControls[0] : nullptr;
  tag_sBezierControl* closeUpEnd = closeEnd ? &second->psInfo->pasUpControls[0] : nullptr;
  bool closing = false;
  tag_sBezierControl* b = a->psNextControl;
  tag_sBezierControl* d = c->psNextControl;
  // Gives a control its fractional place: the last sample's number plus the distance since it over
  // the spacing. With sample 7 last, dist 1.2, along 0.9 and spacing 3, that is 7.7. If towards is
  // given, along is the control's offset from q projected onto the line to that point.
  auto enterControl = [&](tag_sBezierControl* x, tag_sBezierControl* xu, const s3DPoint& q, float dist,
                          const s3DPoint* towards) {
    float along = Distance(x->sPos, q);
    if (towards) {
      const s3DPoint xq{x->sPos.x - q.x, x->sPos.y - q.y, x->sPos.z - q.z};
      const s3DPoint dir{towards->x - q.x, towards->y - q.y, towards->z - q.z};
      const float lx = Distance(x->sPos, q), ld = Distance(*towards, q);
      if (lx > 0 && ld > 0) along = lx * std::fabs((xq.x * dir.x + xq.y * dir.y + xq.z * dir.z) / (lx * ld));
    }
    x->fSampleIndex = static_cast<float>(static_cast<int64_t>(sampler.emitted) - 1) + (dist + along) / s;
    xu->fSampleIndex = x->fSampleIndex;
    if (IsFixedControl(x) && x->psBrace) {
      x->psBrace->uiSampleIndex = x->fSampleIndex < 0 ? 0 : static_cast<uint32_t>(x->fSampleIndex);
    }
  };
  if (!b) {
    if (!closeEnd || closeEnd == a) {
      t.fTrackLength = 0;
    }
    if (!closeEnd) {
      sampler.Emit(a->sPos, 0, a, c, false, nullptr, nullptr);
      sampler.TurnAll();
      t.uiNumSamples = sampler.emitted;
      t.psSamples[1] = t.psSamples[0];
      return;
    }
    b = closeEnd, d = closeUpEnd, closing = true;
    t.fTrackLength = 0;
  }
  s3DPoint q{};
  BezierPosition(a, b, 0, &q);
  // tq is the time at q, the last point reached, and tn that of the next probe. dist is the length
  // covered since the last sample and stays below s.
  float tq = 0, tn = 0.05f, dist = 0;
  bool firstSample = true;
  uint32_t closingStart = 0;
  for (uint64_t guard = 0; guard < 50000000; ++guard) {
    s3DPoint p{};
    BezierPosition(a, b, tn, &p);
    const float e = Distance(p, q);
    if (firstSample) {
      firstSample = false;
      if (!sampler.Emit(q, 0, a, c, closing, closeEnd, closeUpEnd)) break;
      tq = 0, tn = 0.05f, dist = 0;
    } else if (dist + e < s) {
      dist += e;
      q = p;
      tq = tn;
      tn += 0.05f;
    } else {
      // The spacing is reached part way along this piece. With s 3, dist 2.4 and e 1.2, w is 0.5,
      // and times 0.30 and 0.35 give 0.325. e can't be 0 here, because dist alone is below s.
      const float w = (s - dist) / e;
      const s3DPoint at{q.x * (1 - w) + p.x * w, q.y * (1 - w) + p.y * w, q.z * (1 - w) + p.z * w};
      const float ts = tq * (1 - w) + tn * w;
      if (!sampler.Emit(at, ts, a, c, closing, closeEnd, closeUpEnd)) break;
      q = at;
      tq = ts;
      // Goes back to the 0.05 grid: after 0.325 the next probe is 0.35 again, so one long piece
      // can yield several samples.
      tn = ts - std::fmod(ts, 0.05f) + 0.05f;
      dist = 0;
    }
    if (closing && sampler.emitted > closingStart) break;
    // The probe has passed the segment's end, so both times move to the next segment's scale: 0.98
    // and 1.03 become -0.02 and 0.03.
    if (tn > 1) {
      if (closing) break;
      tag_sBezierControl* x = b;
      tag_sBezierControl* xu = d;
      if (x->psNextControl && xu->psNextControl) {
        a = x, c = xu, b = x->psNextControl, d = xu->psNextControl;
        tn -= 1, tq -= 1;
        s3DPoint firstPoint{};
        BezierPosition(a, b, tn, &firstPoint);
        enterControl(x, xu, q, dist, &firstPoint);
      } else {
        enterControl(x, xu, q, dist, nullptr);
        // The last control's place is the track length; the closing segment adds nothing to it.
        t.fTrackLength = x->fSampleIndex;
        if (!closeEnd) break;
        a = x, c = xu, b = closeEnd, d = closeUpEnd;
        tn -= 1, tq -= 1;
        closing = true;
        closingStart = sampler.emitted;
      }
    }
    while (tn < 0) {
      tag_sBezierControl* pa = PreviousControl(a, false);
      tag_sBezierControl* pc = PreviousControl(c, true);
      if (!pa || !pc) {
        tn = 0;
        break;
      }
      b = a, d = c, a = pa, c = pc;
      tn += 1, tq += 1;
    }
  }
  sampler.TurnAll();
  uint32_t span = 0;
  for (tag_sTrackBrace* br = first->psNext; br; br = br->psNext) {
    // Counts both end samples: braces at 40 and 52 span 13. Signed arithmetic keeps a brace placed
    // before its predecessor from showing up as a huge span.
    const int64_t n = static_cast<int64_t>(br->uiSampleIndex) - static_cast<int64_t>(br->psPrev->uiSampleIndex) + 1;
    if (n > static_cast<int64_t>(span)) span = static_cast<uint32_t>(n);
  }
  t.uiMaxSpanSamples = span;
  t.uiNumSamples = sampler.emitted;
  // The slot after the last sample repeats it, angles included, because TurnAll has already run.
  // It joins the count only if RoundUp of the length reaches that count.
  if (sampler.emitted && sampler.Reserve(sampler.emitted + 1)) {
    t.psSamples[sampler.emitted] = t.psSamples[sampler.emitted - 1];
    if (RoundUp(t.fTrackLength) >= static_cast<int32_t>(t.uiNumSamples)) t.uiNumSamples += 1;
  }
  SetEntranceLinearSamples(coaster);
}

// The two globals come first because the brace and extrusion stages get no coaster passed in.
// Controls must be final before sampling, which evaluates the curve through them, and speeds must
// follow sampling, which resets them. COASTER_UNGENERATED is cleared only after the last stage.
void GenerateTrack(tag_sCoasterInstance* coaster) {
  gCoasterCurrent = coaster;
  gCoasterCurrentData = &coaster->sTrack;
  const tag_sCoasterType* type = coaster->psType;
  if (type != gTrackTextureCacheType) {
    const sDTextureSet* set = type ? type->psTextures : nullptr;
    for (uint32_t i = 0; set && i < set->textureCount && i < 64; ++i)
      gExtrudeTextureFlags[i] = (set->names[i].flags & TEXTURE_SELF_ILLUMINATING) ? 1 : 0;
    gTrackTextureCacheType = type;
  }
  RecalcBraceTangents();
  SetupBraceBezierCtrlParams(coaster);
  GetActualBraceParams();
  LinearSampleTrack(coaster);
  CalculateTrackGForcesSpeedAndExcitement(coaster);
  RecalcTrackBounds(coaster);
  DoCollisionChecking(coaster);
  FreeCoasterTrackMeshes(coaster);
  GenerateExtrusions();
  ExtrudeCoasterTrack(coaster);
  coaster->uiFlags &= ~COASTER_UNGENERATED;
}

// Bit 0x1 takes precedence: it stores the build brace's loft, held to 0..1, as a height and
// refreshes the brace's model data. Without it, bit 0x4 stores the build brace's bank unless the
// brace is part of a loop. Either way a rebuild is flagged, whatever the other bits say.
void HandleCoasterDataChange(uint32_t bits, tag_sTrackBrace* b, tag_sCoasterInstance* coaster, uint32_t,
                             int noCollisionMarks) {
  if (!b || !coaster) return;
  const sPylonControl* control = BraceControl(b);
  if (bits & 0x1) {
    if (b == coaster->sTrack.psBuildBrace && !(control && (control->uiFlags & PCTRL_SPECIAL)))
      coaster->sTrack.fLoftHeight = GetHeightForInterval(b->fLoft < 0 ? 0 : b->fLoft > 1 ? 1 : b->fLoft, control);
    if (coaster->uiFlags & COASTER_RUNNING) DoImmediatePhysicsFeedback(coaster);
    FlagGenerateTrack(coaster, 1);
    SetupBraceAnimFrameData(coaster->psType, b);
    if (b->psPylon) UpdatePylonStackMeshes(control, b->psPylon, 0, 0);
  } else {
    if ((bits & 0x4) && !(b->uiFlags & BRACE_LOOP) && b == coaster->sTrack.psBuildBrace)
      coaster->sTrack.fLastBraceBank = b->fBank;
    FlagGenerateTrack(coaster, 1);
  }
  if (!noCollisionMarks) FlagCollisionUpdateTrackAroundBrace(b);
}

void RecalcTrackParams(tag_sCoasterInstance*) {}

int IsEndOfSampleBuffer(const tag_sCoasterInstance* coaster, float x) { return x >= coaster->sTrack.fTrackLength ? 1 : 0; }

tag_sTrackBrace* GetCurSelectedTrackBrace() { return gCoasterDragBrace; }
void SetCurSelectedTrackBrace(tag_sTrackBrace* brace) { gCoasterDragBrace = brace; }

namespace {
// Writes to the coaster type itself, so the change reaches whatever else reads that type. A null
// change only flags the rebuild, and the result is 1 even with no coaster being edited.
int DebugKey(void (*change)(tag_sCoasterType*)) {
  if (gCoasterEditInstance) {
    if (change && gCoasterEditInstance->psType) change(gCoasterEditInstance->psType);
    FlagGenerateTrack(gCoasterEditInstance, 1);
  }
  return 1;
}
}  // namespace

int DecCoasterConst1() {
  return DebugKey([](tag_sCoasterType* t) { t->fCurviness /= 1.05f; });
}
int IncCoasterConst1() {
  return DebugKey([](tag_sCoasterType* t) { t->fStraightDivisor *= 1.05f; });
}
int DecCoasterConst2() { return DebugKey(nullptr); }
int IncCoasterConst2() { return DebugKey(nullptr); }
