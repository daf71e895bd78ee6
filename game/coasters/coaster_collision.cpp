#include "game/coasters/coaster_collision.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_types.h"
#include "game/world/helper_threads.h"

namespace {

// The work of one checking pass: the chunks of the two sections under test.
sTrackChunk* gCollisionChunksA = nullptr;
sTrackChunk* gCollisionChunksB = nullptr;
uint32_t gCollisionChunkRoom = 0;
const sTrackSample* gCollisionSampleA = nullptr;
const sTrackSample* gCollisionSampleB = nullptr;
const tag_sCoasterType* gCollisionTypeA = nullptr;
const tag_sCoasterType* gCollisionTypeB = nullptr;

// A face swept between two outlines: its plane (unit normal and distance) for the crossing test, and
// the ball around its corners that tells when the test cannot pass. Seen from a point further than
// about 1.41 radii from the centre, the four corners lie within a cone of half-angle below 45 degrees,
// so the four angles InsideQuad sums stay below 2 pi (at 1.5 radii, below 5.84 against its 6.28): such
// points are turned away before the costly sum, which for them could only have said no.
struct FaceTest {
  s3DPoint normal;
  float d;
  s3DPoint centre;
  float reach2;  // squared distance from the centre beyond which no point is inside the face
  FaceTest() {}  // left unset: made when first needed, so growing the pass's room writes nothing
};

// A ball that holds both outlines of a segment (from one sample's outline to the next). Kept apart
// from the faces: every pair of segments that meet looks at two balls, fewer at the faces.
struct SegmentBall {
  s3DPoint centre;
  float radius;
  SegmentBall() {}  // left unset: made when first needed, so growing the pass's room writes nothing
};

// A sample's outline, likewise left unset until made.
struct Outline {
  s3DPoint points[6];
  Outline() {}
};

// A run of a section with chunks that reach into a box: the run, its first chunk and which of its
// chunks reach in.
struct ActiveRun {
  uint32_t run;
  uint32_t first;
  uint32_t mask;
};

// Room for the chunks of the two sections under test, and for the collisions found. Each helper
// thread has its own, on cache lines of its own: the lists' ends change with every chunk.
struct alignas(64) PairRoom {
  std::vector<sTrackChunk> listA, listB, runsA, runsB;
  std::vector<std::pair<uint32_t, uint32_t>> later;
  std::vector<ActiveRun> activeA, activeB;
  std::vector<uint32_t> hits;
};

// What a checking pass of one coaster works out once and reuses: every section tests every other,
// so without it each section's box, each sample's swept outline and each face's plane would be made
// again for every pair. The samples do not move during a pass, so the kept values are the very
// numbers the tests would compute afresh.
struct PassCache {
  const tag_sCoasterInstance* coaster = nullptr;
  std::vector<tag_sTrackBrace*> sections;  // the braces that start a section, in track order
  std::vector<sAlignedBox> boxes;          // their section boxes
  std::unordered_map<const tag_sTrackBrace*, uint32_t> place;
  // The outline at each sample and what is swept from it to the next, made when first needed (the
  // flags say which; the rest is left unset until then).
  uint32_t outlinePoints = 0;
  float clear = 0;  // ClearDistance for every outline point of the track
  std::vector<uint8_t> outlineMade, ballMade, facesMade;
  std::vector<Outline> outlines;
  std::vector<SegmentBall> balls;
  // The faces each segment sweeps (outlinePoints of them), and how far from its ball's centre a
  // point can be and still be inside one of them.
  std::vector<FaceTest> faces;
  std::vector<float> reach;
  // Every section's chunks, all its segments in order, in runs of kChunkRun with the box of the run's
  // sample points; and room for the chunks of the two sections under test.
  std::vector<uint32_t> chunkStart, runStart;
  std::vector<sTrackChunk> chunks;
  std::vector<s3DPoint> ends;  // each chunk's two sample points
  std::vector<sAlignedBox> runPoints;
  std::vector<sTrackChunk> runChunks;  // the box of each run's chunks
  std::vector<float> radius;
  // Room for the chunks of two sections under test: the caller's, and one for each helper thread.
  std::vector<PairRoom> rooms;
  // For each section that helpers tested ahead of the records (hitsMade says which), the sections
  // it collides with in the order CheckSectionInPass tries them.
  std::vector<uint8_t> hitsMade;
  std::vector<std::vector<uint32_t>> hits;
  // Every brace of the track by its place in it, and for each the places of the braces whose
  // collision lists hold it, kept up to date while the pass records and drops collisions: a brace
  // whose list ran full is taken off the lists that hold it without walking the whole track.
  std::unordered_map<const tag_sTrackBrace*, uint32_t> braceAt;
  std::vector<std::vector<uint32_t>> listers;
  std::vector<tag_sTrackBrace*> braces;
  std::vector<uint32_t> holders;
};
PassCache* gPass = nullptr;

// The pass whose index of the collision lists covers coaster c, if any.
PassCache* Listing(const tag_sCoasterInstance* c) { return gPass && gPass->coaster == c ? gPass : nullptr; }

int64_t BraceAt(const PassCache& pass, const tag_sTrackBrace* b) {
  // Braces are numbered along the track, so a brace's number is mostly its place; the map answers
  // for the others.
  if (b && b->uiNumber < pass.braces.size() && pass.braces[b->uiNumber] == b) return b->uiNumber;
  const auto it = pass.braceAt.find(b);
  return it == pass.braceAt.end() ? -1 : it->second;
}

// x's list now holds `on`.
void Listed(PassCache* pass, const tag_sTrackBrace* on, const tag_sTrackBrace* x) {
  if (!pass) return;
  const int64_t i = BraceAt(*pass, on), j = BraceAt(*pass, x);
  if (i >= 0 && j >= 0) pass->listers[static_cast<size_t>(i)].push_back(static_cast<uint32_t>(j));
}

// x's list no longer holds `on`.
void Unlisted(PassCache* pass, const tag_sTrackBrace* on, const tag_sTrackBrace* x) {
  if (!pass) return;
  const int64_t i = BraceAt(*pass, on), j = BraceAt(*pass, x);
  if (i < 0 || j < 0) return;
  std::vector<uint32_t>& l = pass->listers[static_cast<size_t>(i)];
  l.erase(std::remove(l.begin(), l.end(), static_cast<uint32_t>(j)), l.end());
}

// The pass's room is kept from one pass to the next: a track of thousands of samples needs megabytes
// of it, and fresh pages each time cost more than the checks themselves. A pass begun inside another
// (which the game does not do) gets room of its own.
PassCache gPassRoom;
bool gPassRoomTaken = false;

struct PassLease {
  PassCache* pass = nullptr;
  std::unique_ptr<PassCache> own;
  PassLease() {
    if (gPassRoomTaken) {
      own = std::make_unique<PassCache>();
      pass = own.get();
    } else {
      gPassRoomTaken = true;
      pass = &gPassRoom;
    }
  }
  ~PassLease() {
    if (!own) gPassRoomTaken = false;
  }
  PassLease(const PassLease&) = delete;
  PassLease& operator=(const PassLease&) = delete;
};

// Chunks are tested in runs of this many: two runs whose boxes miss each other hold no pair of chunks
// that meet.
constexpr uint32_t kChunkRun = 4;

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

// The box grown by r on every side: where a chunk of that radius reaches.
sAlignedBox Grown(const sAlignedBox& box, float r) {
  sAlignedBox grown = box;
  grown.minimum = {box.minimum.x - r, box.minimum.y - r, box.minimum.z - r};
  grown.maximum = {box.maximum.x + r, box.maximum.y + r, box.maximum.z + r};
  return grown;
}

// Whether two boxes share no point.
bool Apart(const sAlignedBox& a, const sAlignedBox& b) {
  return a.maximum.x < b.minimum.x || a.minimum.x > b.maximum.x || a.maximum.y < b.minimum.y ||
         a.minimum.y > b.maximum.y || a.maximum.z < b.minimum.z || a.minimum.z > b.maximum.z;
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
bool InsideQuad(const s3DPoint& x, const s3DPoint& c0, const s3DPoint& c1, const s3DPoint& c2, const s3DPoint& c3) {
  const s3DPoint* corners[4] = {&c0, &c1, &c2, &c3};
  s3DPoint u[4];
  for (int i = 0; i < 4; ++i) u[i] = Unit(Sub(*corners[i], x));
  float sum = 0;
  for (int i = 0; i < 4; ++i) sum += std::acos(std::clamp(DotProduct3D(u[i], u[(i + 1) % 4]), -1.0f, 1.0f));
  return sum >= kInsideQuadSum;
}

FaceTest SweptFace(const s3DPoint* ring0, const s3DPoint* ring1, uint32_t n, uint32_t i) {
  const uint32_t i1 = (i + 1) % n;
  const s3DPoint& c0 = ring0[i];
  const s3DPoint& c1 = ring0[i1];
  const s3DPoint& c2 = ring1[i];
  const s3DPoint& c3 = ring1[i1];
  FaceTest f;
  const s3DPoint e1 = Sub(c1, c0), e2 = Sub(c1, c2);
  f.normal = Unit({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
  f.d = DotProduct3D(f.normal, c1);
  f.centre = {(c0.x + c1.x + c2.x + c3.x) / 4, (c0.y + c1.y + c2.y + c3.y) / 4, (c0.z + c1.z + c2.z + c3.z) / 4};
  float radius2 = 0;
  for (const s3DPoint* c : {&c0, &c1, &c2, &c3}) radius2 = std::max(radius2, DotProduct3D(Sub(*c, f.centre), Sub(*c, f.centre)));
  const float reach = 1.5f * std::sqrt(radius2) + 1e-3f;
  f.reach2 = reach * reach;
  return f;
}

// The ball around two outlines of n points: the centre of their points and the furthest one's
// distance, grown a little so that rounding cannot leave a point outside.
void OutlinesBall(const s3DPoint* ring0, const s3DPoint* ring1, uint32_t n, s3DPoint* centre, float* radius) {
  s3DPoint m{0, 0, 0};
  for (uint32_t j = 0; j < n; ++j) {
    m.x += ring0[j].x + ring1[j].x, m.y += ring0[j].y + ring1[j].y;
    m.z += ring0[j].z + ring1[j].z;
  }
  const float share = n ? 1.0f / static_cast<float>(2 * n) : 0.0f;
  m = {m.x * share, m.y * share, m.z * share};
  float r2 = 0;
  for (uint32_t j = 0; j < n; ++j) {
    const s3DPoint a = Sub(ring0[j], m), b = Sub(ring1[j], m);
    r2 = std::max({r2, DotProduct3D(a, a), DotProduct3D(b, b)});
  }
  *centre = m;
  *radius = std::sqrt(r2) * 1.001f + 1e-3f;
}

// How far from a centre a point can be and still be inside one of the faces.
float FacesReach(const FaceTest* faces, uint32_t n, const s3DPoint& centre) {
  float reach = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const s3DPoint apart = Sub(faces[i].centre, centre);
    reach = std::max(reach, std::sqrt(DotProduct3D(apart, apart)) + std::sqrt(faces[i].reach2));
  }
  return reach * 1.001f + 1e-3f;
}

// The distance from a face's plane beyond which a point is clearly on one side, for points whose
// coordinates are at most `largest` in size: far above what rounding can move the plane tests
// (a few dozen units in the last place of `largest`), and far below the outlines' sizes.
float ClearDistance(float largest) { return largest * (1.0f / 4096.0f) + 1e-6f; }

// Whether an edge of the outline swept by B (along its first outline, or from it to its second)
// passes through a face swept by A; facesA are A's faces and B's edges lie within the ball (centreB,
// radiusB).
bool SweptOutlinesCross(const s3DPoint* ringA0, const s3DPoint* ringA1, uint32_t na, const FaceTest* facesA,
                        const s3DPoint* ringB0, const s3DPoint* ringB1, uint32_t nb, const s3DPoint& centreB,
                        float radiusB, float clear) {
  for (uint32_t i = 0; i < na; ++i) {
    const FaceTest& face = facesA[i];
    // A face whose reach B's ball does not meet is passed over whole.
    const s3DPoint apart = Sub(centreB, face.centre);
    const float gap = std::sqrt(face.reach2) + radiusB;
    if (DotProduct3D(apart, apart) > gap * gap) continue;
    // So is a face whose plane has all of B's points clearly on one side: no edge can reach it, and
    // `clear` is wide enough that rounding cannot bring an edge's t into [-1, 0].
    float from[6];
    bool above = true, below = true;
    for (uint32_t j = 0; j < nb; ++j) {
      from[j] = DotProduct3D(face.normal, ringB0[j]) - face.d;
      const float to = DotProduct3D(face.normal, ringB1[j]) - face.d;
      above = above && from[j] >= clear && to >= clear;
      below = below && from[j] <= -clear && to <= -clear;
    }
    if (above || below) continue;
    const uint32_t i1 = (i + 1) % na;
    for (uint32_t j = 0; j < nb; ++j) {
      const s3DPoint& p = ringB0[j];
      const s3DPoint* ends[2] = {&ringB0[(j + 1) % nb], &ringB1[j]};
      for (const s3DPoint* q : ends) {
        const s3DPoint pq = Sub(*q, p);
        const float across = DotProduct3D(face.normal, pq);
        if (across == 0) continue;
        const float t = from[j] / across;
        if (t < -1 || t > 0) continue;
        const s3DPoint x{p.x - t * pq.x, p.y - t * pq.y, p.z - t * pq.z};
        const s3DPoint off = Sub(x, face.centre);
        if (DotProduct3D(off, off) > face.reach2) continue;
        if (InsideQuad(x, ringA0[i], ringA0[i1], ringA1[i], ringA1[i1])) return true;
      }
    }
  }
  return false;
}

// The outline at sample i of the pass's coaster, made once.
const s3DPoint* PassOutline(PassCache& pass, const tag_sCoasterInstance* c, uint32_t i) {
  s3DPoint* ring = pass.outlines[i].points;
  if (!pass.outlineMade[i]) {
    PlaceRing(c->psType, c->sTrack.psSamples[i], ring);
    pass.outlineMade[i] = 1;
  }
  return ring;
}

// The ball of the outlines at samples i and i + 1, made once.
const SegmentBall& PassBall(PassCache& pass, const tag_sCoasterInstance* c, uint32_t i) {
  SegmentBall& ball = pass.balls[i];
  if (!pass.ballMade[i]) {
    OutlinesBall(PassOutline(pass, c, i), PassOutline(pass, c, i + 1), pass.outlinePoints, &ball.centre, &ball.radius);
    pass.ballMade[i] = 1;
  }
  return ball;
}

// The faces swept from sample i to the next, with their ball and reach, made once.
const FaceTest* PassFaces(PassCache& pass, const tag_sCoasterInstance* c, uint32_t i) {
  FaceTest* faces = &pass.faces[static_cast<size_t>(i) * pass.outlinePoints];
  if (!pass.facesMade[i]) {
    const SegmentBall& ball = PassBall(pass, c, i);
    const s3DPoint* ring0 = PassOutline(pass, c, i);
    const s3DPoint* ring1 = PassOutline(pass, c, i + 1);
    for (uint32_t f = 0; f < pass.outlinePoints; ++f) faces[f] = SweptFace(ring0, ring1, pass.outlinePoints, f);
    pass.reach[i] = FacesReach(faces, pass.outlinePoints, ball.centre);
    pass.facesMade[i] = 1;
  }
  return faces;
}

void Record(tag_sCoasterInstance* c, tag_sTrackBrace* a1, tag_sTrackBrace* b1) {
  PassCache* listing = Listing(c);
  if (a1->uiNumCollisions < kMaxBraceCollisions) {
    a1->apsCollisions[a1->uiNumCollisions++] = b1;
    Listed(listing, b1, a1);
    ++c->sTrack.uiTrackError;
  } else {
    a1->uiFlags |= BRACE_COLLISIONS_FULL;
  }
  if (b1->uiNumCollisions <= kMaxBraceCollisions - 1) {
    b1->apsCollisions[b1->uiNumCollisions++] = a1;
    Listed(listing, a1, b1);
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
  Unlisted(Listing(c), gone, x);
  c->sTrack.uiTrackError -= std::min(c->sTrack.uiTrackError, dropped);
  if (x->uiFlags & BRACE_COLLISIONS_FULL) x->uiFlags |= BRACE_RECHECK;
}

}  // namespace

int gTrackGenerationWorkers = 3;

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

// How many outline points PlaceRing places for a type.
uint32_t OutlinePoints(const tag_sCoasterType* type) {
  return std::min<uint32_t>(type && type->pasCollisionPoints && type->uiNumCollisionPoints ? type->uiNumCollisionPoints : 5, 6);
}

void BeginPass(PassCache& pass, const tag_sCoasterInstance* c) {
  pass.coaster = c;
  if (pass.rooms.empty()) pass.rooms.resize(1);
  pass.hitsMade.clear();
  pass.sections.clear();
  pass.boxes.clear();
  pass.place.clear();
  pass.chunkStart.clear();
  pass.runStart.clear();
  pass.chunks.clear();
  pass.ends.clear();
  pass.runPoints.clear();
  pass.runChunks.clear();
  pass.radius.clear();
  pass.braceAt.clear();
  pass.braces.clear();
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext) {
    pass.braceAt.emplace(b, static_cast<uint32_t>(pass.braces.size()));
    pass.braces.push_back(b);
  }
  if (pass.listers.size() < pass.braces.size()) pass.listers.resize(pass.braces.size());
  for (size_t i = 0; i < pass.braces.size(); ++i) pass.listers[i].clear();
  for (size_t j = 0; j < pass.braces.size(); ++j) {
    const tag_sTrackBrace* x = pass.braces[j];
    for (uint32_t k = 0; k < x->uiNumCollisions && k < kMaxBraceCollisions; ++k) {
      const int64_t i = BraceAt(pass, x->apsCollisions[k]);
      if (i >= 0) pass.listers[static_cast<size_t>(i)].push_back(static_cast<uint32_t>(j));
    }
  }
  // A section's chunks are its segments: the track's samples bound them all.
  const size_t segments = c->sTrack.psSamples ? c->sTrack.uiNumSamples : 0;
  pass.chunks.reserve(segments);
  pass.ends.reserve(2 * segments);
  pass.chunkStart.push_back(0);
  pass.runStart.push_back(0);
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b && b->psNext; b = b->psNext) {
    pass.place.emplace(b, static_cast<uint32_t>(pass.sections.size()));
    pass.sections.push_back(b);
    pass.boxes.emplace_back();
    GetTrackBounds(c, b, b->psNext, &pass.boxes.back());
    // The section's chunks as GenerateSamplesInBoundArea makes them, before any box picks among them.
    const float r = Radius(b, b->psNext);
    pass.radius.push_back(r);
    uint32_t first = 0, last = 0;
    if (b->uiSampleIndex != b->psNext->uiSampleIndex && SampleSpan(c, b, b->psNext, &first, &last)) {
      for (uint32_t i = first; i < last; ++i) {
        const s3DPoint& p = SampleAt(c, i);
        const s3DPoint& q = SampleAt(c, i + 1);
        const uint32_t n = static_cast<uint32_t>(pass.chunks.size()) - pass.chunkStart.back();
        pass.ends.push_back(p);
        pass.ends.push_back(q);
        sTrackChunk& k = pass.chunks.emplace_back();
        k.uiSample = i;
        k.fMinX = std::min(p.x, q.x) - r, k.fMaxX = std::max(p.x, q.x) + r;
        k.fMinY = std::min(p.y, q.y) - r, k.fMaxY = std::max(p.y, q.y) + r;
        k.fMinZ = std::min(p.z, q.z) - r, k.fMaxZ = std::max(p.z, q.z) + r;
        if (n % kChunkRun == 0) {
          pass.runPoints.emplace_back();
          pass.runPoints.back().minimum = pass.runPoints.back().maximum = p;
          pass.runChunks.push_back(k);
        }
        Grow(&pass.runPoints.back(), p);
        Grow(&pass.runPoints.back(), q);
        sTrackChunk& box = pass.runChunks.back();
        box.fMinX = std::min(box.fMinX, k.fMinX), box.fMaxX = std::max(box.fMaxX, k.fMaxX);
        box.fMinY = std::min(box.fMinY, k.fMinY), box.fMaxY = std::max(box.fMaxY, k.fMaxY);
        box.fMinZ = std::min(box.fMinZ, k.fMinZ), box.fMaxZ = std::max(box.fMaxZ, k.fMaxZ);
      }
    }
    pass.chunkStart.push_back(static_cast<uint32_t>(pass.chunks.size()));
    pass.runStart.push_back(static_cast<uint32_t>(pass.runPoints.size()));
  }
  const uint32_t samples = c->sTrack.psSamples ? c->sTrack.uiNumSamples : 0;
  pass.outlinePoints = OutlinePoints(c->psType);
  // An outline point lies within its sample's coordinates plus the outline's size (the turns' tables
  // keep sines and cosines within 1), counted generously.
  float largest = 0;
  for (uint32_t i = 0; i < samples; ++i) {
    const s3DPoint& p = c->sTrack.psSamples[i].sPos;
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  const tag_sCoasterType* type = c->psType;
  const float* outline = type && type->pasCollisionPoints && type->uiNumCollisionPoints ? type->pasCollisionPoints : kDefaultOutline;
  for (uint32_t i = 0; i < pass.outlinePoints; ++i) largest += 2 * (std::fabs(outline[2 * i]) + std::fabs(outline[2 * i + 1]));
  pass.clear = ClearDistance(largest);
  pass.outlineMade.assign(samples, 0);
  pass.ballMade.assign(samples, 0);
  pass.facesMade.assign(samples, 0);
  // Only grown, never cleared: what is read was made in this pass, as the flags say.
  if (pass.outlines.size() < samples) pass.outlines.resize(samples);
  if (pass.balls.size() < samples) pass.balls.resize(samples);
  if (pass.faces.size() < static_cast<size_t>(samples) * pass.outlinePoints)
    pass.faces.resize(static_cast<size_t>(samples) * pass.outlinePoints);
  pass.reach.resize(samples);
}

// The chunks of the pass's section s that reach into a box, at most `room` of them: the very list
// GenerateSamplesInBoundArea makes, found without looking at runs whose points all lie outside.
void PassChunksInBox(PassCache& pass, const tag_sCoasterInstance* c, size_t s, const sAlignedBox& box, uint32_t room,
                     std::vector<sTrackChunk>* out) {
  out->clear();
  const float r = pass.radius[s];
  const sAlignedBox grown = Grown(box, r);
  const uint32_t begin = pass.chunkStart[s], end = pass.chunkStart[s + 1];
  size_t run = pass.runStart[s];
  for (uint32_t at = begin; at < end && out->size() < room; at += kChunkRun, ++run) {
    const sAlignedBox& points = pass.runPoints[run];
    if (Apart(points, grown)) continue;
    // A run whose points all lie inside gives all its chunks.
    const bool all = Inside(grown, points.minimum) && Inside(grown, points.maximum);
    for (uint32_t k = at; k < std::min(at + kChunkRun, end) && out->size() < room; ++k) {
      if (!all && !Inside(grown, pass.ends[2 * k]) && !Inside(grown, pass.ends[2 * k + 1])) continue;
      out->push_back(pass.chunks[k]);
    }
  }
}

// The runs of the pass's section s whose chunks reach into a box: the chunks PassChunksInBox lists,
// kept in their runs (for a section of no more chunks than the pass has room for).
void PassRunsInBox(const PassCache& pass, size_t s, const sAlignedBox& box, std::vector<ActiveRun>* out) {
  out->clear();
  const float r = pass.radius[s];
  const sAlignedBox grown = Grown(box, r);
  const uint32_t begin = pass.chunkStart[s], end = pass.chunkStart[s + 1];
  uint32_t run = pass.runStart[s];
  for (uint32_t at = begin; at < end; at += kChunkRun, ++run) {
    const sAlignedBox& points = pass.runPoints[run];
    if (Apart(points, grown)) continue;
    const bool all = Inside(grown, points.minimum) && Inside(grown, points.maximum);
    uint32_t mask = 0;
    for (uint32_t k = at; k < std::min(at + kChunkRun, end); ++k)
      if (all || Inside(grown, pass.ends[2 * k]) || Inside(grown, pass.ends[2 * k + 1])) mask |= 1u << (k - at);
    if (mask) out->push_back({run, at, mask});
  }
}

// The pass's place of a section, or -1 when the pass does not cover it.
int64_t PassPlace(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n) {
  if (!gPass || gPass->coaster != c || n != b->psNext) return -1;
  const auto it = gPass->place.find(b);
  return it == gPass->place.end() ? -1 : it->second;
}

void SectionBounds(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n, sAlignedBox* out) {
  const int64_t i = PassPlace(c, b, n);
  if (i >= 0)
    *out = gPass->boxes[static_cast<size_t>(i)];
  else
    GetTrackBounds(c, b, n, out);
}

bool BoxesOverlap(const sAlignedBox& a, const sAlignedBox& b) {
  return Overlap(a.minimum.x, a.maximum.x, b.minimum.x, b.maximum.x) &&
         Overlap(a.minimum.y, a.maximum.y, b.minimum.y, b.maximum.y) &&
         Overlap(a.minimum.z, a.maximum.z, b.minimum.z, b.maximum.z);
}

// Pairs never tested: sections that share a pylon, the join at the track's start, and sections
// from the open end.
bool SkipPair(const tag_sCoasterInstance* ca, const tag_sCoasterInstance* cb, const tag_sTrackBrace* a1,
              const tag_sTrackBrace* a2, const tag_sTrackBrace* b1, const tag_sTrackBrace* b2) {
  if (ca == cb) {
    if (a2->psPylon == b1->psPylon || b2->psPylon == a1->psPylon) return true;
    if ((EndPylon(a2) && b1->uiNumber == 0) || (a1->uiNumber == 0 && EndPylon(b2))) return true;
  }
  return (b1->uiFlags & BRACE_OPEN_END) != 0;
}

// A section whose collision list is full and marked full: Record leaves it as it is.
bool Full(const tag_sTrackBrace* b) {
  return b->uiNumCollisions >= kMaxBraceCollisions && (b->uiFlags & BRACE_COLLISIONS_FULL);
}

bool ChunksMeet(const sTrackChunk& x, const sTrackChunk& y) {
  return Overlap(x.fMinX, x.fMaxX, y.fMinX, y.fMaxX) && Overlap(x.fMinY, x.fMaxY, y.fMinY, y.fMaxY) &&
         Overlap(x.fMinZ, x.fMaxZ, y.fMinZ, y.fMaxZ);
}

// The boxes of a list's runs of kChunkRun chunks.
void ChunkRuns(const sTrackChunk* list, uint32_t n, std::vector<sTrackChunk>* runs) {
  runs->clear();
  for (uint32_t i = 0; i < n; ++i) {
    const sTrackChunk& k = list[i];
    if (i % kChunkRun == 0) {
      runs->push_back(k);
      continue;
    }
    sTrackChunk& box = runs->back();
    box.fMinX = std::min(box.fMinX, k.fMinX), box.fMaxX = std::max(box.fMaxX, k.fMaxX);
    box.fMinY = std::min(box.fMinY, k.fMinY), box.fMaxY = std::max(box.fMaxY, k.fMaxY);
    box.fMinZ = std::min(box.fMinZ, k.fMinZ), box.fMaxZ = std::max(box.fMaxZ, k.fMaxZ);
  }
}

// Whether some chunk of A and some chunk of B meet and `cross` finds them colliding. Runs of chunks
// whose boxes miss each other are passed over whole: no chunk of one can meet a chunk of the other.
// The pairs `first` picks are tried before the rest (kept in `later`): where two sections cross, the
// pairs at the crossing find it at once instead of after their neighbours. Any order gives the same
// answer, as every pair that meets is tried until one collides.
template <typename First, typename Cross>
bool AnyChunksCollide(const sTrackChunk* a, uint32_t na, const sTrackChunk* b, uint32_t nb,
                      std::vector<sTrackChunk>* runsA, std::vector<sTrackChunk>* runsB,
                      std::vector<std::pair<uint32_t, uint32_t>>* later, First first, Cross cross) {
  ChunkRuns(a, na, runsA);
  ChunkRuns(b, nb, runsB);
  later->clear();
  for (uint32_t ra = 0; ra < runsA->size(); ++ra) {
    const sTrackChunk& runA = (*runsA)[ra];
    for (uint32_t rb = 0; rb < runsB->size(); ++rb) {
      if (!ChunksMeet(runA, (*runsB)[rb])) continue;
      for (uint32_t i = ra * kChunkRun; i < std::min(na, (ra + 1) * kChunkRun); ++i)
        for (uint32_t j = rb * kChunkRun; j < std::min(nb, (rb + 1) * kChunkRun); ++j) {
          if (!ChunksMeet(a[i], b[j])) continue;
          if (!first(a[i], b[j])) {
            later->emplace_back(i, j);
            continue;
          }
          if (cross(a[i], b[j])) return true;
        }
    }
  }
  for (const auto& [i, j] : *later)
    if (cross(a[i], b[j])) return true;
  return false;
}

// Where two boxes overlap.
sAlignedBox Common(const sAlignedBox& ba, const sAlignedBox& bb) {
  sAlignedBox both;
  both.minimum = {std::max(ba.minimum.x, bb.minimum.x), std::max(ba.minimum.y, bb.minimum.y),
                  std::max(ba.minimum.z, bb.minimum.z)};
  both.maximum = {std::min(ba.maximum.x, bb.maximum.x), std::min(ba.maximum.y, bb.maximum.y),
                  std::min(ba.maximum.z, bb.maximum.z)};
  return both;
}

// Whether the pass's sections sa and sb (of coaster ca) collide within the box both, using the chunks
// kept by the pass and `room` for the lists. Reads only what the pass made beforehand, or makes it
// when first needed; so helpers may call it at once only when everything was made before.
bool PassSectionsHit(PassCache& pass, PairRoom& room, const tag_sCoasterInstance* ca, size_t sa, size_t sb,
                     const sAlignedBox& both) {
  bool hit = false;
  const uint32_t points = pass.outlinePoints;
  // Segments whose outlines overlap well are tried first (the measure found best on winding tracks).
  auto first = [&](const sTrackChunk& x, const sTrackChunk& y) {
    const SegmentBall& ka = PassBall(pass, ca, x.uiSample);
    const SegmentBall& kb = PassBall(pass, ca, y.uiSample);
    const s3DPoint apart = Sub(ka.centre, kb.centre);
    const float near = 0.7f * (ka.radius + kb.radius);
    return DotProduct3D(apart, apart) <= near * near;
  };
  auto cross = [&](const sTrackChunk& x, const sTrackChunk& y) {
    // Two swept segments further apart than A's reach and B's ball cannot cross.
    const FaceTest* faces = PassFaces(pass, ca, x.uiSample);
    const SegmentBall& ba = pass.balls[x.uiSample];
    const SegmentBall& sb = PassBall(pass, ca, y.uiSample);
    const s3DPoint apart = Sub(ba.centre, sb.centre);
    const float gap = pass.reach[x.uiSample] + sb.radius;
    if (DotProduct3D(apart, apart) > gap * gap) return false;
    return SweptOutlinesCross(PassOutline(pass, ca, x.uiSample), PassOutline(pass, ca, x.uiSample + 1), points,
                              faces, PassOutline(pass, ca, y.uiSample), PassOutline(pass, ca, y.uiSample + 1),
                              points, sb.centre, sb.radius, pass.clear);
  };
  const uint32_t most = gCollisionChunkRoom;
  if (pass.chunkStart[sa + 1] - pass.chunkStart[sa] <= most && pass.chunkStart[sb + 1] - pass.chunkStart[sb] <= most) {
    // Every chunk that reaches in fits the room: walk the sections' own runs, without copying them.
    PassRunsInBox(pass, sa, both, &room.activeA);
    PassRunsInBox(pass, sb, both, &room.activeB);
    room.later.clear();
    for (const ActiveRun& ra : room.activeA) {
      for (const ActiveRun& rb : room.activeB) {
        if (!ChunksMeet(pass.runChunks[ra.run], pass.runChunks[rb.run])) continue;
        for (uint32_t i = 0; i < kChunkRun && !hit; ++i) {
          if (!(ra.mask & (1u << i))) continue;
          const sTrackChunk& x = pass.chunks[ra.first + i];
          for (uint32_t j = 0; j < kChunkRun && !hit; ++j) {
            if (!(rb.mask & (1u << j))) continue;
            const sTrackChunk& y = pass.chunks[rb.first + j];
            if (!ChunksMeet(x, y)) continue;
            if (!first(x, y))
              room.later.emplace_back(ra.first + i, rb.first + j);
            else
              hit = cross(x, y);
          }
        }
        if (hit) break;
      }
      if (hit) break;
    }
    for (size_t k = 0; k < room.later.size() && !hit; ++k)
      hit = cross(pass.chunks[room.later[k].first], pass.chunks[room.later[k].second]);
  } else {
    // A section longer than the room: the lists, cut at the room as GenerateSamplesInBoundArea cuts them.
    PassChunksInBox(pass, ca, sa, both, most, &room.listA);
    PassChunksInBox(pass, ca, sb, both, most, &room.listB);
    hit = AnyChunksCollide(room.listA.data(), static_cast<uint32_t>(room.listA.size()), room.listB.data(),
                           static_cast<uint32_t>(room.listB.size()), &room.runsA, &room.runsB, &room.later,
                           first, cross);
  }
  return hit;
}

// Tests two sections whose boxes are known, and records them on each other when they collide. ia and
// ib are their places in the checking pass, or -1.
void TestSections(tag_sCoasterInstance* ca, tag_sCoasterInstance* cb, tag_sTrackBrace* a1, tag_sTrackBrace* a2,
                  tag_sTrackBrace* b1, tag_sTrackBrace* b2, const sAlignedBox& ba, const sAlignedBox& bb,
                  int64_t ia = -1, int64_t ib = -1) {
  if (!BoxesOverlap(ba, bb)) return;
  // When both sections' lists are full and marked so, a collision would change nothing: no need to
  // look for one.
  if (Full(a1) && Full(b1)) return;
  const sAlignedBox both = Common(ba, bb);
  // Within a pass over one coaster the chunks, outlines and faces are the pass's.
  PassCache* pass = gPass && gPass->coaster == ca && ca == cb && gCollisionChunkRoom ? gPass : nullptr;
  bool hit = false;
  if (pass && ia >= 0 && ib >= 0) {
    hit = PassSectionsHit(*pass, pass->rooms[0], ca, static_cast<size_t>(ia), static_cast<size_t>(ib), both);
  } else {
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
    std::vector<sTrackChunk> runsA, runsB;
    std::vector<std::pair<uint32_t, uint32_t>> later;
    hit = AnyChunksCollide(gCollisionChunksA, na, gCollisionChunksB, nb, &runsA, &runsB, &later,
                           [](const sTrackChunk&, const sTrackChunk&) { return true; },
                           [&](const sTrackChunk& x, const sTrackChunk& y) {
                             gCollisionSampleA = &ca->sTrack.psSamples[x.uiSample];
                             gCollisionSampleB = &cb->sTrack.psSamples[y.uiSample];
                             gCollisionTypeA = ca->psType;
                             gCollisionTypeB = cb->psType;
                             return DoProperChunkCollision(&x, &y) != 0;
                           });
    if (own) {
      CoasterFree(gCollisionChunksA);
      CoasterFree(gCollisionChunksB);
      gCollisionChunksA = gCollisionChunksB = nullptr;
    }
  }
  if (hit) Record(ca, a1, b1);
}

// Calls pair(j, x) for every section x (the pass's section j) that the pass's section i is tested
// against, in the order the records are kept: on along the track, then back from it. Only sections
// whose boxes meet i's, and pairs the rules do not skip, are given.
template <class Pair>
void ForEachPairInPass(const PassCache& pass, tag_sCoasterInstance* c, size_t i, Pair pair) {
  tag_sTrackBrace* b = pass.sections[i];
  const sAlignedBox& ba = pass.boxes[i];
  const size_t n = pass.sections.size();
  auto test = [&](size_t j) {
    if (!BoxesOverlap(ba, pass.boxes[j])) return;
    tag_sTrackBrace* x = pass.sections[j];
    if (SkipPair(c, c, b, b->psNext, x, x->psNext)) return;
    pair(j, x);
  };
  for (size_t j = i + 2; j < n; ++j) test(j);
  for (size_t j = i >= 2 ? i - 1 : 0; j-- > 0;) test(j);
}

// Tests the section from b (the pass's section i) against every other section of its track, in the
// order the records are kept: on along the track, then back from b. Only sections whose boxes meet
// b's are tested at all.
void CheckSectionInPass(tag_sCoasterInstance* c, tag_sTrackBrace* b, size_t i) {
  PassCache& pass = *gPass;
  if (i < pass.hitsMade.size() && pass.hitsMade[i]) {
    // The helpers found the sections b collides with; what is recorded still depends on the lists
    // as they are now, so the records are made here, in the same order, with the same skip.
    pass.hitsMade[i] = 0;
    for (uint32_t j : pass.hits[i]) {
      tag_sTrackBrace* x = pass.sections[j];
      if (!(Full(b) && Full(x))) Record(c, b, x);
    }
    return;
  }
  ForEachPairInPass(pass, c, i, [&](size_t j, tag_sTrackBrace* x) {
    TestSections(c, c, b, b->psNext, x, x->psNext, pass.boxes[i], pass.boxes[j], static_cast<int64_t>(i),
                 static_cast<int64_t>(j));
  });
}

// The sections CheckSectionInPass(c, b, i) would record on b, whatever the lists hold: the pairs it
// would skip for full lists are tested too, and the skip is made when recording.
void FindSectionHits(PassCache& pass, tag_sCoasterInstance* c, size_t i, PairRoom& room, std::vector<uint32_t>* out) {
  room.hits.clear();
  ForEachPairInPass(pass, c, i, [&](size_t j, tag_sTrackBrace*) {
    if (PassSectionsHit(pass, room, c, i, j, Common(pass.boxes[i], pass.boxes[j])))
      room.hits.push_back(static_cast<uint32_t>(j));
  });
  // Written once: the lists of the sections other threads test lie next to this one.
  out->assign(room.hits.begin(), room.hits.end());
}

constexpr size_t kHelpedSections = 32;

// Has helper threads find, ahead of the records, the collisions of every section the pass will
// check (those marked for a recheck; any marked later are tested by the caller as before). The
// outlines, balls and faces are all made first, so the tests only read the pass.
void FindHitsOnHelpers(PassCache& pass, tag_sCoasterInstance* c, int helpers) {
  const size_t n = pass.sections.size();
  pass.hitsMade.assign(n, 0);
  if (helpers <= 0 || gCollisionChunkRoom == 0 || n < 2) return;
  std::vector<uint32_t> todo;
  for (size_t i = 0; i < n; ++i) {
    const tag_sTrackBrace* b = pass.sections[i];
    if ((b->uiFlags & BRACE_RECHECK) && !(b->uiFlags & BRACE_OPEN_END)) todo.push_back(static_cast<uint32_t>(i));
  }
  // Every outline and face of the track is made first, which a few sections' checks (a brace being
  // dragged) would not need: helpers only for passes over many sections.
  if (todo.size() < kHelpedSections) return;
  helpers = std::min(helpers, CHelperThreads::Shared().Count());
  if (helpers <= 0) return;
  if (pass.rooms.size() < static_cast<size_t>(helpers) + 1) pass.rooms.resize(static_cast<size_t>(helpers) + 1);
  if (pass.hits.size() < n) pass.hits.resize(n);
  const uint32_t samples = c->sTrack.psSamples ? c->sTrack.uiNumSamples : 0;
  constexpr uint32_t kBlock = 256;
  const uint32_t blocks = (samples + kBlock - 1) / kBlock;
  RunOnHelpers(blocks, helpers, [&](uint32_t k, int) {
    for (uint32_t s = k * kBlock; s < std::min(samples, (k + 1) * kBlock); ++s) PassOutline(pass, c, s);
  });
  const uint32_t segments = samples > 0 ? samples - 1 : 0;
  RunOnHelpers((segments + kBlock - 1) / kBlock, helpers, [&](uint32_t k, int) {
    for (uint32_t s = k * kBlock; s < std::min(segments, (k + 1) * kBlock); ++s) PassFaces(pass, c, s);
  });
  RunOnHelpers(static_cast<uint32_t>(todo.size()), helpers, [&](uint32_t k, int lane) {
    FindSectionHits(pass, c, todo[k], pass.rooms[static_cast<size_t>(lane)], &pass.hits[todo[k]]);
  });
  for (uint32_t i : todo) pass.hitsMade[i] = 1;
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
  PassLease lease;
  BeginPass(*lease.pass, c);
  FindHitsOnHelpers(*lease.pass, c, gTrackGenerationWorkers);
  PassCache* outer = gPass;
  gPass = lease.pass;
  for (tag_sTrackBrace* b = c->sTrack.psFirstBrace; b && b->psNext; b = b->psNext) {
    if (!(b->uiFlags & BRACE_RECHECK)) continue;
    if (b->uiFlags & BRACE_OPEN_END) {
      RemoveAllCollisionsFromBrace(c, b);
      b->uiFlags &= ~BRACE_RECHECK;
    } else {
      CheckTrackToAllTracksCollisions(c, b);
    }
  }
  gPass = outer;
  CoasterFree(gCollisionChunksA);
  CoasterFree(gCollisionChunksB);
  gCollisionChunksA = gCollisionChunksB = nullptr;
  gCollisionChunkRoom = 0;
}

void CheckTrackToAllTracksCollisions(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  RemoveAllCollisionsFromBrace(c, b);
  b->uiFlags &= ~(BRACE_RECHECK | BRACE_COLLISIONS_FULL);
  if (!b->psNext) return;
  std::optional<PassLease> lease;
  PassCache* outer = gPass;
  if (!gPass || gPass->coaster != c) {
    lease.emplace();
    BeginPass(*lease->pass, c);
    gPass = lease->pass;
  }
  const int64_t i = PassPlace(c, b, b->psNext);
  if (i >= 0) {
    CheckSectionInPass(c, b, static_cast<size_t>(i));
  } else {
    for (tag_sTrackBrace* x = b->psNext->psNext; x && x->psNext; x = x->psNext)
      CheckTrackToTrackCollisions(c, c, b, b->psNext, x, x->psNext);
    for (tag_sTrackBrace* x = b->psPrev ? b->psPrev->psPrev : nullptr; x; x = x->psPrev)
      CheckTrackToTrackCollisions(c, c, b, b->psNext, x, x->psNext);
  }
  gPass = outer;
}

void CheckTrackToTrackCollisions(tag_sCoasterInstance* ca, tag_sCoasterInstance* cb, tag_sTrackBrace* a1,
                                 tag_sTrackBrace* a2, tag_sTrackBrace* b1, tag_sTrackBrace* b2) {
  if (!a1 || !a2 || !b1 || !b2) return;
  if (SkipPair(ca, cb, a1, a2, b1, b2)) return;
  sAlignedBox ba, bb;
  SectionBounds(ca, a1, a2, &ba);
  SectionBounds(cb, b1, b2, &bb);
  TestSections(ca, cb, a1, a2, b1, b2, ba, bb, PassPlace(ca, a1, a2), PassPlace(cb, b1, b2));
}

void GenerateSamplesInBoundArea(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, const tag_sTrackBrace* n,
                                const sAlignedBox& box, sTrackChunk* out, uint32_t room, uint32_t* count) {
  *count = 0;
  uint32_t first = 0, last = 0;
  if (b->uiSampleIndex == n->uiSampleIndex || !SampleSpan(c, b, n, &first, &last)) return;
  const float r = Radius(b, n);
  const sAlignedBox grown = Grown(box, r);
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
  s3DPoint ringA[2][6] = {}, ringB[2][6] = {};
  const uint32_t na = PlaceRing(gCollisionTypeA, gCollisionSampleA[0], ringA[0]);
  PlaceRing(gCollisionTypeA, gCollisionSampleA[1], ringA[1]);
  const uint32_t nb = PlaceRing(gCollisionTypeB, gCollisionSampleB[0], ringB[0]);
  PlaceRing(gCollisionTypeB, gCollisionSampleB[1], ringB[1]);
  FaceTest faces[6];
  for (uint32_t i = 0; i < na; ++i) faces[i] = SweptFace(ringA[0], ringA[1], na, i);
  s3DPoint centreB{};
  float radiusB = 0;
  OutlinesBall(ringB[0], ringB[1], nb, &centreB, &radiusB);
  float largest = 0;
  for (const auto* ring : {ringA[0], ringA[1], ringB[0], ringB[1]})
    for (uint32_t i = 0; i < 6; ++i)
      largest = std::max({largest, std::fabs(ring[i].x), std::fabs(ring[i].y), std::fabs(ring[i].z)});
  return SweptOutlinesCross(ringA[0], ringA[1], na, faces, ringB[0], ringB[1], nb, centreB, radiusB,
                            ClearDistance(largest))
             ? 1
             : 0;
}

void RemoveAllCollisionsFromBrace(tag_sCoasterInstance* c, tag_sTrackBrace* b) {
  if (!c || !b) return;
  PassCache* listing = Listing(c);
  const int64_t at = listing ? BraceAt(*listing, b) : -1;
  if ((b->uiFlags & BRACE_COLLISIONS_FULL) && at >= 0) {
    // Within a pass the braces whose lists hold b are known: only they have anything to drop.
    std::vector<uint32_t>& holders = listing->holders;
    holders = listing->listers[static_cast<size_t>(at)];
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    for (uint32_t j : holders)
      if (listing->braces[j] != b) Drop(c, listing->braces[j], b);
  } else if (b->uiFlags & BRACE_COLLISIONS_FULL) {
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
  if (listing)
    for (uint32_t k = 0; k < b->uiNumCollisions && k < kMaxBraceCollisions; ++k) Unlisted(listing, b->apsCollisions[k], b);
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
