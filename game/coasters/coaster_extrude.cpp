/*
 * Turns the current coaster's chain of braces into textured track meshes. GenerateExtrusions
 * probes the sampled track and writes a plan of which cross-section applies up to which point, and
 * it also sizes the face storage, so it has to run before ExtrudeCoasterTrack. That pass walks the
 * braces in order, gets ring parameters for a stretch from GenerateTrackSubdivisions and hands
 * them to ExtrudeTrackSection, which writes rings, joins them with triangles and opens another
 * mesh set when room runs short. The plan cursor, fill counters, bounds and last ring are globals,
 * so one coaster is extruded at a time.
 */
#include "game/coasters/coaster_extrude.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "game/view/mesh_wrappers.h"
#include "host/arena.h"

sExtrusionParams gExtrudeParamsBuf[kExtrudePlanRoom];
sExtrusionParams* gExtrudeParamsTable = gExtrudeParamsBuf;
uint32_t gExtrudeParamsCount = 0;
sExtrusionParams gExtrudeParamsStatic[2];
// Fill state of the current mesh set. The used vertex count doubles as the index where the next
// ring starts, and the left counts are what remains of the master mesh's sizes.
uint32_t gExtrudeVertsUsed = 0, gExtrudeVertsLeft = 0, gExtrudeUVsUsed = 0, gExtrudeUVsLeft = 0, gExtrudePointsUsed = 0,
         gExtrudePointsLeft = 0, gExtrudeFacesUsed = 0, gExtrudeFacesLeft = 0, gExtrudeFaceSetCount = 0;
float gExtrudeMin[3] = {}, gExtrudeMax[3] = {};
// Ring parameter at which the current stretch starts, in the same unit as the plan keys: control
// index plus fraction.
float gExtrudeTOffset = 0;
// The winding flag flips from quad to quad. The kind flag remembers whether the last ordinary
// stretch used the winch section, so that a change can be noticed.
uint32_t gExtrudeWinding = 0, gExtrudeKindFlag = 0;
sFaceExtrudeStore* gExtrudeFaceStoreA = nullptr;
sFaceExtrudeTextureCont* gExtrudeFaceStoreB = nullptr;
uint32_t gExtrudeFaceNext = 0;

namespace {

constexpr float kBlendMin = 0, kBlendMax = 1;
// Both lie beyond the control indices a track is expected to reach, so the plan cursor does not
// step past an entry that carries one.
constexpr float kEndKey = 100000.0f, kStaticKey = 10000000.0f;
// A quarter of a sample: a section change that begins and ends between two probes is not seen.
constexpr float kProbeStep = 0.25f;
constexpr uint32_t kMeshSetFlags = 8687;
constexpr uint32_t kBoundsSet = 0x400 | 0x800;

// Capacities of the two stores. They grow and are not shrunk for a smaller coaster; a failed
// allocation sets both to 0, which turns the loops over them into no-ops.
uint32_t gFaceRoom = 0, gTextureRoom = 0;
// The mesh set being filled (the head of the current coaster's chain), and the last ring written.
tag_sDMeshSet* gFilling = nullptr;
// Kept so that the last ring can be written again, at the same place, when the section or the mesh
// set changes.
s3DPoint gLastRingPos{};
const sCoasterRecord* gLastSection = nullptr;
bool gForceRing = false;

using FacePtr = kvl::ArenaPtr<sFaceExtrudeStore>;

// Static entries lie outside the plan buffer, so they have no previous entry to measure a blend
// from.
bool IsStatic(const sExtrusionParams* p) { return p == &gExtrudeParamsStatic[0] || p == &gExtrudeParamsStatic[1]; }

void ResetContainers() {
  // The flag is set once per plan and must survive the reset between mesh sets. The low vertex
  // starts high and the high vertex at 0, so the first face sets both.
  for (uint32_t i = 0; i < gTextureRoom; ++i) {
    sFaceExtrudeTextureCont& k = gExtrudeFaceStoreB[i];
    const uint32_t flag = k.uiFlag;
    k = sFaceExtrudeTextureCont{};
    k.uiFlag = flag;
    k.uiLowVertex = 10000;
  }
  // Face records are not cleared; setting the index back makes them free for reuse, and linking a
  // record overwrites its links.
  gExtrudeFaceNext = 0;
  gExtrudeFaceSetCount = 0;
}

const sTrackSample* Samples() { return gCoasterCurrentData ? gCoasterCurrentData->psSamples : nullptr; }

// The plan while it is built.
struct PlanBuilder {
  // Starts at 1 because GenerateExtrusions fills entry 0 itself.
  uint32_t count = 1;
  // The current entry is the one whose end is still open. The reference is the latest blend entry,
  // or the entry that followed a blend ending at the change.
  int32_t current = 0, reference = -1;
  // Pending means a blend that runs forward from a section change has not reached its end yet.
  bool pending = false, full = false;

  // Appends an entry with no end yet and returns its index, or -1 when the buffer is full. Callers
  // keep the old current entry on -1.
  int32_t Next(sCoasterRecord* section, float blend) {
    if (count >= kExtrudePlanRoom) {
      // The plan is full: its last entry holds to the track's end.
      full = true;
      return -1;
    }
    sExtrusionParams& e = gExtrudeParamsBuf[count];
    e = sExtrusionParams{0, 0, blend, section};
    return static_cast<int32_t>(count++);
  }
  // Position and key come from the same s, so the two ways of locating an entry's end agree.
  static void End(int32_t entry, float s) {
    gExtrudeParamsBuf[entry].fPosition = s;
    gExtrudeParamsBuf[entry].fKey = KeyOf(s);
  }
};

const tag_sCrossSectionSelect* BlendSelect(const tag_sCoasterType* type, const sCoasterRecord* from,
                                           const sCoasterRecord* to) {
  for (uint32_t i = 0; i < type->uiNumSelects; ++i) {
    const tag_sCrossSectionSelect& s = type->pasSelects[i];
    // The pair is matched in direction: a select that blends A to B does not serve B to A.
    if (s.psBlendFrom == from && s.psBlendTo == to) return &s;
  }
  return nullptr;
}

void Grow(float* min, float* max, const float v[3], bool first) {
  for (int k = 0; k < 3; ++k) {
    // The box starts inverted, so points of the first ring must be able to move both ends.
    // Afterwards a point cannot lie below the minimum and above the maximum at once, and one test
    // of the two is enough.
    if (first) {
      min[k] = std::min(min[k], v[k]);
      max[k] = std::max(max[k], v[k]);
    } else if (v[k] < min[k]) {
      min[k] = v[k];
    } else if (v[k] > max[k]) {
      max[k] = v[k];
    }
  }
}

uint8_t CellByte(float v) {
  // Cells are 10 units wide, cut toward zero and reduced to the low byte: 2570 gives cell 257 and
  // byte 1, while -15 gives -1 and byte 255. The checks below keep NaN and huge values out of the
  // integer conversion.
  const double c = std::trunc(static_cast<double>(v) / 10.0);
  if (std::isnan(c) || c <= -2147483649.0) return 0;
  const int64_t whole = c >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(c);
  return static_cast<uint8_t>(whole & 0xFF);
}

sDSubMesh* FillingSub() { return gFilling && gFilling->numSubMeshes ? &gFilling->subMeshes[0] : nullptr; }

// The two controls (and up controls) around a ring parameter, and the fraction between them.
bool Enclosing(tag_sTrackBrace* b, tag_sTrackBrace* n, float param, tag_sBezierControl** a, tag_sBezierControl** e,
               tag_sBezierControl** ua, tag_sBezierControl** ue, float* t) {
  const sBraceInfo* info = b->psInfo;
  if (!info || info->uiNumControls == 0) return false;
  // Inside one brace the parameter picks a pair of neighbouring controls. With 5 controls, 2.25
  // past the offset gives controls 2 and 3 and fraction 0.25; 4 past it is held to controls 3 and
  // 4 with fraction 1.
  if (b == n) {
    const uint32_t count = info->uiNumControls;
    if (count < 2) return false;
    float rel = param - gExtrudeTOffset;
    int64_t k = static_cast<int64_t>(std::floor(rel));
    if (k < 0) k = 0;
    if (k > static_cast<int64_t>(count) - 2) k = count - 2;
    *a = &info->pasControls[k], *e = &info->pasControls[k + 1];
    *ua = &info->pasUpControls[k], *ue = &info->pasUpControls[k + 1];
    *t = rel - static_cast<float>(k);
    return true;
  }
  const sBraceInfo* next = n ? n->psInfo : nullptr;
  if (!next || next->uiNumControls == 0) return false;
  // Between braces the pair is this brace's last control and the next one's first. The offset must
  // already stand at that last control, so that the fraction runs from 0 to 1.
  const uint32_t last = info->uiNumControls - 1;
  *a = &info->pasControls[last], *e = &next->pasControls[0];
  *ua = &info->pasUpControls[last], *ue = &next->pasUpControls[0];
  *t = param - gExtrudeTOffset;
  return true;
}

void WriteRing(const s3DPoint& at, float samplePos, const sCoasterOrientation& o, bool first, const sCoasterRecord* section,
               const sExtrusionParams* params) {
  ExtrudeCrossSectionVertices(samplePos, o.fDirection, o.fPitch, o.fBank, at, gExtrudeMin, gExtrudeMax, first ? 1 : 0,
                              section, params);
}

// Call this after a ring is written and skinned, because both steps read the used vertex count as
// the start of the new ring. The left counts stop at 0 instead of wrapping.
void Advance(uint32_t points, uint32_t faces) {
  gExtrudeVertsUsed += points, gExtrudeUVsUsed += points, gExtrudePointsUsed += points;
  gExtrudeVertsLeft -= std::min(gExtrudeVertsLeft, points);
  gExtrudeUVsLeft -= std::min(gExtrudeUVsLeft, points);
  gExtrudePointsLeft -= std::min(gExtrudePointsLeft, points);
  gExtrudeFacesUsed += faces;
  gExtrudeFacesLeft -= std::min(gExtrudeFacesLeft, faces);
}

}  // namespace

float DistanceBetweenPoints(const s3DPoint& a, const s3DPoint& b) {
  // The differences are taken in double, which keeps short steps accurate at large coordinates.
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
               dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void CreateExtrudeFaceStorage(uint32_t faces, uint32_t textures) {
  // Storage that is already large enough is kept. Otherwise both stores are replaced and their
  // contents dropped, so this must not run while a mesh set is being filled.
  if (faces <= gFaceRoom && textures <= gTextureRoom && gExtrudeFaceStoreA && gExtrudeFaceStoreB) return;
  CoasterFree(gExtrudeFaceStoreA);
  CoasterFree(gExtrudeFaceStoreB);
  gFaceRoom = std::max(faces, gFaceRoom);
  gTextureRoom = std::max(textures, gTextureRoom);
  gExtrudeFaceStoreA = CoasterNew<sFaceExtrudeStore>(std::max(gFaceRoom, 1u));
  gExtrudeFaceStoreB = CoasterNew<sFaceExtrudeTextureCont>(std::max(gTextureRoom, 1u));
  if (!gExtrudeFaceStoreA || !gExtrudeFaceStoreB) gFaceRoom = gTextureRoom = 0;
  ResetContainers();
}

sCoasterRecord* GetCrossSectionFromParams(const tag_sCoasterType* type, float, const sCoasterOrientation& o, float speed) {
  if (!type || !type->pasSelects || type->uiNumSelects == 0) return nullptr;
  const tag_sCrossSectionSelect& last = type->pasSelects[type->uiNumSelects - 1];
  const float values[4] = {speed, o.fDirection, o.fPitch, o.fBank};
  // The first select whose four ranges all hold the values wins, bounds included. The last select
  // is the fallback: its ranges are not tested, and its section also stands in for a matching
  // select that has none.
  for (uint32_t i = 0; i + 1 < type->uiNumSelects; ++i) {
    const tag_sCrossSectionSelect& s = type->pasSelects[i];
    bool in = true;
    for (int k = 0; k < 4 && in; ++k) in = values[k] >= s.afRanges[k][0] && values[k] <= s.afRanges[k][1];
    if (in) return s.psCrossSection ? s.psCrossSection : last.psCrossSection;
  }
  return last.psCrossSection;
}

// Converts a sample position to a control index plus fraction. If control 4 sits at sample 10 and
// the next at 14, position 11 gives 4.25. Positions off either end of the buffer start from the
// nearest sample.
float KeyOf(float s) {
  const sCoasterTrackParams* t = gCoasterCurrentData;
  if (!t || !t->psSamples || t->uiNumSamples == 0) return 0;
  int64_t i = s < 0 ? 0 : static_cast<int64_t>(std::floor(s));
  if (i >= t->uiNumSamples) i = t->uiNumSamples - 1;
  const tag_sBezierControl* x = t->psSamples[i].psCentreControl;
  if (!x) return 0;
  // The sample's control may lie behind s, so the walk moves on to the last control at or before
  // it. Requiring rising sample indices ends the walk where the chain closes on itself.
  while (x->psNextControl && x->psNextControl->fSampleIndex <= s && x->psNextControl->fSampleIndex > x->fSampleIndex)
    x = x->psNextControl;
  const tag_sBezierControl* y = x->psNextControl;
  // With no later control to measure against, the fraction is dropped and the whole index is
  // returned.
  if (!y || y->fSampleIndex <= x->fSampleIndex) return static_cast<float>(x->uiIndex);
  return static_cast<float>(x->uiIndex) + (s - x->fSampleIndex) / (y->fSampleIndex - x->fSampleIndex);
}

void GenerateExtrusions() {
  tag_sCoasterInstance* c = gCoasterCurrent;
  gExtrudeParamsCount = 0;
  gExtrudeParamsTable = gExtrudeParamsBuf;
  if (!c || !c->psType) return;
  const tag_sCoasterType* type = c->psType;
  SetInitialCoasterInterpParams(&c->sTrack);
  sCoasterRecord* first = type->uiNumSelects ? type->pasSelects[0].psCrossSection : nullptr;
  gExtrudeParamsBuf[0] = sExtrusionParams{0, 0, 0, first};
  gExtrudeParamsStatic[0] = sExtrusionParams{kStaticKey, kStaticKey, 0, type->psWinchCrossSection};
  gExtrudeParamsStatic[1] = sExtrusionParams{kStaticKey, kStaticKey, 0, type->psInvalidCrossSection};
  PlanBuilder plan;
  sCoasterRecord* previous = first;
  float s = 0;
  // When no select but the last can take speed 0, the section is the last one's wherever the track
  // points, and the probes need not place themselves on the track.
  bool fixed = true;
  for (uint32_t i = 0; i + 1 < type->uiNumSelects && type->pasSelects; ++i)
    if (0.0f >= type->pasSelects[i].afRanges[0][0] && 0.0f <= type->pasSelects[i].afRanges[0][1]) fixed = false;
  sCoasterRecord* fixedSection = nullptr;
  if (fixed) {
    sCoasterOrientation o{};
    SetInitialOrientationParams(&o);
    fixedSection = GetCrossSectionFromParams(type, 0, o, 0);
  }
  // The guard bounds the walk at 4,000,000 probes, which is 1,000,000 samples, should the end
  // never be reported.
  for (uint32_t guard = 0; !IsEndOfSampleBuffer(c, s) && guard < 4000000; ++guard, s += kProbeStep) {
    sCoasterRecord* section = fixedSection;
    if (!fixed) {
      s3DPoint at{};
      sCoasterOrientation o{};
      SetInitialOrientationParams(&o);
      InterpolateCoasterSpline(c, s, &at, &o);
      // Takes whole multiples of kCoasterPi out of the bank, so that a wound-up angle is tested
      // against the ranges by its remainder.
      o.fBank = std::fmod(o.fBank, kCoasterPi);
      section = GetCrossSectionFromParams(type, s, o, 0);
    }
    // Probing goes on after the plan is full because the final s becomes the last entry's end
    // below.
    if (plan.full) continue;
    int kind = 0;
    if (section != previous) {
      const tag_sCrossSectionSelect* sel = BlendSelect(type, previous, section);
      // Without blending enabled, or without a usable blend for this pair, the section switches
      // hard at this probe.
      if (!(type->uiFlags2 & 1) || !sel || !sel->psCrossSection) {
        plan.End(plan.current, s);
        const int32_t n = plan.Next(section, 0);
        if (n >= 0) plan.current = n;
        kind = 1;
      } else {
        sCoasterRecord* blend = sel->psCrossSection;
        const float length = blend->fBlendLength;
        // A positive length blends forward from the change: the old section ends at s and the
        // blend entry covers s to s + length. A blend still running is cut off at s.
        if (length > 0) {
          if (plan.pending && plan.reference >= 0) plan.End(plan.reference, s);
          plan.End(plan.current, s);
          const int32_t n = plan.Next(blend, 1);
          if (n >= 0) {
            gExtrudeParamsBuf[n].fPosition = s + length;
            gExtrudeParamsBuf[n].fKey = KeyOf(s + length);
            plan.current = plan.reference = n;
            plan.pending = true;
          }
          kind = 2;
        } else {
          // Otherwise the blend ends at the change and starts before it. Two entries are needed,
          // the blend and the section after it; if either does not fit, the current entry simply
          // ends at s.
          plan.End(plan.current, s);
          const int32_t n = plan.Next(blend, 0);
          const int32_t after = n >= 0 ? plan.Next(section, 0) : -1;
          if (n >= 0 && after >= 0) {
            sExtrusionParams* ref = plan.reference >= 0 ? &gExtrudeParamsBuf[plan.reference] : nullptr;
            // Nothing overlaps, so the current entry's end is pulled back to where the blend
            // starts. With s 20 and length -4 it ends at 16 and the blend covers 16 to 20.
            if (!ref || ref->fPosition <= s + length) {
              plan.End(plan.current, s + length);
              gExtrudeParamsBuf[n].fBlend = 1;
              plan.End(n, s);
            } else if (plan.pending) {
              // The new blend reaches back into a running one, so both are shortened to meet. If
              // the running blend is also the current entry, the End above has already set e to s.
              // With s 18, f 10 and length -6, j is 10 / 16 = 0.625: the earlier blend now ends at
              // 14.25 and the new one covers 14.25 to 18.
              const float e = ref->fPosition;
              const float f = ref->psCrossSection ? std::fabs(ref->psCrossSection->fBlendLength) : 0.0f;
              const float span = std::fabs(length) + f;
              const float j = std::clamp(span != 0 ? (s - (e - f)) / span : kBlendMax, kBlendMin, kBlendMax);
              ref->fBlend = j;
              plan.End(plan.reference, e - (1 - j) * f);
              gExtrudeParamsBuf[n].fBlend = j;
              plan.End(n, s);
            } else {
              plan.End(n, s);
              gExtrudeParamsBuf[n].fBlend = 1;
            }
            plan.current = plan.reference = after;
          }
          plan.pending = false;
          kind = 3;
        }
      }
      previous = section;
    }
    // The running blend has reached its end. Its entry is closed at this probe, up to a quarter
    // sample late, and the target section gets an entry of its own. Kind 3 has opened that entry
    // already.
    if (kind != 3 && plan.pending && plan.reference >= 0 && gExtrudeParamsBuf[plan.reference].fPosition <= s) {
      plan.End(plan.current, s);
      const int32_t n = plan.Next(section, 0);
      if (n >= 0) plan.current = n;
      plan.pending = false;
    }
  }
  // The last entry's end is put out of reach, so that rings at the very end of the track still
  // find a section.
  gExtrudeParamsBuf[plan.current].fKey = kEndKey;
  gExtrudeParamsBuf[plan.current].fPosition = s + 1.25f;
  gExtrudeParamsCount = plan.count;
  // Room for the faces of the largest section this type makes.
  const sDSubMesh* master = type->psMasterMesh && type->psMasterMesh->numSubMeshes ? &type->psMasterMesh->subMeshes[0] : nullptr;
  const uint32_t textures = type->psTextures ? type->psTextures->textureCount : 0;
  if (master) CreateExtrudeFaceStorage(master->numFaces, textures);
  // Texture room may exceed this type's texture count after a larger coaster, so the flags are
  // rewritten for the whole store. Slots from 64 on have no source flag and get 0.
  for (uint32_t i = 0; i < gTextureRoom && gExtrudeFaceStoreB; ++i)
    gExtrudeFaceStoreB[i].uiFlag = i < 64 ? gExtrudeTextureFlags[i] : 0;
}

uint32_t GenerateTrackSubdivisions(tag_sTrackBrace* b, tag_sTrackBrace* n, sExtrusionParams* params, float* times,
                                   float length) {
  sExtrusionParams* end = gExtrudeParamsBuf + std::max<uint32_t>(gExtrudeParamsCount, 1);
  // With no entry given, the search resumes from the shared cursor, which moves forward here. This
  // relies on stretches being asked for in track order.
  sExtrusionParams* p = params ? params : gExtrudeParamsTable;
  while (p + 1 < end && p->fKey < gExtrudeTOffset) ++p;
  gExtrudeParamsTable = p;
  // A link between two braces is cut into 10 steps; a stretch inside one brace gets one step per
  // pair of controls.
  uint32_t steps = 10;
  if (b == n) {
    const uint32_t controls = b->psInfo ? b->psInfo->uiNumControls : 0;
    if (controls == 0) return 0;
    steps = controls - 1;
  }
  uint32_t count = 0;
  // The plan keys between two ring parameters become rings of their own.
  const uint32_t room = steps + 1 + static_cast<uint32_t>(end - p);
  for (uint32_t i = 0; i <= steps && count < room; ++i) {
    // Zero steps, from a brace with one control, yields a single ring at the offset and avoids a
    // division by zero.
    const float here = gExtrudeTOffset + (steps ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f) * length;
    times[count++] = here;
    if (i == steps) break;
    const float there = gExtrudeTOffset + static_cast<float>(i + 1) / static_cast<float>(steps) * length;
    // Keys strictly inside a step are added in plan order, so sections change exactly on a ring.
    // At offset 5 and length 1, a key of 5.25 gives 5.2, 5.25, 5.3.
    for (const sExtrusionParams* k = p; k < end && count < room; ++k)
      if (k->fKey >= here && k->fKey < there && k->fKey != here) times[count++] = k->fKey;
  }
  return count;
}

void ExtrudeCrossSectionVertices(float s, float direction, float pitch, float bank, const s3DPoint& at, float* min,
                                 float* max, int firstRing, const sCoasterRecord* section, const sExtrusionParams* params) {
  if (!section || !gFilling || !gFilling->positions || !gFilling->uvs) return;
  const uint32_t points = section->uiNumPoints;
  float w = 0;
  if (section->pasBlendPoints && params && !IsStatic(params)) {
    // The entry's span begins where the one before it ends; entry 0 begins at 0.
    const float before = params > gExtrudeParamsBuf ? params[-1].fPosition : 0.0f;
    const float span = params->fPosition - before;
    const float progress = span != 0 ? (s - before) / span : 0.0f;
    // A blend cut to 0.625 covers only that share of the change. A section with positive length
    // then runs from 0.375 to 1, and any other from 0 to 0.625.
    w = params->fBlend * progress;
    if (section->fBlendLength > 0) w = params->fBlend * progress + (1 - params->fBlend);
    w = std::clamp(w, kBlendMin, kBlendMax);
  }
  const float cb = CoasterCos(bank), sb = CoasterSin(bank);
  const float cp = CoasterCos(pitch), sp = CoasterSin(pitch);
  const float cd = CoasterCos(direction), sd = CoasterSin(direction);
  // The whole ring shares one V, so the caller must advance fRingTexV before writing the ring.
  const float v = gCoasterCurrentData ? gCoasterCurrentData->fRingTexV : 0.0f;
  for (uint32_t i = 0; i < points; ++i) {
    const uint32_t k = gExtrudeVertsUsed + i;
    if (k >= gExtrudeVertsUsed + gExtrudeVertsLeft) break;
    sCrossSectionPoint q = section->pasPoints[i];
    if (w != 0) {
      const sCrossSectionPoint& to = section->pasBlendPoints[i];
      q = {q.x + (to.x - q.x) * w, q.y + (to.y - q.y) * w, q.u + (to.u - q.u) * w, q.nx + (to.nx - q.nx) * w,
           q.ny + (to.ny - q.ny) * w};
    }
    // The profile is turned by bank in its own plane first, then tilted by pitch, and then turned
    // about the vertical axis by direction. The order matters, and the normal below follows the
    // same one.
    const float x1 = q.x * cb - q.y * sb, y1 = q.x * sb + q.y * cb;
    const float p[3] = {at.x + x1 * cd + y1 * sp * sd, at.y + y1 * cp, at.z - x1 * sd + y1 * sp * cd};
    // Positions are stored in blocks of four vertices, all x, then y, then z: vertex 6 is slot 2
    // of block 1.
    sVertexPosnSet& block = gFilling->positions[k / 4];
    block.x[k % 4] = p[0], block.y[k % 4] = p[1], block.z[k % 4] = p[2];
    if (gFilling->normals) {
      const float nx1 = q.nx * cb - q.ny * sb, ny1 = q.nx * sb + q.ny * cb;
      s3DPoint n{nx1 * cd + ny1 * sp * sd, ny1 * cp, -nx1 * sd + ny1 * sp * cd};
      // Mixing two normals shortens them, so the result is brought back to unit length. A zero
      // normal is left as it is.
      const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (l > 0) n = {n.x / l, n.y / l, n.z / l};
      gFilling->normals[k] = n;
    }
    // Eight floats serve four vertices, four U and then four V, so vertex 6 has its U at 10 and
    // its V at 14.
    gFilling->uvs[(k / 4) * 8 + k % 4] = q.u;
    gFilling->uvs[(k / 4) * 8 + 4 + k % 4] = v;
    Grow(min, max, p, firstRing != 0);
  }
}

sFaceExtrudeStore* LinkFEStoreToFETextureCont(sFaceExtrudeTextureCont* k) {
  // Records are handed out in sequence from store A; null means none are left for this mesh set.
  if (gExtrudeFaceNext >= gFaceRoom) return nullptr;
  sFaceExtrudeStore* rec = &gExtrudeFaceStoreA[gExtrudeFaceNext++];
  const uint32_t self = FacePtr::OffsetOf(rec);
  rec->uiNext = 0;
  // Appends at the tail, so the faces of a texture keep the order in which they were made. Offset
  // 0 stands for no record.
  rec->uiPrev = k->uiLast;
  if (sFaceExtrudeStore* last = FacePtr::At(k->uiLast))
    last->uiNext = self;
  else
    k->uiFirst = self;
  k->uiLast = self;
  ++k->uiNumFaces;
  sDSubMesh* sub = FillingSub();
  // A face set is claimed with a texture's first face, so sets are numbered by first use. If none
  // is left the index stays 0 and the copy step passes over this texture.
  if (!k->uiFaceSet && sub && sub->faceSets && gExtrudeFaceSetCount < sub->numFaceSets) {
    sFaceSet& set = sub->faceSets[gExtrudeFaceSetCount];
    set.uc_Flags = static_cast<uint8_t>(k->uiFlag & 1);
    k->uiFaceSet = ++gExtrudeFaceSetCount;
    if (sub->node) sub->node->us_NumFaceSets = static_cast<uint16_t>(gExtrudeFaceSetCount);
  }
  return rec;
}

void SkinCrossSectionFaces(const sCoasterRecord* section, uint32_t edges, uint32_t points) {
  if (!section || gExtrudeVertsUsed < points) return;
  // The new ring has been written but not yet counted, so it starts at the used count, and the
  // previous ring lies directly before it. Both must have the same number of points.
  const uint32_t r = gExtrudeVertsUsed, p = r - points;
  for (uint32_t e = 0; e < edges; ++e) {
    const sCrossSectionEdge& edge = section->pasEdges[e];
    if (edge.usTexture >= gTextureRoom) continue;
    sFaceExtrudeTextureCont& k = gExtrudeFaceStoreB[edge.usTexture];
    const uint32_t a = edge.usPoint1, b = edge.usPoint2;
    const uint32_t corners[4] = {p + a, r + a, r + b, p + b};
    for (uint32_t v : corners) {
      k.uiLowVertex = std::min(k.uiLowVertex, v);
      k.uiHighVertex = std::max(k.uiHighVertex, v);
    }
    uint32_t tri[2][3];
    // The flag picks the diagonal that splits the quad, p+a to r+b or r+a to p+b. Both forms list
    // the corners in the same rotational sense, so the quad faces the same way.
    if (gExtrudeWinding) {
      tri[0][0] = p + a, tri[0][1] = r + a, tri[0][2] = r + b;
      tri[1][0] = r + b, tri[1][1] = p + b, tri[1][2] = p + a;
    } else {
      tri[0][0] = p + a, tri[0][1] = r + a, tri[0][2] = p + b;
      tri[1][0] = r + b, tri[1][1] = p + b, tri[1][2] = r + a;
    }
    for (auto& t : tri)
      if (sFaceExtrudeStore* rec = LinkFEStoreToFETextureCont(&k)) {
        rec->usWord = 0;
        for (int i = 0; i < 3; ++i) rec->ausVertex[i] = static_cast<uint16_t>(t[i]);
      }
    // The flag carries over from ring to ring: with an odd number of textured edges, the diagonals
    // of one edge alternate along the track.
    gExtrudeWinding ^= 1;
  }
}

void CopyExtrudedFaceData() {
  sDSubMesh* sub = FillingSub();
  if (!sub || !sub->faceSets || !gFilling->faces || !gFilling->model) return;
  uint32_t total = 0;
  // Faces were linked in extrusion order; copying them texture by texture gives each face set one
  // contiguous run, which the running total locates.
  for (uint32_t i = 0; i < gTextureRoom; ++i) {
    const sFaceExtrudeTextureCont& k = gExtrudeFaceStoreB[i];
    if (!k.uiFaceSet) continue;
    sFaceSet& set = sub->faceSets[k.uiFaceSet - 1];
    set.p_Texture = gFilling->model->p_Textures + 8 * i;
    set.us_FirstVertex = static_cast<uint16_t>(k.uiLowVertex);
    set.us_LastVertex = static_cast<uint16_t>(k.uiHighVertex);
    set.us_NumFaces = static_cast<uint16_t>(k.uiNumFaces);
    set.us_FirstFace = static_cast<uint16_t>(total);
    for (const sFaceExtrudeStore* f = FacePtr::At(k.uiFirst); f && total < sub->numFaces; f = FacePtr::At(f->uiNext)) {
      sFace& out = gFilling->faces[total++];
      out.us_Normal = f->usWord;
      std::memcpy(out.us_Vertex, f->ausVertex, sizeof out.us_Vertex);
    }
  }
}

void GetNewTrackMeshSet(int finishOnly) {
  tag_sCoasterInstance* c = gCoasterCurrent;
  // Finishes the set in progress before a new one is begun. Its bounds, faces and counts must be
  // in place before rendering is enabled.
  if (gFilling) {
    sDSubMesh* sub = FillingSub();
    if (sub && sub->node) {
      tag_sNode* node = sub->node;
      node->s_Box.minimum = {gExtrudeMin[0], gExtrudeMin[1], gExtrudeMin[2]};
      node->s_Box.maximum = {gExtrudeMax[0], gExtrudeMax[1], gExtrudeMax[2]};
      const uint8_t area[4] = {CellByte(gExtrudeMin[0]), CellByte(gExtrudeMin[2]), CellByte(gExtrudeMax[0]),
                               CellByte(gExtrudeMax[2])};
      std::memcpy(node->c_Area, area, sizeof area);
      gFilling->flags |= kBoundsSet;
      // Must come before sub->numFaces is lowered below, since the copy uses that field as its
      // limit.
      CopyExtrudedFaceData();
      node->us_NumPositions = node->us_NumVertices = static_cast<uint16_t>(gExtrudeVertsUsed);
      node->us_NumFaces = static_cast<uint16_t>(gExtrudeFacesUsed);
      node->us_NumFaceSets = static_cast<uint16_t>(gExtrudeFaceSetCount);
      sub->numVertices = gExtrudeVertsUsed;
      sub->numUVs = gExtrudeUVsUsed;
      sub->numFaces = gExtrudeFacesUsed;
      sub->numFaceSets = gExtrudeFaceSetCount;
    }
    DMEnableMeshRender(gFilling);
    gFilling = nullptr;
  }
  // The face lists are read by the copy above, so they are cleared only now.
  ResetContainers();
  // Drops whole texture repeats and keeps the fraction, so 3.4 becomes 0.4 and the value stays
  // small on long tracks.
  if (gCoasterCurrentData) gCoasterCurrentData->fRingTexV -= std::trunc(gCoasterCurrentData->fRingTexV);
  if (finishOnly || !c || !c->psType || !c->psType->psMasterMesh) return;
  tag_sDMeshSet* set = nullptr;
  if (!InstanceDynamicMeshSet(c->psType->psMasterMesh, nullptr, kMeshSetFlags, &set) || !set) return;
  // The new set goes to the head of the coaster's chain. If instancing fails, gFilling stays null
  // and callers must check it.
  set->next = c->psTrackMeshes;
  c->psTrackMeshes = set;
  gFilling = set;
  const sDSubMesh& master = c->psType->psMasterMesh->subMeshes[0];
  if (sDSubMesh* sub = FillingSub()) {
    for (uint32_t i = 0; sub->faceSets && i < master.numFaceSets; ++i) {
      sub->faceSets[i].us_NumFaces = 0;
      // First vertex 1 and last vertex 0 describe an empty range for face sets that receive no
      // faces.
      sub->faceSets[i].us_FirstVertex = 1;
      sub->faceSets[i].us_LastVertex = 0;
    }
    if (sub->node) sub->node->us_NumFaceSets = 0;
  }
  gExtrudeVertsUsed = gExtrudeUVsUsed = gExtrudePointsUsed = gExtrudeFacesUsed = 0;
  gExtrudeVertsLeft = master.numVertices;
  gExtrudeUVsLeft = master.numUVs;
  gExtrudePointsLeft = master.numVertices;
  // Faces are limited by the record store as well as by the mesh, because they are collected there
  // first.
  gExtrudeFacesLeft = std::min(master.numFaces, gFaceRoom);
  // An inverted box, which the first ring then closes around its points.
  for (int k = 0; k < 3; ++k) gExtrudeMin[k] = 1000000, gExtrudeMax[k] = -1000000;
}

void ExtrudeTrackSection(tag_sTrackBrace* b, tag_sTrackBrace* n, uint32_t count, const float* times, int startNewSet) {
  tag_sCoasterInstance* c = gCoasterCurrent;
  if (!c || !c->psType || !b || count == 0) return;
  sCoasterTrackParams& t = c->sTrack;
  const tag_sCoasterType* type = c->psType;
  const bool inside = b == n;
  // Which plan applies.
  uint32_t kind = 0;
  // Kind 0 uses the plan or the winch section. Other kinds use the invalid section and select one
  // of the textures that follow the type's own.
  const bool highlighted = b->uiFlags & BRACE_HIGHLIGHT, invalid = b->uiFlags & BRACE_INVALID;
  if (b->uiNumCollisions)
    kind = highlighted && !invalid ? gExtrudeTextureKind : 2;
  else if (highlighted)
    kind = invalid ? 2 : gExtrudeTextureKind;
  else if (n && (n->uiFlags & (BRACE_REJOIN_REACHED | BRACE_PREVIEW)))
    kind = (n->uiFlags & BRACE_INVALID) ? 2 : 3;
  sExtrusionParams* fixed = nullptr;
  if (kind && type->psInvalidCrossSection) {
    fixed = &gExtrudeParamsStatic[1];
    sCoasterRecord* bad = type->psInvalidCrossSection;
    // The section belongs to the type and is shared, so its edges are rewritten before each such
    // stretch. With 6 textures, kind 2 selects texture 7.
    for (uint32_t e = 0; e < bad->uiNumEdges; ++e) bad->pasEdges[e].usTexture = static_cast<uint16_t>(type->uiNumTextures + kind - 1);
    gForceRing = true;
  } else {
    const uint32_t winch = (b->uiFlags & BRACE_WINCH) && (type->uiFlags & CTYPE_WINCH) && type->psWinchCrossSection ? 1 : 0;
    if (winch) fixed = &gExtrudeParamsStatic[0];
    if (winch != gExtrudeKindFlag) gForceRing = true;
    gExtrudeKindFlag = winch;
  }
  const sBraceInfo* info = b->psInfo;
  if (!info || info->uiNumControls == 0) return;
  if (inside && !PylonHasModel(b->psPylon)) return;
  sExtrusionParams* plan = gExtrudeParamsTable;
  sExtrusionParams* planEnd = gExtrudeParamsBuf + std::max<uint32_t>(gExtrudeParamsCount, 1);
  // Reads the cursor by reference, so it follows the plan as the loop below advances it.
  auto sectionNow = [&]() -> const sExtrusionParams* { return fixed ? fixed : plan; };
  // A run starts with one ring and no faces, since there is nothing before it to join to. Its
  // orientation goes straight into the track state, from which later rings continue.
  if (b == t.psFirstBrace || startNewSet) {
    GetNewTrackMeshSet(0);
    tag_sBezierControl *a = nullptr, *e = nullptr, *ua = nullptr, *ue = nullptr;
    float frac = 0;
    if (!Enclosing(b, n, gExtrudeTOffset, &a, &e, &ua, &ue, &frac)) return;
    s3DPoint at{};
    InterpolateCoasterSpline(Samples(), &t, a, e, ua, ue, 0, &at, &t.sInterpOrientation);
    const sExtrusionParams* use = sectionNow();
    WriteRing(at, a->fSampleIndex, t.sInterpOrientation, true, use->psCrossSection, use);
    if (use->psCrossSection) Advance(use->psCrossSection->uiNumPoints, 0);
    gLastRingPos = at;
    gLastSection = use->psCrossSection;
    t.fRingSamplePos = a->fSampleIndex;
    gForceRing = false;
  }
  // Starts at 1 because times[0] is the ring that ended the preceding stretch or was written just
  // above.
  for (uint32_t i = 1; i < count; ++i) {
    const float param = times[i];
    tag_sBezierControl *a = nullptr, *e = nullptr, *ua = nullptr, *ue = nullptr;
    float frac = 0;
    if (!Enclosing(b, n, param, &a, &e, &ua, &ue, &frac)) return;
    s3DPoint at{};
    // Works on a copy: the stored orientation is still needed if the previous ring has to be
    // repeated below.
    sCoasterOrientation o = t.sInterpOrientation;
    InterpolateCoasterSpline(Samples(), &t, a, e, ua, ue, frac, &at, &o);
    const float samplePos = a->fSampleIndex + (e->fSampleIndex - a->fSampleIndex) * frac;
    while (!fixed && param > plan->fKey && plan + 1 < planEnd) ++plan;
    gExtrudeParamsTable = plan;
    const sExtrusionParams* use = sectionNow();
    const sCoasterRecord* section = use->psCrossSection;
    if (!section) continue;
    const uint32_t points = section->uiNumPoints, edges = section->uiNumEdges;
    bool fresh = false;
    // Asks for two rings, since the previous one may have to be repeated in front of the new one,
    // and for two triangles per edge.
    if (!gFilling || gExtrudeVertsLeft < 2 * points || gExtrudeFacesLeft < 2 * edges) {
      GetNewTrackMeshSet(0);
      fresh = true;
    }
    if (!gFilling) return;
    // Joining needs a previous ring in the same mesh set with the same section, so the last ring
    // is written again with the new section at its old place.
    if (fresh || section != gLastSection || gForceRing) {
      WriteRing(gLastRingPos, t.fRingSamplePos, t.sInterpOrientation, fresh, section, use);
      Advance(points, 0);
      gForceRing = false;
    }
    // The texture advances one repeat per 6 units of track, so rings 3 units apart differ by 0.5
    // in V. This follows the repeat above, which must keep the old V.
    t.fRingTexV += DistanceBetweenPoints(at, gLastRingPos) / 6;
    WriteRing(at, samplePos, o, false, section, use);
    SkinCrossSectionFaces(section, edges, points);
    Advance(points, 2 * edges);
    // The new ring becomes the last one only now, after every use of the old values.
    t.sInterpOrientation = o;
    gLastRingPos = at;
    gLastSection = section;
    t.fRingSamplePos = samplePos;
  }
}

void ExtrudeCoasterTrack(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  gExtrudeParamsTable = gExtrudeParamsBuf;
  gExtrudeTOffset = 0;
  gExtrudeWinding = 0;
  gExtrudeKindFlag = 0;
  gLastSection = nullptr;
  gForceRing = false;
  gFilling = nullptr;
  t.fRingSamplePos = 0;
  t.fRingTexV = 0;
  t.sInterpOrientation = sCoasterOrientation{};
  t.sInterpOrientation.fRawDirection = kLargestFloat;
  // Room for all the plan's keys plus the regular steps of a stretch.
  float times[kExtrudePlanRoom + 64];
  bool extruding = true;
  for (tag_sTrackBrace* b = t.psFirstBrace; b && b->psNext; b = b->psNext) {
    tag_sTrackBrace* n = b->psNext;
    const uint32_t controls = b->psInfo ? b->psInfo->uiNumControls : 0;
    // Control indices number the rings in the same scale as KeyOf, which lets plan keys and ring
    // parameters be compared directly.
    if (controls) gExtrudeTOffset = static_cast<float>(b->psInfo->pasControls[0].uiIndex);
    const bool rejoin = b->uiFlags & BRACE_REJOIN;
    // An open end stops extrusion, and stretches are skipped until a rejoin brace starts it again.
    if (b->uiFlags & BRACE_OPEN_END) {
      extruding = false;
    } else if (rejoin || extruding) {
      // A rejoin must start a new mesh set once: in the brace's own stretch if it has one,
      // otherwise in the link to the next brace.
      bool own = false;
      if (controls > 1) {
        const uint32_t k = GenerateTrackSubdivisions(b, b, nullptr, times, static_cast<float>(controls - 1));
        ExtrudeTrackSection(b, b, k, times, rejoin ? 1 : 0);
        own = true;
      }
      // Moves to the brace's last control. With first index 8 and 4 controls, the brace covers 8
      // to 11 and the link 11 to 12.
      if (controls) gExtrudeTOffset += static_cast<float>(controls - 1);
      const uint32_t k = GenerateTrackSubdivisions(b, n, nullptr, times, 1);
      ExtrudeTrackSection(b, n, k, times, rejoin && !own ? 1 : 0);
      extruding = true;
      continue;
    }
    const sBraceInfo* next = n->psInfo;
    // Skipped track writes no rings, so the stored sample position is moved on to the next brace
    // by hand.
    if (next && next->uiNumControls) t.fRingSamplePos = next->pasControls[0].fSampleIndex;
  }
  // Finishes the last set without opening another; until then it has no bounds or faces and is not
  // enabled for rendering.
  GetNewTrackMeshSet(1);
}
