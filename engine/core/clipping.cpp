/*
 * Tests vertices in clip space against the six view planes and cuts the polygons that cross them.
 * ClipCode gives a vertex one bit per plane it lies outside; the callers AND the codes to find
 * shapes wholly outside one plane and OR them to find the planes involved. The ClipPoly overloads
 * take such codes and cut plane by plane, each result feeding the next, with new points made by
 * the VertexClip functions. Clipping_Init has to run before the triangle overload, which works
 * through gei_Clipping.
 */
#include "engine/core/clipping.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/system.h"

CClipping* gei_Clipping = nullptr;

// Values of the most recent cut, overwritten by each call of NewVertex.
float gClipInsideDistance = 0, gClipOutsideDistance = 0, gClipFraction = 0;
int gClipStep = 0, gClipBytesLeft = 0;

// A point is inside when a*x + b*y + c*z + d*w is at least 0. ClipPoly picks plane 5 - bit, so the
// order here must be the reverse of the code bits and the same as in kEdgeClippers.
const sClipPlane kPlanes[6] = {
    {0, -1, 0, 1},  // bottom: y <= w
    {0, 1, 0, 1},   // top: y >= -w
    {-1, 0, 0, 1},  // right: x <= w
    {1, 0, 0, 1},   // left: x >= -w
    {0, 0, -1, 1},  // back: z <= w
    {0, 0, 1, 0},   // front: z >= 0
};

const EdgeClipper kEdgeClippers[6] = {VertexClip_Bottom, VertexClip_Top,  VertexClip_Right,
                                      VertexClip_Left,   VertexClip_Back, VertexClip_Front};

namespace {

int32_t Bits(float v) {
  int32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Float order through the bit patterns, right for non-negative values.
bool Greater(float a, float b) { return Bits(a) > Bits(b); }

float Distance(int plane, const SFVF_TLCTEX* v) {
  const sClipPlane& p = kPlanes[plane];
  return p.a * v->x + p.b * v->y + p.c * v->z + p.d * v->w;
}

uint32_t ColourFraction(float t) {
  const float f = t * 255.0f;
  // Written as a negation so that NaN also gives 0; it and values too large must not reach the
  // cast.
  if (!(f > 0)) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(f);
}

// The shared step: w, texture coordinates, colour and fog of the point on the plane. Returns t.
float NewVertex(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size, float dIn, float dOut) {
  // The fraction runs from the inside vertex and is shortened slightly, so distances 1 and -1 give
  // 0.49995. The divisor cannot be 0 in the clippers' calls, where dIn is at least 0 and dOut is
  // negative.
  const float t = 0.99989998f * dIn / (dIn - dOut);
  gClipInsideDistance = dIn;
  gClipOutsideDistance = dOut;
  gClipFraction = t;
  // The VertexClip functions for five of the planes set a coordinate from this w, so they must
  // call NewVertex first.
  r->w = in->w + t * (out->w - in->w);
  gClipStep = 0;
  // From byte 24 on, the record is blended as pairs of floats: a size of 40 gives two pairs.
  for (int offset = 24; offset + 8 <= size; offset += 8, ++gClipStep) {
    float a[2], b[2];
    std::memcpy(a, reinterpret_cast<const char*>(in) + offset, sizeof a);
    std::memcpy(b, reinterpret_cast<const char*>(out) + offset, sizeof b);
    const float c[2] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
    std::memcpy(reinterpret_cast<char*>(r) + offset, c, sizeof c);
  }
  gClipBytesLeft = size - 24 - 8 * gClipStep;
  const uint32_t f = ColourFraction(t);
  r->diffuse = in->diffuse == out->diffuse ? in->diffuse : InterpolateColour(in->diffuse, out->diffuse, f);
  if (in->fog == out->fog) {
    r->fog = in->fog;
  } else {
    const uint32_t a = in->fog & 0xFF, b = out->fog & 0xFF;
    // Only the low byte is blended; the upper three come from the inside vertex. Unsigned wrap is
    // removed by the mask: 200 towards 100 at 128 gives 150.
    r->fog = (in->fog & 0xFFFFFF00u) | ((a + (((b - a) * f) >> 8)) & 0xFF);
  }
  return t;
}

float Lerp(float in, float out, float t) { return in + t * (out - in); }

void CopyVertex(SFVF_TLCTEX* to, const SFVF_TLCTEX* from, int size) { std::memcpy(to, from, size); }

// One plane of Sutherland-Hodgman over vertex records; returns the new count.
int ClipArray(int plane, const SFVF_TLCTEX* src, int count, SFVF_TLCTEX* dst, int size) {
  auto at = [size](const SFVF_TLCTEX* base, int i) {
    return reinterpret_cast<const SFVF_TLCTEX*>(reinterpret_cast<const char*>(base) + i * size);
  };
  auto put = [size, dst](int i) { return reinterpret_cast<SFVF_TLCTEX*>(reinterpret_cast<char*>(dst) + i * size); };
  int n = 0;
  // Starting from the last vertex includes the closing edge.
  const SFVF_TLCTEX* p = at(src, count - 1);
  bool pIn = Distance(plane, p) >= 0;
  for (int i = 0; i < count; ++i) {
    const SFVF_TLCTEX* c = at(src, i);
    const bool cIn = Distance(plane, c) >= 0;
    // Leaving the inside writes just the cut point; entering writes the cut point and then the
    // vertex, which keeps the order. The inside vertex is passed as "in" either way, so a shared
    // edge is cut alike in both directions.
    if (pIn && !cIn) {
      kEdgeClippers[plane](put(n++), c, p, size);
    } else if (!pIn && cIn) {
      kEdgeClippers[plane](put(n++), p, c, size);
      CopyVertex(put(n++), c, size);
    } else if (pIn && cIn) {
      CopyVertex(put(n++), c, size);
    }
    p = c;
    pIn = cIn;
  }
  return n;
}

}  // namespace

uint8_t ClipCode(float x, float y, float z, float w) {
  uint8_t code = 0;
  if (Bits(z) < 0) code |= CLIP_FRONT;
  if (Bits(w) >= 0) {
    if (Greater(z, w)) code |= CLIP_BACK;
    // A negative left side has its sign bit set and so compares below the non-negative w, as it
    // should.
    if (Greater(-x, w)) code |= CLIP_LEFT;
    if (Greater(x, w)) code |= CLIP_RIGHT;
    if (Greater(-y, w)) code |= CLIP_TOP;
    if (Greater(y, w)) code |= CLIP_BOTTOM;
  } else {
    // Behind the eye: the same predicates, made against |w|.
    const float a = -w;
    // Makes z > w a comparison against the positive a: z = -0.5 and w = -1 give 1.5 > 1, so the
    // back bit is set.
    const float far = z - 2 * w;
    if (std::isnan(far) || Greater(far, a)) code |= CLIP_BACK;
    if (Greater(a, x)) code |= CLIP_LEFT;
    if (Greater(a, -x)) code |= CLIP_RIGHT;
    if (Greater(a, y)) code |= CLIP_TOP;
    if (Greater(a, -y)) code |= CLIP_BOTTOM;
  }
  return code;
}

// Blends two channels at a time, with t in 256ths: 0 towards 255 at 255 gives 254.
uint32_t InterpolateColour(uint32_t a, uint32_t b, uint32_t t) {
  constexpr uint32_t m = 0x00FF00FF;
  const uint32_t a0 = a & m, b0 = b & m, a1 = (a >> 8) & m, b1 = (b >> 8) & m;
  const uint32_t r0 = (a0 + (((b0 - a0) * t) >> 8)) & m;
  const uint32_t r1 = (a1 + (((b1 - a1) * t) >> 8)) & m;
  return r0 | (r1 << 8);
}

void VertexClip_Front(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->z, out->z);
  r->x = Lerp(in->x, out->x, t);
  r->y = Lerp(in->y, out->y, t);
  // Set exactly, because the shortened fraction would leave a small remainder. The other clippers
  // do the same with w, so the new point lies on its plane.
  r->z = 0;
}

void VertexClip_Back(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->w - in->z, out->w - out->z);
  r->x = Lerp(in->x, out->x, t);
  r->y = Lerp(in->y, out->y, t);
  r->z = r->w;
}

void VertexClip_Left(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->x + in->w, out->x + out->w);
  r->y = Lerp(in->y, out->y, t);
  r->z = Lerp(in->z, out->z, t);
  r->x = -r->w;
}

void VertexClip_Right(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->w - in->x, out->w - out->x);
  r->y = Lerp(in->y, out->y, t);
  r->z = Lerp(in->z, out->z, t);
  r->x = r->w;
}

void VertexClip_Top(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->y + in->w, out->y + out->w);
  r->x = Lerp(in->x, out->x, t);
  r->z = Lerp(in->z, out->z, t);
  r->y = -r->w;
}

void VertexClip_Bottom(SFVF_TLCTEX* r, const SFVF_TLCTEX* out, const SFVF_TLCTEX* in, int size) {
  const float t = NewVertex(r, out, in, size, in->w - in->y, out->w - out->y);
  r->x = Lerp(in->x, out->x, t);
  r->z = Lerp(in->z, out->z, t);
  r->y = r->w;
}

void CClipping::CPP_TestData(uint8_t result[2], const void*, uint8_t* codes, const SFVF_TLCTEX* vertices, int count,
                             int stride, uint8_t mask) {
  uint8_t all = 0xFF, any = 0;
  const char* p = reinterpret_cast<const char*>(vertices);
  for (int i = 0; i < count; ++i, p += stride) {
    const SFVF_TLCTEX* v = reinterpret_cast<const SFVF_TLCTEX*>(p);
    codes[i] = ClipCode(v->x, v->y, v->z, v->w) & mask;
    all &= codes[i];
    any |= codes[i];
  }
  // With no vertices the AND would still be 0xFF and read as wholly outside, so it is reported as
  // 0.
  result[0] = count > 0 ? all : 0;
  result[1] = any;
}

uint32_t CClipping::CheckBoundingBox(const sAlignedBox& box, const CMatrix& m) {
  float lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
  float hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
  for (int i = 0; i < 3; ++i) {
    const float grow = 0.05f * (hi[i] - lo[i]);
    lo[i] -= grow;
    hi[i] += grow;
  }
  float corners[8][3], clip[8][4];
  for (int i = 0; i < 8; ++i) {
    corners[i][0] = (i & 1) ? hi[0] : lo[0];
    corners[i][1] = (i & 2) ? hi[1] : lo[1];
    corners[i][2] = (i & 4) ? hi[2] : lo[2];
  }
  gei_MathUnit->Transform(&m, clip, corners, sizeof clip[0], sizeof corners[0], 8, 0);
  // Starting at 0, this ends as the lowest negative z of the corners, or 0 if there is none.
  mNearestDepth = 0;
  uint8_t all = 0xFF, any = 0;
  for (const auto& c : clip) {
    if (c[2] < mNearestDepth) mNearestDepth = c[2];
    const uint8_t code = ClipCode(c[0], c[1], c[2], c[3]);
    all &= code;
    any |= code;
  }
  return all ? 0 : (CLIP_VISIBLE | any);
}

// The two buffers take turns as source and target, so both need room for added vertices, and "in"
// is overwritten from the second cut on. When 0 is returned, "out" holds no usable polygon.
int CClipping::ClipPoly(uint8_t codes, SFVF_TLCTEX* out, SFVF_TLCTEX* in, int& count, int size) {
  SFVF_TLCTEX* src = in;
  SFVF_TLCTEX* dst = out;
  for (int bit = 0; bit < 6 && (codes >> bit) != 0; ++bit) {
    if (!(codes & (1 << bit))) continue;
    if (count == 0) return 0;
    count = ClipArray(5 - bit, src, count, dst, size);
    if (count < 3) return 0;
    std::swap(src, dst);
  }
  // An odd number of cuts ends in "out" already; none or an even number ends in "in" and needs the
  // copy.
  if (src != out) std::memcpy(out, src, static_cast<size_t>(count) * size);
  return 1;
}

void CClipping::ClipPoly(uint8_t codes, SFVF_TLCTEX* vertices, VertexClipList* list, int& vertexCount, int size) {
  // The list's own index array must have this room too, since it swaps roles with the local one.
  constexpr int kRoom = 36;
  uint16_t local[kRoom];
  uint16_t* src = list->indices;
  uint16_t* dst = local;
  int count = list->count;
  auto vertex = [vertices, size](int i) {
    return reinterpret_cast<SFVF_TLCTEX*>(reinterpret_cast<char*>(vertices) + i * size);
  };
  for (int bit = 0; bit < 6 && (codes >> bit) != 0; ++bit) {
    if (!(codes & (1 << bit))) continue;
    const int plane = 5 - bit;
    if (count == 0) break;
    int n = 0;
    uint16_t p = src[count - 1];
    bool pIn = Distance(plane, vertex(p)) >= 0;
    // One step can write two indices, so the loop stops while two places are still free.
    for (int i = 0; i < count && n < kRoom - 1; ++i) {
      const uint16_t c = src[i];
      const bool cIn = Distance(plane, vertex(c)) >= 0;
      if (pIn != cIn) {
        if (pIn)
          kEdgeClippers[plane](vertex(vertexCount), vertex(c), vertex(p), size);
        else
          kEdgeClippers[plane](vertex(vertexCount), vertex(p), vertex(c), size);
        // The new vertex is appended to the shared array, which needs spare room; existing
        // vertices stay unchanged for other triangles. The count must stay within 16-bit indices.
        dst[n++] = static_cast<uint16_t>(vertexCount++);
      }
      if (cIn) dst[n++] = c;
      p = c;
      pIn = cIn;
    }
    count = n;
    std::swap(src, dst);
    if (count < 3) break;
  }
  if (src != list->indices) std::memcpy(list->indices, src, sizeof(uint16_t) * static_cast<size_t>(count));
  list->count = count;
}

// Replaces the last three indices before "end" by the clipped triangles and returns the new end.
uint16_t* CClipping::ClipPoly(uint8_t codes, uint16_t* end, SFVF_TLCTEX* vertices, int& vertexCount, int size) {
  uint16_t* first = end - 3;
  uint16_t polygon[36] = {first[0], first[1], first[2]};
  VertexClipList list{3, polygon};
  gei_Clipping->ClipPoly(codes, vertices, &list, vertexCount, size);
  const int c = list.count;
  // Fewer than three vertices draw nothing, so the whole triangle goes.
  if (c < 3) return first;
  if (c == 3) {
    std::memcpy(first, polygon, 3 * sizeof(uint16_t));
    return end;
  }
  // Splits the polygon into a fan around its first vertex: 5 vertices give (0,1,2), (0,2,3),
  // (0,3,4). Those 9 indices reach 6 past the old end, so the index buffer needs that room.
  for (int i = 0; i < c - 2; ++i) {
    first[3 * i] = polygon[0];
    first[3 * i + 1] = polygon[i + 1];
    first[3 * i + 2] = polygon[i + 2];
  }
  return first + 3 * (c - 2);
}

// Returns 1 only when it creates the object; a second call returns 0 and keeps the existing one.
int Clipping_Init() {
  if (gei_Clipping) return 0;
  gei_Clipping = new (std::nothrow) CClipping;
  if (!gei_Clipping) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int Clipping_Close() {
  if (!gei_Clipping) return 0;
  delete gei_Clipping;
  gei_Clipping = nullptr;
  return 1;
}
