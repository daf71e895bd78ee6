#include "game/coasters/coaster_collision.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_types.h"

namespace {

// The work of one checking pass: the chunks of the two sections and the swept rings under test.
sTrackChunk* gCollisionChunksA = nullptr;
sTrackChunk* gCollisionChunksB = nullptr;
uint32_t gCollisionChunkRoom = 0;
s3DPoint gCollisionRings[2][12];
s3DPoint gCollisionCorner0, gCollisionCorner1, gCollisionCorner2, gCollisionCorner3;
const sTrackSample* gCollisionSampleA = nullptr;
const sTrackSample* gCollisionSampleB = nullptr;
const tag_sCoasterType* gCollisionTypeA = nullptr;
const tag_sCoasterType* gCollisionTypeB = nullptr;

// Section boxes of one coaster kept for a checking pass, which tests every pair of sections and
// would otherwise walk each section's samples once per pair.
struct PassBounds {
  const tag_sCoasterInstance* coaster = nullptr;
  std::unordered_map<const tag_sTrackBrace*, sAlignedBox> boxes;
};
PassBounds* gPassBounds = nullptr;

constexpr float kDefaultOutline[10] = {4, 8, 4, 0, 0, -3, -4, -1, -4, 8};
constexpr float kInsideQuadSum = 6.2821856f;

bool EndPylon(const tag_sTrackBrace* b) { return b && b->psPylon && (b->psPylon->uiFlags & PYLON_NO_MODEL); }

float Radius(const tag_sTrackBrace* b, const tag_sTrackBrace* n) {
  const sPylonControl* c = BraceControl(b);
  if (!c && EndPylon(b)) c = BraceControl(n);
  return c ? c->fCollisionPossibleRadius : 0.0f;
}

// The samples of a section, first to last; a second brace numbered below the first gives just the
// first sample.
bool SampleSpan(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n, uint32_t* first,
                uint32_t* last) {
  const sCoasterTrackParams& t = c->sTrack;
  if (!t.psSamples || t.uiNumSamples == 0) return false;
  const uint32_t top = t.uiNumSamples - 1;
  *first = std::min(b->uiSampleIndex, top);
  *last = std::min(std::max(n->uiSampleIndex, b->uiSampleIndex), top);
  return true;
}

const s3DPoint& SampleAt(const tag_sCoasterInstance* c, uint32_t i) {
  const sCoasterTrackParams& t = c->sTrack;
  return t.psSamples[std::min(i, t.uiNumSamples - 1)].sPos;
}

void Grow(sAlignedBox* box, const s3DPoint& p) {
  box->minimum.x = std::min(box->minimum.x, p.x), box->maximum.x = std::max(box->maximum.x, p.x);
  box->minimum.y = std::min(box->minimum.y, p.y), box->maximum.y = std::max(box->maximum.y, p.y);
  box->minimum.z = std::min(box->minimum.z, p.z), box->maximum.z = std::max(box->maximum.z, p.z);
}

bool Inside(const sAlignedBox& box, const s3DPoint& p) {
  return p.x >= box.minimum.x && p.x <= box.maximum.x && p.y >= box.minimum.y && p.y <= box.maximum.y &&
         p.z >= box.minimum.z && p.z <= box.maximum.z;
}

bool Overlap(float aMin, float aMax, float bMin, float bMax) { return aMax > bMin && bMax > aMin; }

s3DPoint Sub(const s3DPoint& a, const s3DPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

s3DPoint Unit(const s3DPoint& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? s3DPoint{v.x / l, v.y / l, v.z / l} : s3DPoint{0, 0, 0};
}

// The outline of a type placed at a sample.
uint32_t PlaceRing(const tag_sCoasterType* type, const sTrackSample& s, s3DPoint* ring) {
  const float* points = type && type->pasCollisionPoints && type->uiNumCollisionPoints ? type->pasCollisionPoints : kDefaultOutline;
  const uint32_t n = std::min<uint32_t>(type && type->pasCollisionPoints && type->uiNumCollisionPoints ? type->uiNumCollisionPoints : 5, 6);
  const float cb = CoasterCos(s.fBank), sb = CoasterSin(s.fBank);
  const float cp = CoasterCos(s.fPitch), sp = CoasterSin(s.fPitch);
  const float cd = CoasterCos(s.fDirection), sd = CoasterSin(s.fDirection);
  for (uint32_t i = 0; i < n; ++i) {
    const float x = points[2 * i], y = points[2 * i + 1];
    const float x1 = x * cb - y * sb, y1 = x * sb + y * cb;
    const float y2 = y1 * cp, z2 = y1 * sp;
    const float x3 = x1 * cd + z2 * sd, z3 = -x1 * sd + z2 * cd;
    ring[i] = {x3 + s.sPos.x, y2 + s.sPos.y, z3 + s.sPos.z};
  }
  return n;
}

// The face's corners are summed around in the order C0, C1, C2, C3 (across its diagonals); saved
// layouts were judged by this sum, so it stays.
bool InsideQuad(const s3DPoint& x) {
  const s3DPoint* corners[4] = {&gCollisionCorner0, &gCollisionCorner1, &gCollisionCorner2, &gCollisionCorner3};
  s3DPoint u[4];
  for (int i = 0; i < 4; ++i) u[i] = Unit(Sub(*corners[i], x));
  float sum = 0;
  for (int i = 0; i < 4; ++i) sum += std::acos(std::clamp(DotProduct3D(u[i], u[(i + 1) % 4]), -1.0f, 1.0f));
  return sum >= kInsideQuadSum;
}

void Record(tag_sCoasterInstance* c, tag_sTrackBrace* a1, tag_sTrackBrace* b1) {
  if (a1->uiNumCollisions < kMaxBraceCollisions) {
    a1->apsCollisions[a1->uiNumCollisions++] = b1;
    ++c->sTrack.uiTrackError;
  } else {
    a1->uiFlags |= BRACE_COLLISIONS_FULL;
  }
  if (b1->uiNumCollisions <= kMaxBraceCollisions - 1) {
    b1->apsCollisions[b1->uiNumCollisions++] = a1;
    ++c->sTrack.uiTrackError;
  } else {
    b1->uiFlags |= BRACE_COLLISIONS_FULL;
  }
}

void Drop(tag_sCoasterInstance* c, tag_sTrackBrace* x, const tag_sTrackBrace* gone) {
  uint32_t kept = 0, dropped = 0;
  for (uint32_t i = 0; i < x->uiNumCollisions && i < kMaxBraceCollisions; ++i) {
    if (x->apsCollisions[i] == gone)
      ++dropped;
    else
      x->apsCollisions[kept++] = x->apsCollisions[i];
  }
  for (uint32_t i = kept; i < kMaxBraceCollisions; ++i) x->apsCollisions[i] = nullptr;
  x->uiNumCollisions = kept;
  if (!dropped) return;
  c->sTrack.uiTrackError -= std::min(c->sTrack.uiTrackError, dropped);
  if (x->uiFlags & BRACE_COLLISIONS_FULL) x->uiFlags |= BRACE_RECHECK;
}

}  // namespace

float DotProduct3D(const s3DPoint& a, const s3DPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void GetTrackBounds(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n, sAlignedBox* out) {
  uint32_t first = 0, last = 0;
  if (!SampleSpan(c, b, n, &first, &last)) {
    *out = sAlignedBox{};
    return;
  }
  const s3DPoint& p = SampleAt(c, first);
  out->minimum = out->maximum = p;
  for (uint32_t i = first + 1; i <= last; ++i) Grow(out, SampleAt(c, i));
  const float r = Radius(b, n);
  out->minimum = {out->minimum.x - r, out->minimum.y - r, out->minimum.z - r};
  out->maximum = {out->maximum.x + r, out->maximum.y + r, out->maximum.z + r};
}

namespace {

void SectionBounds(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n, sAlignedBox* out) {
  if (gPassBounds && gPassBounds->coaster == c && n == b->psNext) {
    auto [it, fresh] = gPassBounds->boxes.try_emplace(b);
    if (fresh) GetTrackBounds(c, b, n, &it->second);
    *out = it->second;
    return;
  }
  GetTrackBounds(c, b, n, out);
}

}  // namespace

void RecalcTrackBounds(tag_sCoasterInstance* c) {
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext)
    if (b->psNext) GetTrackBounds(c, b, b->psNext, &b->sBounds);
}

void DoCollisionChecking(tag_sCoasterInstance* c) { CheckAllTrackToTrackCollisions(c); }

void CheckAllTrackToTrackCollisions(tag_sCoasterInstance* c) {
  const uint32_t room = c->sTrack.uiMaxSpanSamples + 2;
  gCollisionChunksA = CoasterNew<sTrackChunk>(room);
  gCollisionChunksB = CoasterNew<sTrackChunk>(room);
  gCollisionChunkRoom = gCollisionChunksA && gCollisionChunksB ? room : 0;
  PassBounds bounds{c, {}};
  gPassBounds = &bounds;
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b && b->psNext; b = b->psNext) {
    if (!(b->uiFlags & BRACE_RECHECK)) continue;
    if (b->uiFlags & BRACE_OPEN_END) {
      RemoveAllCollisionsFromBrace(c, b);
      b->uiFlags &= ~BRACE_RECHECK;
    } else {
      CheckTrackToAllTracksCollisions(c, b);
    }
  }
  gPassBounds = nullptr;
  CoasterFree(gCollisionChunksA);
  CoasterFree(gCollisionChunksB);
  gCollisionChunksA = gCollisionChunksB = nullptr;
  gCollisionChunkRoom = 0;
}

void CheckTrackToAllTracksCollisions(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  RemoveAllCollisionsFromBrace(c, b);
  b->uiFlags &= ~(BRACE_RECHECK | BRACE_COLLISIONS_FULL);
  if (!b->psNext) return;
  PassBounds own{c, {}};
  const bool outside = gPassBounds == nullptr;
  if (outside) gPassBounds = &own;
  for (tag_sTrackBrace* x = b->psNext->psNext; x && x->psNext; x = x->psNext)
    CheckTrackToTrackCollisions(c, c, b, b->psNext, x, x->psNext);
  for (tag_sTrackBrace* x = b->psPrev ? b->psPrev->psPrev : nullptr; x; x = x->psPrev)
    CheckTrackToTrackCollisions(c, c, b, b->psNext, x, x->psNext);
  if (outside) gPassBounds = nullptr;
}

void CheckTrackToTrackCollisions(tag_sCoasterInstance* ca, tag_sCoasterInstance* cb, tag_sTrackBrace* a1,
                                 tag_sTrackBrace* a2, tag_sTrackBrace* b1, tag_sTrackBrace* b2) {
  if (!a1 || !a2 || !b1 || !b2) return;
  if (ca == cb) {
    if (a2->psPylon == b1->psPylon || b2->psPylon == a1->psPylon) return;
    if ((EndPylon(a2) && b1->uiNumber == 0) || (a1->uiNumber == 0 && EndPylon(b2))) return;
  }
  if (b1->uiFlags & BRACE_OPEN_END) return;
  sAlignedBox ba, bb;
  SectionBounds(ca, a1, a2, &ba);
  SectionBounds(cb, b1, b2, &bb);
  if (!Overlap(ba.minimum.x, ba.maximum.x, bb.minimum.x, bb.maximum.x) ||
      !Overlap(ba.minimum.y, ba.maximum.y, bb.minimum.y, bb.maximum.y) ||
      !Overlap(ba.minimum.z, ba.maximum.z, bb.minimum.z, bb.maximum.z))
    return;
  sAlignedBox both;
  both.minimum = {std::max(ba.minimum.x, bb.minimum.x), std::max(ba.minimum.y, bb.minimum.y),
                  std::max(ba.minimum.z, bb.minimum.z)};
  both.maximum = {std::min(ba.maximum.x, bb.maximum.x), std::min(ba.maximum.y, bb.maximum.y),
                  std::min(ba.maximum.z, bb.maximum.z)};
  // Outside a checking pass the chunks need buffers of their own.
  const bool own = gCollisionChunkRoom == 0;
  uint32_t room = gCollisionChunkRoom;
  if (own) {
    room = std::max(ca->sTrack.uiMaxSpanSamples, cb->sTrack.uiMaxSpanSamples) + 2;
    gCollisionChunksA = CoasterNew<sTrackChunk>(room);
    gCollisionChunksB = CoasterNew<sTrackChunk>(room);
    if (!gCollisionChunksA || !gCollisionChunksB) room = 0;
  }
  uint32_t na = 0, nb = 0;
  if (room) {
    GenerateSamplesInBoundArea(ca, a1, a2, both, gCollisionChunksA, room, &na);
    GenerateSamplesInBoundArea(cb, b1, b2, both, gCollisionChunksB, room, &nb);
  }
  bool hit = false;
  for (uint32_t i = 0; i < na && !hit; ++i)
    for (uint32_t j = 0; j < nb && !hit; ++j) {
      const sTrackChunk& x = gCollisionChunksA[i];
      const sTrackChunk& y = gCollisionChunksB[j];
      if (!Overlap(x.fMinX, x.fMaxX, y.fMinX, y.fMaxX) || !Overlap(x.fMinY, x.fMaxY, y.fMinY, y.fMaxY) ||
          !Overlap(x.fMinZ, x.fMaxZ, y.fMinZ, y.fMaxZ))
        continue;
      gCollisionSampleA = &ca->sTrack.psSamples[x.uiSample];
      gCollisionSampleB = &cb->sTrack.psSamples[y.uiSample];
      gCollisionTypeA = ca->psType;
      gCollisionTypeB = cb->psType;
      hit = DoProperChunkCollision(&x, &y) != 0;
    }
  if (own) {
    CoasterFree(gCollisionChunksA);
    CoasterFree(gCollisionChunksB);
    gCollisionChunksA = gCollisionChunksB = nullptr;
  }
  if (hit) Record(ca, a1, b1);
}

void GenerateSamplesInBoundArea(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n,
                                const sAlignedBox& box, sTrackChunk* out, uint32_t room, uint32_t* count) {
  *count = 0;
  uint32_t first = 0, last = 0;
  if (b->uiSampleIndex == n->uiSampleIndex || !SampleSpan(c, b, n, &first, &last)) return;
  const float r = Radius(b, n);
  sAlignedBox grown = box;
  grown.minimum = {box.minimum.x - r, box.minimum.y - r, box.minimum.z - r};
  grown.maximum = {box.maximum.x + r, box.maximum.y + r, box.maximum.z + r};
  for (uint32_t i = first; i < last && *count < room; ++i) {
    const s3DPoint& p = SampleAt(c, i);
    const s3DPoint& q = SampleAt(c, i + 1);
    if (!Inside(grown, p) && !Inside(grown, q)) continue;
    sTrackChunk& k = out[(*count)++];
    k.uiSample = i;
    k.fMinX = std::min(p.x, q.x) - r, k.fMaxX = std::max(p.x, q.x) + r;
    k.fMinY = std::min(p.y, q.y) - r, k.fMaxY = std::max(p.y, q.y) + r;
    k.fMinZ = std::min(p.z, q.z) - r, k.fMaxZ = std::max(p.z, q.z) + r;
  }
}

int DoProperChunkCollision(const sTrackChunk*, const sTrackChunk*) {
  if (!gCollisionSampleA || !gCollisionSampleB) return 0;
  s3DPoint ringA[2][6], ringB[2][6];
  const uint32_t na = PlaceRing(gCollisionTypeA, gCollisionSampleA[0], ringA[0]);
  PlaceRing(gCollisionTypeA, gCollisionSampleA[1], ringA[1]);
  const uint32_t nb = PlaceRing(gCollisionTypeB, gCollisionSampleB[0], ringB[0]);
  PlaceRing(gCollisionTypeB, gCollisionSampleB[1], ringB[1]);
  for (uint32_t i = 0; i < na; ++i) gCollisionRings[0][i] = ringA[0][i], gCollisionRings[0][6 + i] = ringA[1][i];
  for (uint32_t i = 0; i < nb; ++i) gCollisionRings[1][i] = ringB[0][i], gCollisionRings[1][6 + i] = ringB[1][i];
  for (uint32_t i = 0; i < na; ++i) {
    const uint32_t i1 = (i + 1) % na;
    gCollisionCorner0 = ringA[0][i], gCollisionCorner1 = ringA[0][i1];
    gCollisionCorner2 = ringA[1][i], gCollisionCorner3 = ringA[1][i1];
    const s3DPoint e1 = Sub(gCollisionCorner1, gCollisionCorner0), e2 = Sub(gCollisionCorner1, gCollisionCorner2);
    const s3DPoint normal = Unit({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
    const float d = DotProduct3D(normal, gCollisionCorner1);
    for (uint32_t j = 0; j < nb; ++j) {
      const s3DPoint& p = ringB[0][j];
      const s3DPoint* ends[2] = {&ringB[0][(j + 1) % nb], &ringB[1][j]};
      for (const s3DPoint* q : ends) {
        const s3DPoint pq = Sub(*q, p);
        const float across = DotProduct3D(normal, pq);
        if (across == 0) continue;
        const float t = (DotProduct3D(normal, p) - d) / across;
        if (t < -1 || t > 0) continue;
        const s3DPoint x{p.x - t * pq.x, p.y - t * pq.y, p.z - t * pq.z};
        if (InsideQuad(x)) return 1;
      }
    }
  }
  return 0;
}

void RemoveAllCollisionsFromBrace(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  if (!c || !b) return;
  if (b->uiFlags & BRACE_COLLISIONS_FULL) {
    for (tag_sTrackBrace* x = c->sTrack.psFirstBrace; x; x = x->psNext)
      if (x != b) Drop(c, x, b);
  } else {
    tag_sTrackBrace* partners[kMaxBraceCollisions];
    const uint32_t n = std::min(b->uiNumCollisions, kMaxBraceCollisions);
    std::copy(b->apsCollisions, b->apsCollisions + n, partners);
    for (uint32_t i = 0; i < n; ++i) {
      bool seen = false;
      for (uint32_t k = 0; k < i; ++k) seen = seen || partners[k] == partners[i];
      if (partners[i] && partners[i] != b && !seen) Drop(c, partners[i], b);
    }
  }
  c->sTrack.uiTrackError -= std::min(c->sTrack.uiTrackError, std::min(b->uiNumCollisions, kMaxBraceCollisions));
  for (tag_sTrackBrace*& x : b->apsCollisions) x = nullptr;
  b->uiNumCollisions = 0;
  b->uiFlags &= ~BRACE_COLLISIONS_FULL;
}

void RemoveBraceFromCollisionSystem(tag_sTrackBrace* b, tag_sCoasterInstance* c) {
  if (!b || !c) return;
  RemoveAllCollisionsFromBrace(c, b);
  if (b->psPrev) RemoveAllCollisionsFromBrace(c, b->psPrev);
}

void FlagRecalcAllCoasterCollisions(tag_sCoasterInstance* c) {
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext) RemoveAllCollisionsFromBrace(c, b);
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext) b->uiFlags |= BRACE_RECHECK;
}
