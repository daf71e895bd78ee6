#include "game/world/ride_height_maps.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "game/economy/object.h"
#include "game/rides/ride_surfaces.h"
#include "game/world/height_field.h"
#include "game/world/helper_threads.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_cell.h"
#include "host/arena.h"
#include "host/game_paths.h"

bool (*gRidePlacementOf)(uint32_t, RidePlacement*) = RidePlacementOfInstance;
int gRideHeightMapWorkers = 3;
const RideSurface* gRideCtxRef = nullptr;
int32_t gRideFlags = 0;

namespace {

constexpr uint32_t kHeadBytes = sizeof(sRideHeightMap);
constexpr float kNoSurface = -100.0f;

uint32_t Cells(const sRideHeightMap* map) { return static_cast<uint32_t>(map->width) * map->depth; }

struct Bounds {
  int rowLength, rows;
  float xLimit, zLimit;
};

int32_t Trunc(float v) { return static_cast<int32_t>(v); }

}  // namespace

sRideHeightMap* NewRideHeightMap(uint32_t width, uint32_t depth) {
  if (width == 0 || depth == 0 || width > 0xFFFF || depth > 0xFFFF) return nullptr;
  const uint64_t cells = static_cast<uint64_t>(width) * depth;
  if (cells * 27 > 64u << 20) return nullptr;
  auto* head = static_cast<sRideHeightMap*>(kvl::ArenaAllocZeroed(kHeadBytes));
  auto* block = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(static_cast<size_t>(cells * 27)));
  if (!head || !block) {
    if (head) kvl::ArenaFree(head);
    if (block) kvl::ArenaFree(block);
    return nullptr;
  }
  head->version = kHeightMapVersion;
  head->magic = kHeightMapMagic;
  head->texelsPerCell = kTexelsPerCell;
  head->heightRange = 100;
  head->width = static_cast<uint16_t>(width);
  head->depth = static_cast<uint16_t>(depth);
  head->texels = kvl::ArenaOffset(block);
  head->maxima = kvl::ArenaOffset(block + 25 * cells);
  head->occupancy = kvl::ArenaOffset(block + 26 * cells);
  return head;
}

void FreeRideHeightMap(sRideHeightMap* map) {
  if (!map) return;
  if (map->texels) kvl::ArenaFree(HeightMapTexels(map));
  kvl::ArenaFree(map);
}

uint8_t* HeightMapTexels(const sRideHeightMap* map) { return kvl::ArenaPtr<uint8_t>::At(map->texels); }
uint8_t* HeightMapMaxima(const sRideHeightMap* map) { return kvl::ArenaPtr<uint8_t>::At(map->maxima); }
uint8_t* HeightMapOccupancy(const sRideHeightMap* map) { return kvl::ArenaPtr<uint8_t>::At(map->occupancy); }

std::string RideHeightMapCachePath(const std::string& modelPath) {
  const size_t dot = modelPath.find_last_of('.');
  const size_t sep = modelPath.find_last_of(":/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return modelPath + ".hmp";
  return modelPath.substr(0, dot) + ".hmp";
}

sRideHeightMap* LoadRideHeightMap(uint32_t width, uint32_t depth, const char* path) {
  const std::string host = kvl::FindHostPath(path);
  if (host.empty()) return nullptr;
  std::FILE* file = std::fopen(host.c_str(), "rb");
  if (!file) return nullptr;
  const uint64_t cells = static_cast<uint64_t>(width) * depth;
  const uint64_t expected = kHeadBytes + 27 * cells;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(expected, 64u << 20)) + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // Only a file of exactly the footprint's size with the offsets the writer puts there is trusted.
  if (cells == 0 || got != expected) return nullptr;
  sRideHeightMap head;
  std::memcpy(&head, bytes.data(), kHeadBytes);
  if (head.version != kHeightMapVersion || head.magic != kHeightMapMagic || head.texelsPerCell != kTexelsPerCell ||
      head.heightRange != 100 || head.width != width || head.depth != depth || head.texels != kHeadBytes ||
      head.maxima != kHeadBytes + 25 * cells || head.occupancy != kHeadBytes + 26 * cells)
    return nullptr;
  sRideHeightMap* map = NewRideHeightMap(width, depth);
  if (!map) return nullptr;
  std::memcpy(map->box, head.box, sizeof(head.box));
  std::memcpy(HeightMapTexels(map), bytes.data() + kHeadBytes, static_cast<size_t>(27 * cells));
  return map;
}

bool SaveRideHeightMap(const sRideHeightMap* map, const char* path) {
  if (!map) return false;
  const std::string host = kvl::HostPathForWriting(path);
  if (host.empty()) return false;
  const uint32_t cells = Cells(map);
  sRideHeightMap head = *map;
  head.texels = kHeadBytes;
  head.maxima = kHeadBytes + 25 * cells;
  head.occupancy = kHeadBytes + 26 * cells;
  // The temporary name is made afresh (a leftover, or a link there, is removed and never followed)
  // and renamed over the cache, so a reader sees the old file or the whole new one. A cache can always
  // be made again, so it is not forced to the disk: a file cut short by a crash fails the size check.
  const std::string temporary = host + ".tmp";
  constexpr int kFresh = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), kFresh, 0644);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), kFresh, 0644);
  }
  if (fd < 0) return false;
  iovec parts[2] = {{&head, kHeadBytes}, {HeightMapTexels(map), 27 * static_cast<size_t>(cells)}};
  const size_t total = parts[0].iov_len + parts[1].iov_len;
  size_t written = 0;
  while (written < total) {
    const ssize_t n = ::writev(fd, parts, 2);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
    // A short write goes on from where it stopped.
    for (size_t left = static_cast<size_t>(n); iovec& part : parts) {
      const size_t taken = std::min(left, part.iov_len);
      part.iov_base = static_cast<uint8_t*>(part.iov_base) + taken;
      part.iov_len -= taken;
      left -= taken;
    }
  }
  const bool whole = written == total;
  if (::close(fd) != 0 || !whole || std::rename(temporary.c_str(), host.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  kvl::NoteFileMade(host);
  return true;
}

namespace {

// a + n * s / steps for s = 0, 1, 2 ..., truncated toward zero as the integer division is, without a
// division per step: the quotient and remainder of |n| s / steps are carried from one step to the next.
struct Walk {
  int32_t value, wholeStep, partStep, parts, steps, sign, base;
  Walk(int32_t a, int32_t n, int32_t stepCount, int32_t start = 0) {
    steps = stepCount > 0 ? stepCount : 1;
    sign = n < 0 ? -1 : 1;
    base = a;
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t count = static_cast<uint32_t>(steps);
    // Along an edge's longer axis the step is exactly 1 and along the other less than 1, and a height
    // mostly changes by a few texel heights a step: no division for those, which cost more than the
    // rest of a small triangle.
    if (magnitude < count) {
      wholeStep = 0, partStep = static_cast<int32_t>(magnitude);
    } else if (magnitude < 4 * static_cast<uint64_t>(count)) {
      uint32_t whole = 1, part = magnitude - count;
      while (part >= count) ++whole, part -= count;
      wholeStep = static_cast<int32_t>(whole), partStep = static_cast<int32_t>(part);
    } else {
      wholeStep = static_cast<int32_t>(magnitude / count), partStep = static_cast<int32_t>(magnitude % count);
    }
    value = parts = 0;
    if (start > 0) {
      const uint64_t first = static_cast<uint64_t>(magnitude) * static_cast<uint64_t>(start);
      value = static_cast<int32_t>(first / count), parts = static_cast<int32_t>(first % count);
    }
  }
  int32_t At() const { return base + sign * value; }
  void Next() {
    value += wholeStep;
    parts += partStep;
    if (parts >= steps) ++value, parts -= steps;
  }
};

struct Span {
  int32_t left, right, hl, hr;
};

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

Float4 Splat(float v) { return Float4{v, v, v, v}; }

// Clamps coordinates to [0, limit) as the footprint does (below 0, or not a number: 0; from the limit
// on: just under it) and scales them to texels, a width or depth by 5 per 10 units and a height by 255
// per 100, truncated as a cast truncates. Each lane is the same float arithmetic as one at a time.
Int4 ToTexels(Float4 v, float limit, float under, bool height) {
  const Int4 above = v >= Splat(0.0f);
  v = reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & above);
  const Int4 over = v >= Splat(limit);
  v = reinterpret_cast<Float4>((reinterpret_cast<Int4>(Splat(under)) & over) | (reinterpret_cast<Int4>(v) & ~over));
  const Float4 scaled = height ? v * Splat(255.0f) / Splat(kHeightRange)
                               : v / Splat(10.0f) * Splat(static_cast<float>(kTexelsPerCell));
  return __builtin_convertvector(scaled, Int4);
}

// The span table of one triangle covers only the rows it reaches; most triangles reach a handful.
constexpr int32_t kLocalSpanRows = 64;
// Past this many texels in a triangle's box, looking whether the map already covers it costs about
// as much as drawing it.
constexpr int32_t kCoveredCheckTexels = 256;
// Triangles a worker takes at once, batch lists kept for reuse, and the largest map whose texels each
// worker copies. Two batches a helper may wait before the caller draws the next one itself.
constexpr size_t kRasterBatch = 2048, kSpareBatches = 8, kMostLaneTexels = 1u << 20;
constexpr int kMostRasterWorkers = 3;
constexpr std::chrono::microseconds kAwaitHelpers{100};

Bounds BoundsOf(const sRideHeightMap* map) {
  return {kTexelsPerCell * map->width, kTexelsPerCell * map->depth, 10.0f * map->width, 10.0f * map->depth};
}

// A corner in texels: across, up and along, as the floats of a corner lie.
struct Corner {
  int32_t x, h, z;
};

// The three corners in texels, clamped to the footprint, all at once.
void ToCorners(const RideTriangle& triangle, const Bounds& b, Corner c[3]) {
  const RideVec3* p = triangle.p;
  const Int4 xs = ToTexels(Float4{p[0].x, p[1].x, p[2].x, 0}, b.xLimit, b.xLimit - 0.001f, false);
  const Int4 zs = ToTexels(Float4{p[0].z, p[1].z, p[2].z, 0}, b.zLimit, b.zLimit - 0.001f, false);
  const Int4 hs = ToTexels(Float4{p[0].y, p[1].y, p[2].y, 0}, kHeightRange, 99.999f, true);
  for (int i = 0; i < 3; ++i) c[i] = {xs[i], hs[i], zs[i]};
}

// The corners of four triangles lying one after another: their 36 floats are nine vectors whose lanes
// repeat x, y, z, so each lane gets its axis's limits and scales. A width or depth is multiplied by 1
// before its division and a height by 1 after it, both exact, so every lane comes out as ToCorners
// gives it.
class FourCorners {
 public:
  explicit FourCorners(const Bounds& b) {
    const float limit[3] = {b.xLimit, kHeightRange, b.zLimit}, under[3] = {b.xLimit - 0.001f, 99.999f, b.zLimit - 0.001f};
    const float before[3] = {1.0f, 255.0f, 1.0f}, divisor[3] = {10.0f, kHeightRange, 10.0f};
    const float after[3] = {static_cast<float>(kTexelsPerCell), 1.0f, static_cast<float>(kTexelsPerCell)};
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 4; ++j) {
        const int axis = (4 * k + j) % 3;
        limit_[k][j] = limit[axis], under_[k][j] = under[axis];
        before_[k][j] = before[axis], divisor_[k][j] = divisor[axis], after_[k][j] = after[axis];
      }
    }
  }
  void Convert(const RideTriangle* four, Corner out[4][3]) const {
    static_assert(sizeof(RideTriangle) == 36 && sizeof(Corner) == 12);
    const auto* from = reinterpret_cast<const unsigned char*>(four);
    auto* to = reinterpret_cast<unsigned char*>(out);
    for (int k = 0; k < 9; ++k) {
      Float4 v;
      std::memcpy(&v, from + 16 * k, 16);
      const int pattern = k % 3;
      const Int4 above = v >= Splat(0.0f);
      v = reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & above);
      const Int4 over = v >= limit_[pattern];
      v = reinterpret_cast<Float4>((reinterpret_cast<Int4>(under_[pattern]) & over) | (reinterpret_cast<Int4>(v) & ~over));
      const Int4 texels = __builtin_convertvector(v * before_[pattern] / divisor_[pattern] * after_[pattern], Int4);
      std::memcpy(to + 16 * k, &texels, 16);
    }
  }

 private:
  Float4 limit_[3], under_[3], before_[3], divisor_[3], after_[3];
};

// Whether the map already stands at least peak high over every texel of the box.
bool Covered(const uint8_t* texels, const Bounds& b, int32_t left, int32_t right, int32_t top, int32_t bottom,
             int32_t peak) {
  const int32_t width = right - left + 1;
#if defined(__SSE2__)
  // Eight texels of a row at a time, the ones past the box masked off; the last read stays in the map.
  if (width <= 8 && static_cast<int64_t>(bottom) * b.rowLength + left + 8 <= static_cast<int64_t>(b.rowLength) * b.rows) {
    alignas(16) static const uint8_t kFirst[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i want = _mm_set1_epi8(static_cast<char>(peak));
    __m128i lacking = _mm_setzero_si128();
    const uint8_t* row = texels + static_cast<size_t>(top) * b.rowLength + left;
    for (int32_t z = top; z <= bottom; ++z, row += b.rowLength)
      lacking = _mm_or_si128(lacking, _mm_subs_epu8(want, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row))));
    const __m128i mask = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFirst + 8 - width));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lacking, mask), _mm_setzero_si128())) == 0xFFFF;
  }
#endif
  if (width * (bottom - top + 1) > kCoveredCheckTexels) return false;
  bool covered = true;
  for (int32_t z = top; z <= bottom && covered; ++z) {
    const uint8_t* row = texels + static_cast<size_t>(z) * b.rowLength;
    for (int32_t x = left; x <= right; ++x) covered &= row[x] >= peak;
  }
  return covered;
}

void DrawSpans(uint8_t* texels, const Bounds& b, const Corner* c, int32_t top, int32_t bottom);

// Covered for a box inside the map, the common narrow box without a call.
inline bool CoveredNarrow(const uint8_t* texels, const Bounds& b, int32_t left, int32_t right, int32_t top,
                          int32_t bottom, int32_t peak) {
#if defined(__SSE2__)
  const int32_t width = right - left + 1;
  if (width <= 8 && static_cast<int64_t>(bottom) * b.rowLength + left + 8 <= static_cast<int64_t>(b.rowLength) * b.rows) {
    const __m128i want = _mm_set1_epi8(static_cast<char>(peak));
    __m128i lacking = _mm_setzero_si128();
    const uint8_t* row = texels + static_cast<size_t>(top) * b.rowLength + left;
    for (int32_t z = top; z <= bottom; ++z, row += b.rowLength)
      lacking = _mm_or_si128(lacking, _mm_subs_epu8(want, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row))));
    // Only the box's own bytes count: shifted up past the rest, they must all be zero.
    return static_cast<uint64_t>(_mm_cvtsi128_si64(lacking)) << (64 - 8 * width) == 0;
  }
#endif
  return Covered(texels, b, left, right, top, bottom, peak);
}

// The ceiling of 2^32 / d for d below 256. For 0 <= n < 2^16, (n * it) >> 32 is n / d rounded down,
// exactly: the excess n (it d - 2^32) / 2^32 d stays below 1 / d.
struct Reciprocals {
  uint64_t of[256];
  constexpr Reciprocals() : of() {
    for (uint64_t d = 1; d < 256; ++d) of[d] = ((uint64_t{1} << 32) + d - 1) / d;
  }
};
constexpr Reciprocals kReciprocals;
// A small triangle's box: at most this many texels across (and kLocalSpanRows down), so that every
// step and height difference times a step stays below 2^16.
constexpr int32_t kSmallSide = 255;

// n s / d truncated toward zero, as a Walk gives it, for |n| s below 2^16.
inline int32_t Share(int32_t n, int32_t s, uint64_t reciprocalOfD) {
  const int32_t sign = n >> 31;
  const uint32_t magnitude = static_cast<uint32_t>((n ^ sign) - sign) * static_cast<uint32_t>(s);
  const int32_t quotient = static_cast<int32_t>((magnitude * reciprocalOfD) >> 32);
  return (quotient ^ sign) - sign;
}

// DrawSpans for a small triangle whose corners all lie in the map with heights from 0 to 255: the same
// steps, spans and heights, each step's share worked out by one multiplication instead of carried.
void DrawSmallSpans(uint8_t* texels, const Bounds& b, const Corner* c, int32_t top, int32_t bottom) {
  const int32_t rows = bottom - top + 1;
  Span spans[kLocalSpanRows];
  for (int32_t r = 0; r < rows; ++r) spans[r] = {1000000, -1000000, 0, 0};
  // A point met again moves no span, as only a strictly further one does. An edge's last step lands
  // exactly on the next edge's first corner, so each edge's walk starts one step on, the first corner
  // (where the last edge ends) taken first; and along a row every step between an edge's corners
  // lies strictly between them, so of such an edge only the far corner counts.
  spans[c[0].z - top] = {c[0].x, c[0].x, c[0].h, c[0].h};
  for (int e = 0; e < 3; ++e) {
    const Corner& a = c[e];
    const Corner& d = c[e == 2 ? 0 : e + 1];
    const int32_t dx = d.x - a.x, dz = d.z - a.z, dh = d.h - a.h;
    const int32_t steps = std::max(std::abs(dx), std::abs(dz));
    const uint64_t reciprocal = kReciprocals.of[steps > 0 ? steps : 1];
    int32_t first = 1;
    const int32_t last = e == 2 ? steps - 1 : steps;
    if (dz == 0) {
      if (e == 2) continue;
      first = std::max(steps, 1);
    }
    // Along the longer side a step is exactly one texel.
    if (std::abs(dz) == steps) {
      const int32_t along = dz < 0 ? -1 : 1;
      for (int32_t s = first; s <= last; ++s) {
        const int32_t x = a.x + Share(dx, s, reciprocal), h = a.h + Share(dh, s, reciprocal);
        Span& span = spans[a.z + along * s - top];
        if (x < span.left) span.left = x, span.hl = h;
        if (x > span.right) span.right = x, span.hr = h;
      }
    } else {
      const int32_t across = dx < 0 ? -1 : 1;
      for (int32_t s = first; s <= last; ++s) {
        const int32_t x = a.x + across * s, h = a.h + Share(dh, s, reciprocal);
        Span& span = spans[a.z + Share(dz, s, reciprocal) - top];
        if (x < span.left) span.left = x, span.hl = h;
        if (x > span.right) span.right = x, span.hr = h;
      }
    }
  }
  uint8_t* row = texels + static_cast<size_t>(top) * b.rowLength;
  for (int32_t r = 0; r < rows; ++r, row += b.rowLength) {
    const Span& s = spans[r];
    const int32_t length = s.right - s.left;
    if (length < 0) continue;
    if (length == 0) {
      const uint8_t h = static_cast<uint8_t>(std::max(s.hl, s.hr));
      row[s.left] = std::max(row[s.left], h);
      continue;
    }
    const uint64_t reciprocal = kReciprocals.of[length];
    const int32_t dh = s.hr - s.hl;
    for (int32_t k = 0; k <= length; ++k) {
      const uint8_t value = static_cast<uint8_t>(s.hl + Share(dh, k, reciprocal));
      row[s.left + k] = std::max(row[s.left + k], value);
    }
  }
}

// Draws a triangle whose corners are in texels, keeping the higher texel.
inline void Draw(uint8_t* texels, const Bounds& b, const Corner* c) {
  const int32_t minX = std::min({c[0].x, c[1].x, c[2].x}), maxX = std::max({c[0].x, c[1].x, c[2].x});
  const int32_t minZ = std::min({c[0].z, c[1].z, c[2].z}), maxZ = std::max({c[0].z, c[1].z, c[2].z});
  const int32_t minH = std::min({c[0].h, c[1].h, c[2].h}), maxH = std::max({c[0].h, c[1].h, c[2].h});
  // Every texel the triangle writes lies in its corners' box and gets a height between theirs: when
  // the map already stands that high over the whole box (as it mostly does once a ride's earlier
  // poses are in), the triangle cannot raise anything.
  if ((minX | minZ | minH) >= 0 && maxX < b.rowLength && maxZ < b.rows && maxH <= 255 && maxX - minX <= kSmallSide &&
      maxZ - minZ < kLocalSpanRows) {
    if (CoveredNarrow(texels, b, minX, maxX, minZ, maxZ, maxH)) return;
    return DrawSmallSpans(texels, b, c, minZ, maxZ);
  }
  const int32_t top = std::max(0, minZ);
  const int32_t bottom = std::min(b.rows - 1, maxZ);
  if (top > bottom) return;
  const int32_t left = std::max(0, minX);
  const int32_t right = std::min(b.rowLength - 1, maxX);
  const int32_t peak = std::clamp(maxH, 0, 255);
  if (left > right) return;
  if (Covered(texels, b, left, right, top, bottom, peak)) return;
  DrawSpans(texels, b, c, top, bottom);
}

void Rasterise(uint8_t* texels, const Bounds& b, const RideTriangle& triangle) {
  Corner c[3];
  ToCorners(triangle, b, c);
  Draw(texels, b, c);
}

// A run of triangles, four at a time.
void Rasterise(uint8_t* texels, const Bounds& b, const RideTriangle* triangles, size_t count) {
  size_t i = 0;
  if (count >= 4) {
    const FourCorners four(b);
    for (; i + 4 <= count; i += 4) {
      Corner c[4][3];
      four.Convert(triangles + i, c);
      for (const Corner* corners : c) Draw(texels, b, corners);
    }
  }
  for (; i < count; ++i) Rasterise(texels, b, triangles[i]);
}

__attribute__((noinline)) void DrawSpans(uint8_t* texels, const Bounds& b, const Corner* c, int32_t top,
                                         int32_t bottom) {
  const int32_t rows = bottom - top + 1;
  // One span per texel row the triangle reaches: the leftmost and rightmost texel its edges pass, each
  // with the height first met there.
  Span local[kLocalSpanRows];
  std::vector<Span> large;
  Span* spans = local;
  if (rows > kLocalSpanRows) {
    large.resize(static_cast<size_t>(rows));
    spans = large.data();
  }
  for (int32_t r = 0; r < rows; ++r) spans[r] = {1000000, -1000000, 0, 0};
  for (int e = 0; e < 3; ++e) {
    const Corner& a = c[e];
    const Corner& d = c[(e + 1) % 3];
    const int32_t steps = std::max(std::abs(d.x - a.x), std::abs(d.z - a.z));
    Walk x(a.x, d.x - a.x, steps), z(a.z, d.z - a.z, steps), h(a.h, d.h - a.h, steps);
    for (int32_t s = 0; s <= steps; ++s, x.Next(), z.Next(), h.Next()) {
      const int32_t row = z.At();
      if (row < top || row > bottom) continue;
      Span& span = spans[row - top];
      const int32_t at = x.At();
      if (at < span.left) span.left = at, span.hl = h.At();
      if (at > span.right) span.right = at, span.hr = h.At();
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    const Span& s = spans[r];
    if (s.left > s.right) continue;
    const int32_t first = std::max(s.left, 0), last = std::min(s.right, b.rowLength - 1);
    if (first > last) continue;
    uint8_t* row = texels + static_cast<size_t>(top + r) * b.rowLength;
    if (s.right == s.left) {
      const uint8_t h = static_cast<uint8_t>(std::clamp(std::max(s.hl, s.hr), 0, 255));
      row[first] = std::max(row[first], h);
      continue;
    }
    Walk h(s.hl, s.hr - s.hl, s.right - s.left, first - s.left);
    for (int32_t x = first; x <= last; ++x, h.Next()) {
      const uint8_t value = static_cast<uint8_t>(std::clamp(h.At(), 0, 255));
      row[x] = std::max(row[x], value);
    }
  }
}

// The shared helper threads rasterise batches of a ride's triangles while the caller gathers the next
// ones. Each keeps its own copy of the texels, merged by the larger value at the end: a texel ends as
// the highest any triangle gives it whatever the order, so the map is the same as made on one thread.
class RasterWorkers {
 public:
  static RasterWorkers& Shared() {
    static RasterWorkers workers;
    return workers;
  }
  int Count() const { return std::min(kMostRasterWorkers, CHelperThreads::Shared().Count()); }
  void Post(std::function<void(int worker)> task) { CHelperThreads::Shared().Post(std::move(task)); }
  // Batch lists are kept from one map to the next: fresh memory for every batch costs more than
  // drawing it.
  std::vector<RideTriangle> TakeBatch() {
    std::vector<RideTriangle> batch;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!spare_.empty()) {
        batch = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (batch.capacity() == 0) batch.reserve(2 * kRasterBatch);
    return batch;
  }
  void GiveBatch(std::vector<RideTriangle> batch) {
    batch.clear();
    std::lock_guard<std::mutex> hold(lock_);
    if (spare_.size() < kSpareBatches) spare_.push_back(std::move(batch));
  }

 private:
  std::mutex lock_;
  std::vector<std::vector<RideTriangle>> spare_;
};

// One map's rasterising: the caller's batches queued for the workers, and the workers' texels. A batch
// no worker has started by the end is drawn by the caller, which so never waits on a thread that has not
// been given a processor, only on batches being drawn.
class RasterJob {
 public:
  RasterJob(sRideHeightMap* map, int workers) : texels_(HeightMapTexels(map)), bounds_(BoundsOf(map)) {
    if (workers <= 0) return;
    shared_ = std::make_shared<Shared>();
    shared_->bounds = bounds_;
    shared_->size = 25u * Cells(map);
    // Any of the threads may take a batch, so each has its lane; fewer helpers only queue fewer batches.
    shared_->lanes.resize(static_cast<size_t>(RasterWorkers::Shared().Count()));
    inFlight_ = 2 * static_cast<size_t>(workers);
  }
  ~RasterJob() { Finish(); }

  // Takes a pose's triangles; they are copied, as the caller reuses its list.
  void Add(const std::vector<RideTriangle>& triangles) {
    if (!shared_) {
      Rasterise(texels_, bounds_, triangles.data(), triangles.size());
      return;
    }
    if (batch_.capacity() == 0) batch_ = RasterWorkers::Shared().TakeBatch();
    batch_.insert(batch_.end(), triangles.begin(), triangles.end());
    if (batch_.size() >= kRasterBatch) QueueBatch();
  }

  // The last triangles and every batch still queued, then every worker's texels into the map.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    Rasterise(texels_, bounds_, batch_.data(), batch_.size());
    if (batch_.capacity() != 0) RasterWorkers::Shared().GiveBatch(std::move(batch_));
    batch_ = {};
    if (!shared_) return;
    Shared& s = *shared_;
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
      if (!s.queued.empty()) {
        std::vector<RideTriangle> batch = std::move(s.queued.front());
        s.queued.pop_front();
        hold.unlock();
        Rasterise(texels_, bounds_, batch.data(), batch.size());
        RasterWorkers::Shared().GiveBatch(std::move(batch));
        hold.lock();
        continue;
      }
      if (s.running == 0) break;
      // A helper's batch ends in about the time a sleeping caller takes to be woken: the caller looks
      // for the end a moment before it sleeps.
      hold.unlock();
      LookBriefly([&s] { return s.running.load(std::memory_order_acquire) == 0; }, kAwaitHelpers);
      hold.lock();
      if (s.running != 0 && s.queued.empty()) s.done.wait(hold);
    }
    for (const std::vector<uint8_t>& lane : s.lanes) {
      if (lane.empty()) continue;
      for (size_t i = 0; i < s.size; ++i) texels_[i] = std::max(texels_[i], lane[i]);
    }
  }

 private:
  struct Shared {
    Bounds bounds;
    size_t size = 0;
    std::mutex lock;
    std::condition_variable done;
    std::deque<std::vector<RideTriangle>> queued;
    std::vector<std::vector<uint8_t>> lanes;  // one per worker, touched only by it until the end
    std::atomic<int> running{0};  // changed under the lock; read without it while the caller waits
  };

  void QueueBatch() {
    Shared& s = *shared_;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (s.queued.size() + static_cast<size_t>(s.running) < inFlight_) {
        s.queued.push_back(std::move(batch_));
        batch_ = {};
        RasterWorkers::Shared().Post([shared = shared_](int worker) { Help(*shared, worker); });
        return;
      }
    }
    // The workers are behind: the caller draws this batch itself.
    Rasterise(texels_, bounds_, batch_.data(), batch_.size());
    batch_.clear();
  }

  // A worker draws one queued batch into its own texels, if one is still there.
  static void Help(Shared& s, int worker) {
    std::unique_lock<std::mutex> hold(s.lock);
    if (s.queued.empty()) return;
    std::vector<RideTriangle> batch = std::move(s.queued.front());
    s.queued.pop_front();
    ++s.running;
    hold.unlock();
    std::vector<uint8_t>& lane = s.lanes[static_cast<size_t>(worker)];
    if (lane.empty()) lane.assign(s.size, 0);
    Rasterise(lane.data(), s.bounds, batch.data(), batch.size());
    RasterWorkers::Shared().GiveBatch(std::move(batch));
    hold.lock();
    if (--s.running == 0) s.done.notify_all();
  }

  uint8_t* texels_;
  Bounds bounds_;
  std::shared_ptr<Shared> shared_;
  std::vector<RideTriangle> batch_;
  size_t inFlight_ = 0;
  bool finished_ = false;
};

// Grows box (minimum x, y, z, maximum x, y, z) over the corners one after another, as std::min and
// std::max do: a corner that is not a number changes nothing, and of two equal values the first stays.
void GrowBoxInOrder(const RideTriangle* triangles, size_t count, float* box) {
  // In locals, so that the loop does not go through the map between triangles.
  float low[3] = {box[0], box[1], box[2]}, high[3] = {box[3], box[4], box[5]};
  for (size_t i = 0; i < count; ++i) {
    for (const RideVec3& p : triangles[i].p) {
      low[0] = std::min(low[0], p.x), low[1] = std::min(low[1], p.y), low[2] = std::min(low[2], p.z);
      high[0] = std::max(high[0], p.x), high[1] = std::max(high[1], p.y), high[2] = std::max(high[2], p.z);
    }
  }
  box[0] = low[0], box[1] = low[1], box[2] = low[2], box[3] = high[0], box[4] = high[1], box[5] = high[2];
}

// The same, four corners at a time: twelve floats are three vectors whose lanes repeat x, y, z. Equal
// values differ in their bits only as 0 and -0, where the first to come stays; so a pose with a corner
// at -0 is grown again in order (with only 0 among the corners, any order gives the same bits).
void GrowBox(const RideTriangle* triangles, size_t count, float* box) {
  static_assert(sizeof(RideTriangle) == 9 * sizeof(float));
  const size_t floats = 9 * count;
  if (floats < 12) return GrowBoxInOrder(triangles, count, box);
  const auto* bytes = reinterpret_cast<const unsigned char*>(triangles);
  Float4 low[3], high[3];
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) low[k][j] = box[(4 * k + j) % 3], high[k][j] = box[3 + (4 * k + j) % 3];
  const Int4 minusZero = reinterpret_cast<Int4>(Splat(-0.0f));
  Int4 signedZeros = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 12 <= floats; i += 12) {
    for (int k = 0; k < 3; ++k) {
      Float4 v;
      std::memcpy(&v, bytes + 4 * (i + 4 * k), 16);
      signedZeros |= reinterpret_cast<Int4>(v) == minusZero;
      low[k] = v < low[k] ? v : low[k];
      high[k] = high[k] < v ? v : high[k];
    }
  }
  float grown[6] = {box[0], box[1], box[2], box[3], box[4], box[5]};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 4; ++j) {
      const int axis = (4 * k + j) % 3;
      grown[axis] = std::min(grown[axis], low[k][j]);
      grown[3 + axis] = std::max(grown[3 + axis], high[k][j]);
    }
  }
  for (; i < floats; ++i) {
    float v;
    std::memcpy(&v, bytes + 4 * i, 4);
    if (std::signbit(v) && v == 0.0f) return GrowBoxInOrder(triangles, count, box);
    grown[i % 3] = std::min(grown[i % 3], v);
    grown[3 + i % 3] = std::max(grown[3 + i % 3], v);
  }
  if (signedZeros[0] | signedZeros[1] | signedZeros[2] | signedZeros[3]) return GrowBoxInOrder(triangles, count, box);
  std::memcpy(box, grown, sizeof grown);
}

}  // namespace

void RasteriseRideTriangle(sRideHeightMap* map, const RideTriangle& triangle) {
  Rasterise(HeightMapTexels(map), BoundsOf(map), triangle);
}

sRideHeightMap* GenerateRideHeightMap(const RideHeightSource& source, uint32_t width, uint32_t depth,
                                      const RideShape* shape, int flat) {
  sRideHeightMap* map = NewRideHeightMap(width, depth);
  if (!map) return nullptr;
  float* box = map->box;
  if (source.animated) {
    box[0] = box[1] = box[2] = FLT_MAX;
    box[3] = box[4] = box[5] = FLT_MIN;
  } else {
    std::memcpy(box, source.modelBox, sizeof(map->box));
  }
  if (source.poses) {
    // The workers help only with maps small enough for each to keep a copy of the texels.
    const bool helped = gRideHeightMapWorkers > 0 && 25u * Cells(map) <= kMostLaneTexels;
    RasterJob job(map, helped ? std::min(gRideHeightMapWorkers, RasterWorkers::Shared().Count()) : 0);
    source.poses([&](const std::vector<RideTriangle>& triangles) {
      if (source.animated) {
        GrowBox(triangles.data(), triangles.size(), box);
      }
      job.Add(triangles);
    });
    job.Finish();
  }
  const uint8_t* texels = HeightMapTexels(map);
  uint8_t* maxima = HeightMapMaxima(map);
  uint8_t* occupancy = HeightMapOccupancy(map);
  const int rowLength = kTexelsPerCell * map->width;
  for (uint32_t z = 0; z < depth; ++z) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t top = 0;
      if (flat) {
        top = static_cast<uint8_t>(std::clamp<int32_t>(Trunc(box[4] * 255.0f / kHeightRange), 0, 255));
      } else {
        for (int tz = 0; tz < kTexelsPerCell; ++tz)
          for (int tx = 0; tx < kTexelsPerCell; ++tx)
            top = std::max(top, texels[(z * kTexelsPerCell + tz) * rowLength + x * kTexelsPerCell + tx]);
      }
      maxima[z * width + x] = top;
      bool used = true;
      if (shape) used = x < kRideShapeEdge && z < kRideShapeEdge && shape->cells[z][x].value != 0;
      occupancy[z * width + x] = used ? 1 : 0;
    }
  }
  return map;
}

sRideHeightMap* GetRideHeightMap(const RideHeightSource& source, uint32_t width, uint32_t depth,
                                 const char* cachePath, const RideShape* shape, int flat) {
  sRideHeightMap* map = cachePath ? LoadRideHeightMap(width, depth, cachePath) : nullptr;
  if (map) return map;
  map = GenerateRideHeightMap(source, width, depth, shape, flat);
  // A cache that cannot be written leaves the map for this run only.
  if (map && cachePath) SaveRideHeightMap(map, cachePath);
  return map;
}

uint32_t GetRideIDAtCell(int x, int z) {
  if (const uint32_t track = LLCC_GetTrackMeshAt(x, z)) return track;
  // A ride's object sits on one cell only: its other footprint cells, entrance and exit lead there.
  uint16_t id = 0;
  LLCR_OverRide(&id, x, z);
  const CThing* thing = id ? GetThing(id) : nullptr;
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<const CObject*>(thing)->MeshInstanceID : 0;
}

float GetWorldGSquareHeight(int x, int y, uint32_t* ride) {
  const float cornerX = 10.0f * static_cast<float>(x), cornerZ = 10.0f * static_cast<float>(y);
  uint32_t instance = ride ? *ride : 0;
  if (instance == 0) instance = GetRideIDAtCell(x, y);
  RidePlacement placement;
  const bool placed = instance != 0 && gRidePlacementOf && gRidePlacementOf(instance, &placement) && placement.map;
  if (!placed) {
    if (!ride) return DetermineHFieldHeightQuick(cornerX, cornerZ);
    *ride = 0;
    return 0.0f;
  }
  if (ride) *ride = instance;
  const float px = cornerX - placement.rootX, pz = cornerZ - placement.rootZ;
  float lx = px, lz = pz;
  switch (placement.rotation) {
    case 90: lx = -pz - 10.0f, lz = px; break;
    case 180: lx = -px - 10.0f, lz = -pz - 10.0f; break;
    case 270: lx = pz, lz = -px - 10.0f; break;
    default: break;
  }
  const int32_t cx = Trunc(lx / 10.0f), cz = Trunc(lz / 10.0f);
  const sRideHeightMap* map = placement.map;
  // Squares beyond the ride's footprint have no cell in its map: they stand on the terrain.
  if (cx < 0 || cz < 0 || cx >= map->width || cz >= map->depth) return DetermineHFieldHeightQuick(cornerX, cornerZ);
  const uint8_t top = HeightMapMaxima(map)[cz * map->width + cx];
  return static_cast<float>(top) * kHeightRange / 255.0f + placement.rootY;
}

void SetupForPolySearch() { gRideCtxRef = nullptr, gRideFlags = 0; }
void SetdownFromPolySearch() { gRideCtxRef = nullptr, gRideFlags = 0; }

void SetRideSpritePosnFocus(const RideSurface* ride) {
  gRideCtxRef = ride;
  if (!ride) {
    gRideFlags = 0;
  } else if (ride->embeddedWalkable) {
    gRideFlags = 2;
  } else if ((ride->modelFlags & 0x80) || ride->heightAboveGround != 0) {
    gRideFlags = 1;
  } else {
    gRideFlags = 4;
  }
}

namespace {
RideVec3 Rotated(const RideVec3& n, int rotation) {
  switch (rotation) {
    case 90: return {n.z, n.y, -n.x};
    case 180: return {-n.x, n.y, -n.z};
    case 270: return {-n.z, n.y, n.x};
    default: return n;
  }
}
}  // namespace

float DoNodePolySearch(const RideSurfaceNode& node, float x, float z, int stopAtFirstHit) {
  float result = kNoSurface;
  const int rotation = gRideCtxRef ? gRideCtxRef->rotation : 0;
  for (size_t i = 0; i < node.faces.size(); ++i) {
    const RideVec3* p = node.faces[i].p;
    // Inside when on the inner side of all three edges in plan, edges included, either winding.
    float sides[3];
    for (int e = 0; e < 3; ++e) {
      const RideVec3& a = p[e];
      const RideVec3& b = p[(e + 1) % 3];
      sides[e] = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
    }
    const bool inside = (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0) || (sides[0] <= 0 && sides[1] <= 0 && sides[2] <= 0);
    if (!inside || i >= node.normals.size()) continue;
    const RideVec3 n = Rotated(node.normals[i], rotation);
    if (n.y == 0) continue;
    const float h = (n.x * p[0].x + n.y * p[0].y + n.z * p[0].z - n.x * x - n.z * z) / n.y;
    if (h > result) result = h;
    if (stopAtFirstHit) return result;
  }
  return result;
}

float GetHeightFromPolySearch(float x, float z, int skipEmbedded, int skipMain) {
  const RideSurface* ride = gRideCtxRef;
  if (!ride) return kNoSurface;
  float result = kNoSurface;
  if (!skipMain) {
    result = DoNodePolySearch(ride->main, x, z, 1);
    if (result == kNoSurface) result = ride->rootY;
  }
  if (!skipEmbedded && ride->embeddedWalkable) {
    for (const RideSurfaceNode& node : ride->embedded) {
      const float h = DoNodePolySearch(node, x, z, 0);
      if (h > result) {
        result = h;
        if (node.stopAtFirstRaise) return result;
      }
    }
  }
  return result;
}

float GetRideHeightAtPoint(float x, float z, float* height) {
  float above = 0;
  if (gRideCtxRef) {
    above = gRideCtxRef->heightAboveGround;
    if (std::isnan(above)) {
      const_cast<RideSurface*>(gRideCtxRef)->heightAboveGround = 0;
      above = 0;
    }
  }
  float h = 0;
  switch (gRideFlags) {
    case 1: h = DetermineHFieldHeightQuick(x, z) + above; break;
    case 2: h = GetHeightFromPolySearch(x, z, 0, 1) + above; break;
    case 4: h = GetHeightFromPolySearch(x, z, 1, 0) + above; break;
    default: h = 0; break;
  }
  if (height) *height = h;
  return h;
}
