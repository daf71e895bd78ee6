// One node animation at a channel's frame: enable keys, compressed morphs, eased quaternion keys,
// scale keys, positions along Bezier, Catmull-Rom and linear shapes (keyed or by percentage along a
// path), facing along the path, texture coordinate animation and texture frames; and binding the
// node animations of a file to a model's nodes, dropping the ones that name what the model lacks.
#include <cmath>
#include <cstring>

#include "game/file_names.h"
#include "game/rides/ride_anim.h"


namespace {

// Plays node animations on a model at a channel's current frame and binds them to the model's
// nodes beforehand. RAInitNodeAnimNodes must run first: it stores each node's arena offset and
// disables animations whose data does not fit. AnimateNode then applies visibility, morph,
// rotation, scale, position, facing and texture coordinates in that order, finding a key pair and
// fraction for each and blending. Relative models add to the pose they hold, others overwrite it.
// The rotation key count passes through gKVGlobals, and morphs keep a search cursor per track, so
// calls share state. Normals are only marked stale here and rebuilt by a separate pass.
uint32_t G(const sAnimTimeControl* c) { return SaturateU32(c->frame); }

// The table sine, its index truncated and masked.
float Sine(float a) { return TableSin(a); }

// Wraps the index round the shape in both directions, so curves can ask for neighbours beyond
// either end: with 12 points, -1 gives point 11 and 13 gives point 1. The shape must have at least
// one point, or the remainder divides by zero.
s3DPoint Point(const tag_sShape* shape, const s3DPoint* points, int64_t i) {
  const int64_t n = shape->us_NumPoints;
  return points[((i % n) + n) % n];
}

// Points handed in by the caller take the place of the shape's own table, but the count still
// comes from the shape.
const s3DPoint* PointsOf(const tag_sShape* shape, const s3DPoint* points) {
  return points ? points : V3E2At<s3DPoint>(shape->p_Points);
}

float* Positions(tag_sNode* node) { return V3E2At<float>(node->p_Positions); }

// Tells by address whether the node lies in the model's table of full nodes. Positions and texture
// coordinates belong to tag_sNode, so this has to hold before a tag_sMiniNode is cast to it.
bool IsFullNode(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  const auto* nodes = ModelNodes(model);
  const auto at = reinterpret_cast<uintptr_t>(node), base = reinterpret_cast<uintptr_t>(nodes);
  return nodes && at >= base && at < base + model->us_NumFullNodes * sizeof(tag_sNode);
}

// Unpacks one axis as offset plus scale times the signed field. With offset 10, scale 0.5 and
// field 100 the coordinate is 60.
float Decode(const sMorphSet* morph, uint32_t word, int lane) {
  return morph->f_Offset[lane] + morph->f_Scale[lane] * static_cast<float>(MorphField(word, lane));
}

// The morph track's key pair around the frame; the search only moves forward and stops at the last key.
void MorphKeySearch(sMorphKey* track, float frame, uint32_t* key, uint32_t* next, float* t) {
  const auto* frames = V3E2At<uint16_t>(track->p_Frames);
  uint32_t i = track->ul_Current;
  // The cursor is left over from an earlier call, so it is brought back into the track's range
  // before it is used as an index.
  if (i >= track->us_NumKeys) i = track->us_NumKeys ? track->us_NumKeys - 1u : 0;
  while (i + 1 < track->us_NumKeys && frame > frames[i + 1]) ++i;
  track->ul_Current = i;
  *key = i;
  // Two keys on the same frame would make the divisor zero; they are treated like the last key,
  // with no blend.
  if (i + 1 < track->us_NumKeys && frames[i + 1] != frames[i]) {
    *next = i + 1;
    *t = (frame - frames[i]) / static_cast<float>(frames[i + 1] - frames[i]);
  } else {
    *next = i;
    *t = 0;
  }
}

// Positions lie in blocks of four vertices: four x, four y, then four z. Vertex 6, lane 1 is in
// the second block, at 12 + 4 + 2 = 18.
void Lane(float* positions, uint32_t vertex, int lane, float value, bool add) {
  float& at = positions[(vertex / 4) * 12 + lane * 4 + vertex % 4];
  at = add ? at + value : value;
}

// Whether a node animation can play on its bound node: its morph and texture coordinate records
// name vertices and coordinates the node has.
bool NodeAnimFits(const tag_sV3E2Header* model, const tag_sMiniNode* node, const tag_sNodeAnim* na) {
  const uint32_t f = na->ul_Flags;
  const bool morph = (f & NA_MORPH) && !(f & NA_OTHER_MORPH) && na->p_Morph;
  const bool uv = (f & NA_UV) && na->p_UVAnim;
  // Mini nodes have neither positions nor texture coordinates, so these two kinds need a full
  // node.
  if ((morph || uv) && !IsFullNode(model, node)) return false;
  if (morph) {
    const auto* full = static_cast<const tag_sNode*>(node);
    const auto* set = V3E2At<sMorphSet>(na->p_Morph);
    auto* tracks = V3E2At<sMorphKey>(set->p_Keys);
    if (set->us_NumKeys < 1 || !tracks || !full->p_Positions) return false;
    // Track 0 carries the bounding box instead of vertices. RADecompressMorph reads two words per
    // key from it, the low and the high corner, hence the minimum of two.
    if (tracks[0].us_NumMoved < 2 || tracks[0].us_NumKeys < 1) return false;
    for (uint32_t k = 1; k < set->us_NumKeys; ++k) {
      if (tracks[k].us_NumKeys < 1) return false;
      // Every vertex index is checked here once, at binding; RADecompressMorph writes through the
      // same list without checking again.
      const auto* list = V3E2At<uint16_t>(tracks[k].p_Indices);
      for (uint32_t v = 0; v < tracks[k].us_NumMoved; ++v)
        if (!list || list[v] >= full->us_NumPositions) return false;
    }
  }
  if (uv) {
    const auto* full = static_cast<const tag_sNode*>(node);
    const auto* anim = V3E2At<sUVAnim>(na->p_UVAnim);
    const auto* pairs = V3E2At<uint16_t>(anim->p_PairsA);
    if (anim->ul_CountA > full->us_NumVertices || !full->p_UVs) return false;
    // Each pair is a first key and a key count. The range must be non-empty and end within
    // ul_CountB, since playback indexes the frame and value lists with it directly.
    for (uint32_t k = 0; k < anim->ul_CountA; ++k)
      if (!pairs || pairs[2 * k + 1] < 1 || uint32_t{pairs[2 * k]} + pairs[2 * k + 1] > anim->ul_CountB) return false;
  }
  if ((f & NA_SHAPE) && na->p_Shape) {
    const auto* shape = V3E2At<tag_sShape>(na->p_Shape);
    // A shape with no points would leave nothing to wrap or clamp an index to.
    if (shape->us_NumPoints == 0 || !shape->p_Points) return false;
  }
  return true;
}

}  // namespace

float TableSin(float angle) { return gGeometryTable.entries[GeometryTableIndex(angle)]; }

// Shifts the wanted field up to the top bits, then back down by 22 so that its sign is extended.
// Lane 0 is bits 31 to 22, lane 1 bits 21 to 12, lane 2 bits 11 to 2, and the low two bits are
// dropped. The range is -512 to 511; a field of all ones gives -1.
int32_t MorphField(uint32_t word, int lane) {
  const auto w = static_cast<int32_t>(word << (10 * lane));
  return w >> 22;
}

// Node numbers run through the full nodes first and the mini nodes after them. With 10 full nodes
// out of 12, number 11 is mini node 1 and number 12 gives null.
tag_sMiniNode* ModelNode(const tag_sV3E2Header* model, uint32_t n) {
  if (!model || n >= model->us_NumNodes) return nullptr;
  if (n < model->us_NumFullNodes) {
    tag_sNode* nodes = ModelNodes(model);
    return nodes ? &nodes[n] : nullptr;
  }
  tag_sMiniNode* minis = ModelMiniNodes(model);
  return minis ? &minis[n - model->us_NumFullNodes] : nullptr;
}

// Binds each node animation of a file to a node, found either by its id or by its number in the
// model, depending on the mesh flags. It has to be repeated when the header is to drive another
// model, because the binding is stored in the header itself.
void RAInitNodeAnimNodes(tag_sMesh* mesh, tag_sAnimHeader* header, int createSlot) {
  if (!mesh || !mesh->model || !header) return;
  tag_sV3E2Header* model = mesh->model;
  auto* anims = V3E2At<tag_sNodeAnim>(header->p_NodeAnims);
  for (uint32_t i = 0; anims && i < header->us_NumNodeAnims; ++i) {
    tag_sNodeAnim& na = anims[i];
    const uint16_t target = na.us_Carried2;
    tag_sMiniNode* node = nullptr;
    if (mesh->flags & MESH_NODES_BY_ID) {
      // The first node with the id wins if several share it.
      for (uint32_t n = 0; n < model->us_NumNodes && !node; ++n)
        if (tag_sMiniNode* at = ModelNode(model, n); at && at->us_Carried == target) node = at;
      if (!node) continue;  // the previous binding stays
    } else {
      node = ModelNode(model, target);
    }
    if (!node || !NodeAnimFits(model, node, &na)) {
      // With no kinds left AnimateNode has nothing to apply. The flags are cleared in the loaded
      // data, so binding the header again does not bring the kinds back.
      na.ul_Flags = 0;
      na.p_Node = 0;
      continue;
    }
    na.p_Node = kvl::ArenaOffset(node);
    node->ul_Flags |= NODE_ANIMATED;
    // A node that an animation outside the create slot also drives no longer counts as
    // create-only.
    if (!createSlot) node->ul_Flags &= ~NODE_CREATE_ONLY;
  }
}

// ---- Keys and easing ----

int GetAnimFrameData(const sAnimTimeControl* c, const void* keys, uint32_t count, uint32_t kind, int wrap,
                     uint32_t* first, uint32_t* second, float* fraction) {
  // Finds the keys on either side of the frame in a table of fixed-size records, where kind
  // selects the record size. With keys at 0, 10 and 30, frame 15 gives keys 1 and 2 and fraction
  // 0.25. An unknown kind or an empty table returns 0 and leaves the outputs unset.
  const uint32_t size = kind == 1 ? 4 : kind == 2 ? 20 : kind == 4 ? 16 : 0;
  if (!size || !count || !keys) return 0;
  const auto* bytes = static_cast<const uint8_t*>(keys);
  // Each record starts with its 16-bit frame. It is copied out because the table is walked as
  // bytes and need not be aligned.
  auto frameOf = [&](uint32_t k) {
    uint16_t f;
    std::memcpy(&f, bytes + k * size, 2);
    return f;
  };
  const uint32_t g = G(c);
  // Before the first key there is nothing to blend, and callers leave the node as it was.
  if (frameOf(0) > g) return 0;
  uint32_t at = 0;
  while (at + 1 < count && frameOf(at + 1) <= g) ++at;
  float end;
  if (at + 1 == count) {
    *second = wrap ? 0 : at;
    // Without wrap the last key is paired with itself and given a length of one frame, which keeps
    // the divisor from being zero.
    end = wrap ? static_cast<float>(frameOf(0)) : static_cast<float>(frameOf(at)) + 1.0f;
  } else {
    *second = at + 1;
    end = static_cast<float>(frameOf(at + 1));
  }
  *first = at;
  const float start = frameOf(at);
  *fraction = (c->frame - start) / (end - start);
  return 1;
}

// Bends a fraction along a curve of nine equal pieces: it starts at 0, passes through the eight
// table bytes over 255 and ends at about 1. For t = 0.5, x is about 4.5, so the result is midway
// between bytes 3 and 4; 100 and 150 give 125 / 255, about 0.49.
float EaseFraction(float t, const uint8_t* b) {
  // Just under 9, so that t = 1 stays in the last piece (k = 8, r near 1). A factor of 9 would
  // give k = 9 and r = 0, and the curve would drop back to the last byte.
  const float x = t * 8.999995f;
  if (x < 0) return x * b[0] / 255.0f;
  const uint32_t k = SaturateU32(x);
  const float r = x - static_cast<float>(k);
  if (k == 0) return r * b[0] / 255.0f;
  if (k <= 7) return (1 - r) * b[k - 1] / 255.0f + r * b[k] / 255.0f;
  return (1 - r) * b[7] / 255.0f + r;
}

// ---- Rotations ----

void RASphericalLinearInterpolate(const sQuaternion* a, const sQuaternion* b, float t, sQuaternion* out) {
  // For unit quaternions this is the cosine of the angle between them. Neither sign is flipped, so
  // two keys with a negative product turn the long way round.
  const float c = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  if (1 + c > 0.001f) {
    float s0, s1;
    // Close to equal, the sine of the angle nears zero and cannot be divided by, so plain linear
    // weights are used. The test also keeps a product rounded slightly above 1 away from acos.
    if (1 - c > 0.001f) {
      const auto theta = static_cast<float>(std::acos(static_cast<double>(c)));
      const float st = Sine(theta);
      s0 = Sine((1 - t) * theta) / st;
      s1 = Sine(t * theta) / st;
    } else {
      s0 = 1 - t;
      s1 = t;
    }
    *out = {s0 * a->x + s1 * b->x, s0 * a->y + s1 * b->y, s0 * a->z + s1 * b->z, s0 * a->w + s1 * b->w};
  } else {
    // Opposite quaternions define no single path between them, so a quaternion at right angles to
    // a is used: its product with a cancels to 0.
    const sQuaternion p{-a->y, a->x, -a->w, a->z};
    const float s0 = Sine((1 - t) * 1.5707964f), s1 = Sine(t * 1.5707964f);
    *out = {s0 * a->x + s1 * p.x, s0 * a->y + s1 * p.y, s0 * a->z + s1 * p.z, s0 * a->w + s1 * p.w};
  }
}

// Dividing by the squared length lets quaternions that are not unit length through, which the
// linear blend produces; an all-zero one gives the identity. Each row is the image of one axis: a
// quarter turn about z, (0, 0, 0.707, 0.707), makes row 0 (0, 1, 0) and row 1 (-1, 0, 0).
void RAQuaternionToLAxis(const sQuaternion* q, s3DAxis* out) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  const float n = x * x + y * y + z * z + w * w;
  const float s = n > 0 ? 2.0f / n : 0.0f;
  out->r[0][0] = 1 - s * (y * y + z * z), out->r[0][1] = s * (x * y + z * w), out->r[0][2] = s * (x * z - y * w);
  out->r[1][0] = s * (x * y - z * w), out->r[1][1] = 1 - s * (x * x + z * z), out->r[1][2] = s * (y * z + x * w);
  out->r[2][0] = s * (x * z + y * w), out->r[2][1] = s * (y * z - x * w), out->r[2][2] = 1 - s * (x * x + y * y);
}

void RACalcOrientationBetweenControlPoints(const sQuatKey* keys, uint32_t u, float t, s3DAxis* out) {
  // The key count is not a parameter: the caller must put it in mAnimatorWork[0] first, as
  // AnimateNode does.
  const auto count = static_cast<uint32_t>(gKVGlobals.mAnimatorWork[0]);
  // The last key has no successor and is blended with itself.
  const uint32_t second = u + 1 < count ? u + 1 : u;
  sQuaternion a, b, q;
  std::memcpy(&a, keys[u].f_Quat, sizeof a);
  std::memcpy(&b, keys[second].f_Quat, sizeof b);
  // This detail bit trades the spherical blend for a cheaper linear one; the conversion below
  // makes up for the lost length.
  if (gKVGlobals.mAnimationDetail & 0x2)
    q = {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z, (1 - t) * a.w + t * b.w};
  else
    RASphericalLinearInterpolate(&a, &b, t, &q);
  RAQuaternionToLAxis(&q, out);
}

void CombineMatricesNoWDest2nd(const s3DAxis* axes, sMatrix* m) {
  // Built aside because m is both input and result; writing in place would feed changed rows into
  // later sums. Elements 12 to 14, the translation, are left alone.
  float rows[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      rows[r][k] = axes->r[r][0] * m->m[k] + axes->r[r][1] * m->m[4 + k] + axes->r[r][2] * m->m[8 + k];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) m->m[4 * r + k] = rows[r][k];
}

// ---- Curves ----

float BezierCoordinate(float p1, float p0, float p2, float p3, float t) {
  // Mind the parameter order: the first handle p1 comes before the start point p0. The curve is at
  // p0 for t = 0 and at p3 for t = 1.
  return p0 + 3 * (p1 - p0) * t + 3 * (p0 - 2 * p1 + p2) * t * t + (p3 - 3 * p2 + 3 * p1 - p0) * t * t * t;
}

float BezierSlope(float p1, float p0, float p2, float p3, float t) {
  // The derivative of BezierCoordinate in t, with the same parameter order. Its length varies
  // along the curve, so AnimateNode normalises it before use.
  return 3 * (p1 - p0) + 6 * (p0 - 2 * p1 + p2) * t + 3 * (p3 - 3 * p2 + 3 * p1 - p0) * t * t;
}

float CatmullCoordinate(float p0, float p1, float p2, float p3, float t) {
  // Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 shape the bend only. For 0, 10, 20, 30
  // and t = 0.5 the result is 15.
  return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

namespace {

// Runs f on each axis over the four points from k - 1 to k + 2, wrapping past either end of the
// shape. A shape without points yields the origin.
template <typename F>
void Curve(const tag_sShape* shape, const s3DPoint* points, int64_t k, float t, s3DPoint* out, F f) {
  const s3DPoint* pts = PointsOf(shape, points);
  if (!pts || shape->us_NumPoints == 0) {
    *out = {0, 0, 0};
    return;
  }
  const s3DPoint p0 = Point(shape, pts, k - 1), p1 = Point(shape, pts, k), p2 = Point(shape, pts, k + 1),
                 p3 = Point(shape, pts, k + 2);
  *out = {f(p0.x, p1.x, p2.x, p3.x, t), f(p0.y, p1.y, p2.y, p3.y, t), f(p0.z, p1.z, p2.z, p3.z, t)};
}

}  // namespace

// Here i is the first handle of a segment, not its start, and each whole unit of x moves on one
// segment of three points. With i = 1 and x = 2.25, k is 7, so points 6 to 9 are used with t =
// 0.25.
void RABezierInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out) {
  const uint32_t j = SaturateU32(x);
  Curve(shape, points, int64_t{i} + 3 * int64_t{j}, x - static_cast<float>(j), out,
        [](float p0, float p1, float p2, float p3, float t) { return BezierCoordinate(p1, p0, p2, p3, t); });
}

void RABezierTangentFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out) {
  const uint32_t j = SaturateU32(x);
  Curve(shape, points, int64_t{i} + 3 * int64_t{j}, x - static_cast<float>(j), out,
        [](float p0, float p1, float p2, float p3, float t) { return BezierSlope(p1, p0, p2, p3, t); });
}

// One whole unit of x is one point here, and the curve runs from point i + j to the next. The
// neighbours wrap round even on an open shape.
void RACatmulInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out) {
  const uint32_t j = SaturateU32(x);
  Curve(shape, points, int64_t{i} + int64_t{j}, x - static_cast<float>(j), out, CatmullCoordinate);
}

namespace {
// A linear shape's point; past its end the last point.
s3DPoint LinearPoint(const tag_sShape* shape, const s3DPoint* pts, uint64_t i) {
  return pts[i < shape->us_NumPoints ? i : shape->us_NumPoints - 1u];
}
}  // namespace

void RALinearInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out) {
  const s3DPoint* pts = PointsOf(shape, points);
  if (!pts || !shape->us_NumPoints) {
    *out = {0, 0, 0};
    return;
  }
  const uint32_t j = SaturateU32(x);
  const float t = x - static_cast<float>(j);
  // Added in 64 bits so that a saturated j cannot overflow back to a low index. Past the end both
  // points are the last one, so the position stays there.
  const s3DPoint a = LinearPoint(shape, pts, uint64_t{i} + j), b = LinearPoint(shape, pts, uint64_t{i} + j + 1);
  *out = {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
}

void RALinearTangentFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out) {
  // Reads the shape's own points whatever the caller passes. The result is the step between two
  // points, constant along a segment and zero past the end, where AnimateNode then skips the
  // facing.
  const s3DPoint* pts = V3E2At<s3DPoint>(shape->p_Points);
  (void)points;
  if (!pts || !shape->us_NumPoints) {
    *out = {0, 0, 0};
    return;
  }
  const uint32_t j = SaturateU32(x);
  const s3DPoint a = LinearPoint(shape, pts, uint64_t{i} + j), b = LinearPoint(shape, pts, uint64_t{i} + j + 1);
  *out = {b.x - a.x, b.y - a.y, b.z - a.z};
}

// Reads a track with one sample per frame, each a percentage along a path, and blends between
// neighbouring frames.
void RAInterpPosnAtFrame(const float* samples, uint32_t m, float x, float* out, int closed) {
  if (!samples || m == 0) {
    *out = 0;
    return;
  }
  double whole;
  auto f = static_cast<float>(std::modf(static_cast<double>(x), &whole));
  uint32_t i = SaturateU32(whole);
  if (i >= m) {
    // Whole frames past the last sample are moved into the fraction. With 10 samples and x = 10, i
    // becomes 9 and f becomes 1, so a closed track arrives exactly at sample 0.
    f += static_cast<float>(i - (m - 1));
    i = m - 1;
  }
  float a = samples[i];
  if (!closed && i >= m - 1) {
    *out = a;
    return;
  }
  float b = samples[closed ? (i + 1) % m : i + 1];
  // A gap of more than 50 is taken as crossing the seam between 100 and 0, so the lower value is
  // raised by 100 first. From 98 to 4 at f = 0.5 gives (98 + 104) / 2 = 101, reduced to 1, instead
  // of running back through 51.
  if (std::fabs(a - b) > 50) {
    if (a < b)
      a += 100;
    else
      b += 100;
    *out = static_cast<float>(std::fmod(static_cast<double>((1 - f) * a + f * b), 100.0));
  } else {
    *out = (1 - f) * a + f * b;
  }
}

// ---- Morphs ----

void RADecompressMorph(tag_sNode* node, sMorphSet* morph, float frame, uint32_t, int add) {
  auto* tracks = V3E2At<sMorphKey>(morph->p_Keys);
  float* positions = Positions(node);
  if (!tracks || !positions || morph->us_NumKeys == 0) return;
  // A clear flag means the cursors may belong to another animation or a later frame. As the search
  // never goes back, they have to restart from 0.
  const bool reset = !(node->ul_Flags & NODE_MORPH_CURSORS);
  if (reset)
    for (uint32_t k = 0; k < morph->us_NumKeys; ++k) tracks[k].ul_Current = 0;

  uint32_t key, next;
  float t;
  MorphKeySearch(&tracks[0], frame, &key, &next, &t);
  {
    const auto* words = V3E2At<uint32_t>(tracks[0].p_Words);
    const uint32_t w = tracks[0].us_NumMoved;
    float lo[3], hi[3];
    for (int lane = 0; lane < 3; ++lane) {
      // The box corners are blended like vertices, then widened on each side by one packing step
      // plus 0.25.
      lo[lane] = (1 - t) * Decode(morph, words[key * w], lane) + t * Decode(morph, words[next * w], lane) -
                 morph->f_Scale[lane] - 0.25f;
      hi[lane] = (1 - t) * Decode(morph, words[key * w + 1], lane) + t * Decode(morph, words[next * w + 1], lane) +
                 morph->f_Scale[lane] + 0.25f;
    }
    // Treats the box as six floats in a row, the minimum corner followed by the maximum.
    float* box = &node->s_Box.minimum.x;
    for (int lane = 0; lane < 3; ++lane) {
      box[lane] = add ? box[lane] + lo[lane] : lo[lane];
      box[3 + lane] = add ? box[3 + lane] + hi[lane] : hi[lane];
    }
  }
  uint32_t first = 1;
  // With this flag, track 1 holds vertices that do not change during the animation. They are
  // written on a reset only, and the keyed tracks start at 2.
  if ((morph->us_Flags & 0x2) && morph->us_NumKeys > 1) {
    first = 2;
    if (reset) {
      const sMorphKey& block = tracks[1];
      const auto* list = V3E2At<uint16_t>(block.p_Indices);
      const auto* words = V3E2At<uint32_t>(block.p_Words);
      for (uint32_t k = 0; k < block.us_NumMoved; ++k)
        for (int lane = 0; lane < 3; ++lane) Lane(positions, list[k], lane, Decode(morph, words[k], lane), add);
    }
  }
  // When adding, the flag stays clear, so the next call resets again and adds the fixed vertices
  // as well.
  if (reset && !add) node->ul_Flags |= NODE_MORPH_CURSORS;
  for (uint32_t tr = first; tr < morph->us_NumKeys; ++tr) {
    sMorphKey& track = tracks[tr];
    MorphKeySearch(&track, frame, &key, &next, &t);
    const auto* list = V3E2At<uint16_t>(track.p_Indices);
    const auto* words = V3E2At<uint32_t>(track.p_Words);
    const uint32_t v = track.us_NumMoved;
    for (uint32_t k = 0; k < v; ++k)
      for (int lane = 0; lane < 3; ++lane)
        Lane(positions, list[k], lane,
             (1 - t) * Decode(morph, words[key * v + k], lane) + t * Decode(morph, words[next * v + k], lane), add);
  }
  node->ul_Flags |= NODE_NORMALS_INVALID;
}

// ---- Texture coordinates and frames ----

int RAGetUVFrameData(const sAnimTimeControl* c, const uint16_t* frames, uint32_t count, uint32_t* key,
                     float* fraction) {
  // Unlike GetAnimFrameData, this holds the first value before the first key, so it fails only
  // when there are no keys.
  if (!frames || count == 0) return 0;
  const uint32_t g = G(c);
  for (uint32_t p = 0; p < count; ++p) {
    if (frames[p] <= g) continue;
    if (p == 0) {  // before the first key: its value
      *key = 0;
      *fraction = 0;
      return 1;
    }
    *key = p - 1;
    *fraction = (c->frame - frames[p - 1]) / static_cast<float>(frames[p] - frames[p - 1]);
    return 1;
  }
  // Past the last key: its value (one key alone stands still).
  *key = count >= 2 ? count - 2 : 0;
  *fraction = count >= 2 ? 1.0f : 0.0f;
  return 1;
}

void RAAnimateTextureCoords(const sAnimTimeControl* c, tag_sMiniNode* mini, const tag_sNodeAnim* na, int add) {
  const auto* anim = V3E2At<sUVAnim>(na->p_UVAnim);
  if (!anim) return;
  // The cast depends on binding: RAInitNodeAnimNodes drops texture coordinate animations that
  // landed on a mini node.
  auto* node = static_cast<tag_sNode*>(mini);
  auto* uvs = V3E2At<float>(node->p_UVs);
  const auto* pairs = V3E2At<uint16_t>(anim->p_PairsA);
  const auto* frames = V3E2At<uint16_t>(anim->p_ListB);
  const auto* values = V3E2At<float>(anim->p_PairsB);
  for (uint32_t k = 0; uvs && pairs && k < anim->ul_CountA; ++k) {
    const uint32_t f = pairs[2 * k], count = pairs[2 * k + 1];
    uint32_t l;
    float o;
    if (!RAGetUVFrameData(c, frames + f, count, &l, &o)) continue;
    // A coordinate with a single key is blended with itself, so no value beyond its range is read.
    const uint32_t l1 = l + 1 < count ? l + 1 : l;
    const float u = (1 - o) * values[2 * (f + l)] + o * values[2 * (f + l1)];
    const float v = (1 - o) * values[2 * (f + l) + 1] + o * values[2 * (f + l1) + 1];
    // Coordinates lie in blocks of four u followed by four v: for coordinate 5, u is at 9 and v at
    // 13.
    float& at = uvs[(k / 4) * 8 + k % 4];
    float& av = uvs[(k / 4) * 8 + 4 + k % 4];
    at = add ? at + u : u;
    av = add ? av + v : v;
  }
}

void RAAnimateTextureFrames(tag_sV3E2Header* model, const tag_sAnimHeader* header, const sAnimTimeControl* c) {
  const auto* tracks = V3E2At<sAnimatedTexture>(header->p_AnimTextures);
  auto* textures = ModelTextures(model);
  const uint32_t g = G(c);
  for (uint32_t t = 0; tracks && textures && t < header->us_NumAnimTextures; ++t) {
    const sAnimatedTexture& track = tracks[t];
    if (track.us_Carried >= model->us_NumTextures) continue;
    const auto* keys = V3E2At<uint16_t>(track.p_Entries);
    // Goes back from the last key, so the latest one at or before the frame decides. Before the
    // first key the texture keeps the frame it has.
    for (uint32_t k = track.us_NumEntries; keys && k-- > 0;) {
      if (keys[2 * k] > g) continue;
      sTexture& texture = textures[track.us_Carried];
      // The flag is raised only on a real change, so a texture that stays on the same frame is not
      // marked again.
      if (texture.us_Frame != keys[2 * k + 1]) {
        texture.us_Frame = keys[2 * k + 1];
        texture.us_TextureFlags |= 0x400;
      }
      break;
    }
  }
}

// ---- Face normals ----

void RecalculateInvalidNodeFaceNormals(tag_sNode* node) {
  // Faces, position indices, positions and normals are read and written by copying: a model's
  // tables may lie at any byte.
  const uint32_t faces = node->p_Faces, refs = node->p_VertexPositions, positions = node->p_Positions;
  const uint32_t normals = node->p_Normals;
  const uint32_t normalCount = V3E2NodeNormalCount(node);
  auto vertex = [&](uint16_t ref, double* out) {
    // A face corner leads to a position through the vertex table; a corner outside that table uses
    // position 0.
    const uint32_t v = ref < node->us_NumVertices && refs ? V3E2Read<uint16_t>(refs, ref) : 0;
    for (int lane = 0; lane < 3; ++lane) out[lane] = V3E2Read<float>(positions, (v / 4) * 12 + lane * 4 + v % 4);
  };
  for (uint32_t f = 0; faces && positions && normals && f < node->us_NumFaces; ++f) {
    const sFace face = V3E2Read<sFace>(faces, f);
    // The normal's index is held above the lowest bit, so that bit is shifted out. Faces whose
    // index is past the normal table are skipped.
    const uint32_t m = face.us_Normal >> 1;
    if (m >= normalCount) continue;
    double v1[3], v2[3], v3[3];
    vertex(face.us_Vertex[0], v1);
    vertex(face.us_Vertex[1], v2);
    vertex(face.us_Vertex[2], v3);
    const double a[3] = {v3[0] - v2[0], v3[1] - v2[1], v3[2] - v2[2]};
    const double b[3] = {v1[0] - v2[0], v1[1] - v2[1], v1[2] - v2[2]};
    // The cross product of (v3 - v2) and (v1 - v2), so the corner order sets the side the normal
    // points to. Corners (1, 0, 0), (0, 0, 0), (0, 1, 0) give (0, 0, -1).
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float out[3];
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k] / length);
    // A face without area has length 0, and dividing 0 by 0 gives NaN; such a face gets a fixed
    // unit normal instead.
    if (std::isnan(out[0])) out[0] = 0, out[1] = -1, out[2] = 0;
    for (int k = 0; k < 3; ++k) V3E2Write<float>(normals, 3 * size_t{m} + k, out[k]);
  }
  node->ul_Flags &= ~NODE_NORMALS_INVALID;
}

// Run this after the frame's morphs: it rebuilds the nodes they marked, then clears the mark on
// the model. The model flag alone does not select nodes; the node flag does.
void RecalculateInvalidFaceNormals(tag_sV3E2Header* model) {
  tag_sNode* nodes = ModelNodes(model);
  for (uint32_t n = 0; nodes && n < model->us_NumFullNodes; ++n)
    if (nodes[n].ul_Flags & NODE_NORMALS_INVALID) RecalculateInvalidNodeFaceNormals(&nodes[n]);
  model->ul_Flags &= ~MODEL_NORMALS_INVALID;
}

// ---- The node animation ----

int AnimateNode(const sAnimTimeControl* c, tag_sV3E2Header* model, const tag_sAnimHeader*, tag_sMiniNode* node,
                tag_sNodeAnim* na) {
  // Returns 0 without touching the node once the frame is past the length; otherwise the result is
  // 1, even if no kind had anything to apply.
  if (c->frame > c->length) return 0;
  const uint32_t g = G(c);
  const uint32_t f = na->ul_Flags;
  // A relative model has changes added to its current matrix, vertices and coordinates, so these
  // must hold the base pose on entry or successive calls would pile up.
  const bool relative = (model->ul_Flags & MODEL_RELATIVE) != 0;
  sMatrix* m = &node->s_Matrix;

  if (f & NA_ENABLE) {
    const auto* keys = V3E2At<int16_t>(na->p_Enable);
    // A key's sign says show (positive) or hide (negative), its size says from which frame, and
    // the latest one reached wins. With keys 5 and -20 the node shows at frame 12 and hides at 25;
    // at frame 3 the flag is left as it was. A key of 0 hides from the start.
    for (uint32_t k = na->us_NumEnable; keys && k-- > 0;) {
      const int32_t key = keys[k];
      if (key > 0 && g >= static_cast<uint32_t>(key)) {
        node->ul_Flags &= ~NODE_HIDDEN;
        break;
      }
      if (key < 0 && g >= static_cast<uint32_t>(-key)) {
        node->ul_Flags |= NODE_HIDDEN;
        break;
      }
      if (key == 0) {
        node->ul_Flags |= NODE_HIDDEN;
        break;
      }
    }
  }

  if ((f & NA_MORPH) && !(f & NA_OTHER_MORPH) && na->p_Morph && IsFullNode(model, node)) {
    RADecompressMorph(static_cast<tag_sNode*>(node), V3E2At<sMorphSet>(na->p_Morph), c->frame, 0, relative);
    model->ul_Flags |= MODEL_NORMALS_INVALID;
  }

  if (f & NA_QUAT) {
    const auto* keys = V3E2At<sQuatKey>(na->p_QuatKeys);
    const uint32_t count = na->us_NumQuatKeys;
    // Stays -1 before the first key, and the orientation is then left alone.
    int64_t u = -1;
    for (uint32_t k = 0; keys && k < count && keys[k].us_Frame <= g; ++k) u = k;
    gKVGlobals.mAnimatorWork[0] = static_cast<int32_t>(count);
    if (u >= 0) {
      float t = 0;
      if (u + 1 < count) t = (c->frame - keys[u].us_Frame) / static_cast<float>(keys[u + 1].us_Frame - keys[u].us_Frame);
      // Record 0xFFFF means no easing; other numbers select a row of eight bytes in the easing
      // table.
      if (keys[u].us_Record != 0xFFFF && na->p_QuatRecords)
        t = EaseFraction(t, V3E2At<uint8_t>(na->p_QuatRecords) + 8u * keys[u].us_Record);
      s3DAxis axes;
      RACalcOrientationBetweenControlPoints(keys, static_cast<uint32_t>(u), t, &axes);
      if (relative) {
        CombineMatricesNoWDest2nd(&axes, m);
      } else {
        const s3DPoint r0{axes.r[0][0], axes.r[0][1], axes.r[0][2]}, r1{axes.r[1][0], axes.r[1][1], axes.r[1][2]},
            r2{axes.r[2][0], axes.r[2][1], axes.r[2][2]};
        SetLMatrixOrientation(m, &r0, &r1, &r2);
      }
    }
  }

  if (f & NA_SCALE) {
    const auto* keys = V3E2At<sScaleKey>(na->p_ScaleKeys);
    uint32_t a, b;
    float t;
    if (GetAnimFrameData(c, keys, na->us_NumScaleKeys, 4, 0, &a, &b, &t)) {
      const float sx = (1 - t) * keys[a].f_Scale[0] + t * keys[b].f_Scale[0];
      const float sy = (1 - t) * keys[a].f_Scale[1] + t * keys[b].f_Scale[1];
      const float sz = (1 - t) * keys[a].f_Scale[2] + t * keys[b].f_Scale[2];
      SetLMatrixScaleNoTrans(m, sx, sy, sz);
    }
  }

  const tag_sShape* shape = nullptr;
  uint32_t point = 0;
  float w = 0;
  const auto* parent = node->p_Parent ? V3E2At<tag_sMiniNode>(node->p_Parent) : nullptr;
  // The position comes from one of two sources: a percentage along a shape named by the parent
  // node, or the animation's own keyed shape. If neither has data for this frame, shape stays null
  // and the translation is kept.
  if (parent && (parent->ul_Flags & 0x8) && (f & NA_PATH) && !(f & NA_SHAPE)) {
    const auto* shapes = ModelHasGeometry(model) ? V3E2At<tag_sShape>(model->p_Shapes) : nullptr;
    const auto* path = V3E2At<sPathController>(na->p_Path);
    const auto number = static_cast<uint16_t>(parent->s_Shape);
    if (shapes && path && number < model->us_NumShapes && shapes[number].us_NumPoints &&
        static_cast<float>(path->ul_FirstFrame) <= c->frame &&
        c->frame <= static_cast<float>(path->ul_FirstFrame) + static_cast<float>(path->ul_NumValues)) {
      shape = &shapes[number];
      float p;
      RAInterpPosnAtFrame(V3E2At<float>(path->p_Values), path->ul_NumValues,
                          c->frame - static_cast<float>(path->ul_FirstFrame), &p, shape->ul_Carried & 0x1);
      // Brings the percentage into 0 up to 100, negative ones included: -5 becomes 995, then 95.
      const auto u = static_cast<float>(std::fmod(static_cast<double>(p) + 1000.0, 100.0));
      uint32_t n = shape->us_NumPoints;
      const bool bezier = shape->ul_Carried & 0x2;
      if (bezier) n /= 3;
      // A closed shape has as many segments as points, an open one has one fewer; Bezier points
      // are first counted in threes. An open shape of 11 points at 25 percent gives 10 * 25 / 100
      // = 2.5, which is segment 2 with w = 0.5.
      float wf = (shape->ul_Carried & 0x1) ? u * static_cast<float>(n) / 100.0f
                                           : static_cast<float>(n ? n - 1 : 0) * u / 100.0f;
      const uint32_t segment = SaturateU32(wf);
      w = wf - static_cast<float>(segment);
      point = bezier ? 3 * segment + 1 : segment;
    }
  } else if ((f & NA_SHAPE) && na->p_Shape) {
    const auto* keyed = V3E2At<tag_sShape>(na->p_Shape);
    uint32_t a, b;
    if (keyed->us_NumPoints && GetAnimFrameData(c, V3E2At<uint8_t>(keyed->p_Pairs), keyed->us_NumPairs, 1, 0, &a, &b, &w)) {
      shape = keyed;
      // Key a sits on point a, or on the start of Bezier segment a, whose first handle is 3 * a +
      // 1.
      point = (keyed->ul_Carried & 0x2) ? 3 * a + 1 : a;
    }
  }
  if (shape) {
    gKVGlobals.mAnimatorWork[1] = shape->us_NumPoints;
    s3DPoint p;
    if (shape->ul_Carried & 0x2)
      RABezierInterFromShape(shape, nullptr, point, w, &p);
    else if (shape->ul_Carried & 0x8)
      RALinearInterFromShape(shape, nullptr, point, w, &p);
    else
      RACatmulInterFromShape(shape, nullptr, point, w, &p);
    if (relative)
      m->m[12] += p.x, m->m[13] += p.y, m->m[14] += p.z;
    else
      m->m[12] = p.x, m->m[13] = p.y, m->m[14] = p.z;
    if (f & NA_FACE) {
      s3DPoint d;
      if (shape->ul_Carried & 0x2)
        RABezierTangentFromShape(shape, nullptr, point, w, &d);
      else if (shape->ul_Carried & 0x8)
        RALinearTangentFromShape(shape, nullptr, point, w, &d);
      else
        RACatmulInterFromShape(shape, nullptr, point, w + 0.1f, &d);
      const double length = std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
      // A zero direction cannot be normalised, so the node keeps the orientation it has.
      if (length > 0) {
        d = {static_cast<float>(d.x / length), static_cast<float>(d.y / length), static_cast<float>(d.z / length)};
        // Without rotation keys, the middle row is set back to straight up first, so nothing from
        // an earlier frame stays in it.
        if (!(f & NA_QUAT)) m->m[4] = 0, m->m[5] = 1, m->m[6] = 0;
        SetLMatrixXZOrientation(m, &d);
      }
    }
  }

  // Relative models play this whatever the detail setting or node flag says; for the others,
  // either one can turn it off.
  if ((f & NA_UV) && na->p_UVAnim &&
      (relative || (!(gKVGlobals.mAnimationDetail & 0x10) && !(node->ul_Flags & NODE_NO_UV_ANIM))))
    RAAnimateTextureCoords(c, node, na, relative);
  return 1;
}
