// Ride height maps: the cache file and its checks, rasterising, flat maps, square heights of placed
// and rotated rides, and the point search over ride surfaces.
#include "game/world/ride_height_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "base/config.h"
#include "game/world/height_field.h"
#include "host/game_paths.h"
#include "tests/game/world/map_fixture.h"

namespace {

std::vector<RideTriangle> Quad(float x0, float z0, float x1, float z1, float y) {
  return {{{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}}, {{{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}}};
}

RideHeightSource StillSource(std::vector<RideTriangle> triangles, float top) {
  RideHeightSource s;
  s.modelBox[4] = top;
  s.poses = [triangles](const std::function<void(const std::vector<RideTriangle>&)>& pose) { pose(triangles); };
  return s;
}

class RideHeightMaps : public kvl::test::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("kvl-hmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    saved_ = kvl::config();
    kvl::config().userFolder = folder_;
  }
  void TearDown() override {
    kvl::config() = saved_;
    std::filesystem::remove_all(folder_);
    gRidePlacementOf = nullptr;
    gRideHeightMapWorkers = workers_;
    MapFixture::TearDown();
  }
  uint32_t Size(const std::string& gamePath) {
    return static_cast<uint32_t>(std::filesystem::file_size(kvl::FindHostPath(gamePath)));
  }
  std::filesystem::path folder_;
  kvl::Config saved_;
  int workers_ = gRideHeightMapWorkers;
};

// Many poses of scattered triangles of every size, some reaching past the footprint and below the
// ground: enough for the rasterising threads to take batches.
RideHeightSource ScatteredPoses(uint32_t width, uint32_t depth) {
  RideHeightSource s;
  s.animated = true;
  s.poses = [=](const std::function<void(const std::vector<RideTriangle>&)>& pose) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-15.0f, 10.0f * width + 15), z(-15.0f, 10.0f * depth + 15), y(-10, 120);
    std::vector<RideTriangle> triangles;
    for (int frame = 0; frame < 60; ++frame) {
      triangles.clear();
      for (int i = 0; i < 400; ++i) {
        const float spread = i % 50 == 0 ? 60.0f : 6.0f;
        std::uniform_real_distribution<float> near(-spread, spread);
        RideTriangle t;
        const float cx = x(random), cz = z(random);
        for (RideVec3& p : t.p) p = {cx + near(random), y(random), cz + near(random)};
        triangles.push_back(t);
      }
      pose(triangles);
    }
  };
  return s;
}

TEST_F(RideHeightMaps, RasterisingClampsAndFillsTheWholeDepth) {
  // A 20-deep footprint spans 100 texel rows; a deck over all of it fills every row.
  sRideHeightMap* map = NewRideHeightMap(1, 20);
  ASSERT_NE(map, nullptr);
  for (const RideTriangle& t : Quad(0, 0, 10, 200, 150)) RasteriseRideTriangle(map, t);
  const uint8_t* texels = HeightMapTexels(map);
  for (int row = 0; row < 100; ++row)
    for (int col = 0; col < 5; ++col) ASSERT_EQ(texels[row * 5 + col], 254) << row << "," << col;  // y 150 -> 99.999
  FreeRideHeightMap(map);

  // A slope keeps the larger of old and new.
  map = NewRideHeightMap(2, 1);
  for (const RideTriangle& t : Quad(0, 0, 20, 10, 20)) RasteriseRideTriangle(map, t);
  for (const RideTriangle& t : Quad(0, 0, 10, 10, 40)) RasteriseRideTriangle(map, t);
  EXPECT_EQ(HeightMapTexels(map)[0], 102);  // 40 x 255 / 100
  EXPECT_EQ(HeightMapTexels(map)[9], 51);
  FreeRideHeightMap(map);
}

TEST_F(RideHeightMaps, GeneratedMapsAndFlatMaps) {
  RideShape shape{};
  shape.width = 2, shape.height = 2;
  shape.cells[0][0].value = 1;  // only cell (0, 0) is used
  sRideHeightMap* map = GenerateRideHeightMap(StillSource(Quad(0, 0, 9, 9, 50), 60), 2, 2, &shape, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(HeightMapMaxima(map)[0], 127);
  EXPECT_EQ(HeightMapMaxima(map)[3], 0);
  EXPECT_EQ(HeightMapOccupancy(map)[0], 1);
  EXPECT_EQ(HeightMapOccupancy(map)[1], 0);
  EXPECT_EQ(map->box[4], 60);  // a model without animations keeps its own box
  FreeRideHeightMap(map);
  map = GenerateRideHeightMap(StillSource(Quad(0, 0, 10, 10, 50), 60), 2, 2, nullptr, 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(HeightMapMaxima(map)[c], 153) << c;  // the model's top, 60 x 255 / 100
  for (int c = 0; c < 4; ++c) EXPECT_EQ(HeightMapOccupancy(map)[c], 1);
  FreeRideHeightMap(map);
}

TEST_F(RideHeightMaps, CachesAreCheckedAndRebuilt) {
  const std::string cache = RideHeightMapCachePath("data:rides:ride.md2");
  EXPECT_EQ(cache, "data:rides:ride.hmp");
  EXPECT_EQ(RideHeightMapCachePath("data:rides:noext"), "data:rides:noext.hmp");
  const RideHeightSource source = StillSource(Quad(0, 0, 10, 10, 50), 60);

  sRideHeightMap* map = GetRideHeightMap(source, 3, 4, cache.c_str(), nullptr, 0);
  ASSERT_NE(map, nullptr);
  FreeRideHeightMap(map);
  ASSERT_EQ(Size(cache), 48u + 27 * 12);
  map = LoadRideHeightMap(3, 4, cache.c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(HeightMapMaxima(map)[0], 127);
  FreeRideHeightMap(map);
  // The same bytes do not serve a 4 x 3 footprint: the map is rebuilt and the cache rewritten.
  EXPECT_EQ(LoadRideHeightMap(4, 3, cache.c_str()), nullptr);
  map = GetRideHeightMap(source, 4, 3, cache.c_str(), nullptr, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->width, 4);
  FreeRideHeightMap(map);
  ASSERT_NE(LoadRideHeightMap(4, 3, cache.c_str()), nullptr);

  const std::string host = kvl::FindHostPath(cache);
  ASSERT_EQ(host, (folder_ / "data/rides/ride.hmp").string());
  std::vector<char> bytes(Size(cache));
  std::ifstream(host, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto write = [&](const std::vector<char>& b) {
    std::ofstream(host, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
  };
  std::vector<char> shortFile(bytes.begin(), bytes.end() - 1);
  write(shortFile);
  EXPECT_EQ(LoadRideHeightMap(4, 3, cache.c_str()), nullptr);
  std::vector<char> repointed = bytes;
  repointed[16] = 0x30;  // the cell maxima pointed back at the texels
  write(repointed);
  EXPECT_EQ(LoadRideHeightMap(4, 3, cache.c_str()), nullptr);
  std::vector<char> longer = bytes;
  longer.push_back(0);
  write(longer);
  EXPECT_EQ(LoadRideHeightMap(4, 3, cache.c_str()), nullptr);
  // A damaged cache is rebuilt, never read.
  map = GetRideHeightMap(source, 4, 3, cache.c_str(), nullptr, 0);
  ASSERT_NE(map, nullptr);
  FreeRideHeightMap(map);
  EXPECT_EQ(Size(cache), 48u + 27 * 12);
  EXPECT_FALSE(std::filesystem::exists(host + ".tmp"));
}

TEST_F(RideHeightMaps, SquareHeightsOfPlacedAndRotatedRides) {
  static sRideHeightMap* map = nullptr;
  map = NewRideHeightMap(2, 3);
  for (int c = 0; c < 6; ++c) HeightMapMaxima(map)[c] = static_cast<uint8_t>(10 * (c + 1));
  static RidePlacement placement;
  placement = {map, 100, 5, 200, 0};
  gRidePlacementOf = [](uint32_t instance, RidePlacement* out) {
    if (instance != 7) return false;
    *out = placement;
    return true;
  };
  uint32_t ride = 7;
  // Square (11, 21) is cell (1, 1) of the ride at 0 degrees.
  EXPECT_FLOAT_EQ(GetWorldGSquareHeight(11, 21, &ride), 40 * 100.0f / 255 + 5);
  EXPECT_EQ(ride, 7u);
  // Beyond the footprint the square stands on the terrain (0 without one), never past the map.
  ride = 7;
  EXPECT_FLOAT_EQ(GetWorldGSquareHeight(14, 20, &ride), 0.0f);
  // At 90 degrees the square at world (X, Z) answers from cell ((-(Z - rz) - 10) / 10, (X - rx) / 10).
  placement.rotation = 90;
  ride = 7;
  const int X = 11, Z = 18;  // (-(180 - 200) - 10) / 10 = 1, (110 - 100) / 10 = 1
  EXPECT_FLOAT_EQ(GetWorldGSquareHeight(X, Z, &ride), HeightMapMaxima(map)[1 * 2 + 1] * 100.0f / 255 + 5);
  // No ride anywhere: a ride argument reads 0 and is cleared.
  ride = 9;
  EXPECT_EQ(GetWorldGSquareHeight(50, 50, &ride), 0.0f);
  EXPECT_EQ(ride, 0u);
  FreeRideHeightMap(map);
}

TEST_F(RideHeightMaps, PointSearchOverRideSurfaces) {
  RideSurface ride;
  ride.rootY = 3;
  ride.main.faces = Quad(0, 0, 10, 10, 4);
  ride.main.normals = {{0, 1, 0}, {0, 1, 0}};
  SetupForPolySearch();
  SetRideSpritePosnFocus(&ride);
  EXPECT_EQ(gRideFlags, 4);
  float h = 0;
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(5, 5, &h), 4);
  EXPECT_FLOAT_EQ(h, 4);
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(15, 5, &h), 3);  // off the deck: the root's height

  // Embedded walkable nodes: the highest hit, and -100 plus the height above ground off them.
  ride.embeddedWalkable = true;
  ride.heightAboveGround = 0.5f;
  RideSurfaceNode low, high;
  low.faces = Quad(0, 0, 10, 10, 6);
  low.normals = {{0, 1, 0}, {0, 1, 0}};
  high.faces = Quad(0, 0, 5, 5, 9);
  high.normals = {{0, 1, 0}, {0, 1, 0}};
  ride.embedded = {low, high};
  SetRideSpritePosnFocus(&ride);
  EXPECT_EQ(gRideFlags, 2);
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(2, 2, &h), 9.5f);
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(8, 8, &h), 6.5f);
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(50, 50, &h), -99.5f);

  // A model that follows the ground reads the terrain plus its height above ground.
  ride.embeddedWalkable = false;
  ride.modelFlags = 0x80;
  SetRideSpritePosnFocus(&ride);
  EXPECT_EQ(gRideFlags, 1);
  EXPECT_FLOAT_EQ(GetRideHeightAtPoint(2, 2, &h), 0.5f);
  SetdownFromPolySearch();
}

TEST_F(RideHeightMaps, ThreadsMakeTheSameMapAsOneThread) {
  // 24,000 triangles: with helpers they are drawn in batches on other threads and merged.
  const auto make = [](int workers) {
    gRideHeightMapWorkers = workers;
    sRideHeightMap* map = GenerateRideHeightMap(ScatteredPoses(7, 5), 7, 5, nullptr, 0);
    std::vector<uint8_t> bytes(HeightMapTexels(map), HeightMapTexels(map) + 27 * 35);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(map->box), reinterpret_cast<const uint8_t*>(map->box + 6));
    FreeRideHeightMap(map);
    return bytes;
  };
  const std::vector<uint8_t> alone = make(0);
  EXPECT_GT(std::count_if(alone.begin(), alone.begin() + 25 * 35, [](uint8_t t) { return t != 0; }), 25 * 35 / 2);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(make(3), alone) << round;
  EXPECT_EQ(make(1), alone);
}

TEST_F(RideHeightMaps, PosesDrawnFourAtATimeMatchOneTriangleAtATime) {
  // Poses are drawn, and their box grown, four at a time with each axis in its own lanes; every odd
  // corner must come out as one triangle alone gives it: beyond the footprint, just under its edges,
  // below zero, 0 and minus zero (whichever comes first stays in the box), infinite, not a number, and
  // poses whose size is not a multiple of four.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float odd[] = {nan, inf, -inf, -0.0f, 0.0f, -0.0f, -3.5f, 49.999f, 50.0f, 39.9999f, 40.0f, 99.999f, 100.0f, 1e9f, 7.5f};
  for (const uint32_t width : {1u, 5u}) {
    const uint32_t depth = 4;
    std::mt19937 random(11 + width);
    std::uniform_real_distribution<float> x(-5.0f, 10.0f * width + 5), z(-5.0f, 10.0f * depth + 5), y(-5, 105);
    std::uniform_int_distribution<size_t> pick(0, std::size(odd) - 1), chance(0, 5);
    std::vector<std::vector<RideTriangle>> poses;
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{401}, size_t{2050}}) {
      std::vector<RideTriangle> pose(count);
      for (RideTriangle& t : pose) {
        for (RideVec3& p : t.p) {
          p = {x(random), y(random), z(random)};
          if (chance(random) == 0) p.x = odd[pick(random)];
          if (chance(random) == 0) p.y = odd[pick(random)];
          if (chance(random) == 0) p.z = odd[pick(random)];
        }
      }
      poses.push_back(std::move(pose));
    }
    RideHeightSource source;
    source.animated = true;
    source.poses = [&poses](const std::function<void(const std::vector<RideTriangle>&)>& pose) {
      for (const std::vector<RideTriangle>& p : poses) pose(p);
    };
    sRideHeightMap* one = NewRideHeightMap(width, depth);
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MIN, FLT_MIN, FLT_MIN};
    for (const std::vector<RideTriangle>& pose : poses) {
      for (const RideTriangle& t : pose) {
        RasteriseRideTriangle(one, t);
        for (const RideVec3& p : t.p) {
          const float v[3] = {p.x, p.y, p.z};
          for (int a = 0; a < 3; ++a) box[a] = std::min(box[a], v[a]), box[3 + a] = std::max(box[3 + a], v[a]);
        }
      }
    }
    for (const int workers : {0, 3}) {
      gRideHeightMapWorkers = workers;
      sRideHeightMap* runs = GenerateRideHeightMap(source, width, depth, nullptr, 0);
      EXPECT_EQ(std::memcmp(HeightMapTexels(runs), HeightMapTexels(one), 25 * width * depth), 0) << width << " " << workers;
      EXPECT_EQ(std::memcmp(runs->box, box, sizeof box), 0) << width << " " << workers;
      FreeRideHeightMap(runs);
    }
    EXPECT_GT(std::count_if(HeightMapTexels(one), HeightMapTexels(one) + 25 * width * depth, [](uint8_t t) { return t != 0; }),
              static_cast<long>(20 * width * depth));
    FreeRideHeightMap(one);
  }
  // Boxes whose sides end at 0 and -0, in either order.
  for (unsigned seed = 0; seed < 8; ++seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, 3);
    const float values[] = {0.0f, -0.0f, 2.0f, 9.0f};
    std::vector<std::vector<RideTriangle>> poses(3, std::vector<RideTriangle>(5 + seed));
    float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MIN, FLT_MIN, FLT_MIN};
    for (std::vector<RideTriangle>& pose : poses) {
      for (RideTriangle& t : pose) {
        for (RideVec3& p : t.p) {
          p = {values[pick(random)], values[pick(random)], values[pick(random)]};
          const float v[3] = {p.x, p.y, p.z};
          for (int a = 0; a < 3; ++a) box[a] = std::min(box[a], v[a]), box[3 + a] = std::max(box[3 + a], v[a]);
        }
      }
    }
    RideHeightSource source;
    source.animated = true;
    source.poses = [&poses](const std::function<void(const std::vector<RideTriangle>&)>& pose) {
      for (const std::vector<RideTriangle>& p : poses) pose(p);
    };
    sRideHeightMap* map = GenerateRideHeightMap(source, 2, 2, nullptr, 0);
    EXPECT_EQ(std::memcmp(map->box, box, sizeof box), 0) << seed;
    FreeRideHeightMap(map);
  }
}

// The rasterising rule written out plainly, one division per value: corners clamped to the footprint
// and scaled to texels; each edge walked in as many steps as its longer side, every step at the corner
// plus the difference times the step over the steps, truncated; each row spanning its leftmost and
// rightmost step, with the height first met there; the span filled by the same rule, keeping the
// higher texel.
void ReferenceTriangle(std::vector<uint8_t>& texels, uint32_t width, uint32_t depth, const RideTriangle& t) {
  const int rowLength = 5 * static_cast<int>(width), rows = 5 * static_cast<int>(depth);
  const auto clamp = [](float v, float limit, float under) { return !(v >= 0) ? 0.0f : v >= limit ? under : v; };
  int64_t x[3], z[3], h[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = static_cast<int32_t>(clamp(t.p[i].x, 10.0f * width, 10.0f * width - 0.001f) / 10.0f * 5.0f);
    z[i] = static_cast<int32_t>(clamp(t.p[i].z, 10.0f * depth, 10.0f * depth - 0.001f) / 10.0f * 5.0f);
    h[i] = static_cast<int32_t>(clamp(t.p[i].y, 100.0f, 99.999f) * 255.0f / 100.0f);
  }
  const auto share = [](int64_t n, int64_t s, int64_t steps) { return n * s / steps; };  // truncates toward zero
  struct Row {
    int64_t left = INT64_MAX, right = INT64_MIN, hl = 0, hr = 0;
  };
  std::vector<Row> spans(static_cast<size_t>(rows));
  for (int e = 0; e < 3; ++e) {
    const int f = (e + 1) % 3;
    const int64_t steps = std::max<int64_t>({std::abs(x[f] - x[e]), std::abs(z[f] - z[e]), 1});
    for (int64_t s = 0; s <= steps; ++s) {
      const int64_t px = x[e] + share(x[f] - x[e], s, steps), pz = z[e] + share(z[f] - z[e], s, steps);
      const int64_t ph = h[e] + share(h[f] - h[e], s, steps);
      if (pz < 0 || pz >= rows) continue;
      Row& row = spans[static_cast<size_t>(pz)];
      if (px < row.left) row.left = px, row.hl = ph;
      if (px > row.right) row.right = px, row.hr = ph;
    }
  }
  for (int r = 0; r < rows; ++r) {
    const Row& row = spans[static_cast<size_t>(r)];
    for (int64_t px = std::max<int64_t>(row.left, 0); px <= std::min<int64_t>(row.right, rowLength - 1); ++px) {
      const int64_t ph = row.left == row.right ? std::max(row.hl, row.hr)
                                               : row.hl + share(row.hr - row.hl, px - row.left, row.right - row.left);
      uint8_t& texel = texels[static_cast<size_t>(r * rowLength + px)];
      texel = std::max(texel, static_cast<uint8_t>(std::clamp<int64_t>(ph, 0, 255)));
    }
  }
}

TEST_F(RideHeightMaps, RasterisingFollowsThePlainRule) {
  // Triangles of every kind over a map already partly raised: tiny ones inside the footprint, long
  // thin ones, ones crossing its edges or lying beyond it, flat and upright ones, and ones with a
  // corner at a footprint's far edge.
  struct Kind {
    const char* name;
    float spread;   // how far a corner lies from the triangle's centre
    float margin;   // how far past the footprint the centre may lie
    bool whole;     // corners on whole units
  };
  const Kind kinds[] = {
      {"tiny", 3, 0, false}, {"tiny on whole units", 4, 0, true}, {"small", 12, 2, false},
      {"crossing the edges", 40, 15, false}, {"larger than the footprint", 400, 50, true},
  };
  std::mt19937 random(23);
  for (const Kind& kind : kinds) {
    for (int round = 0; round < 300; ++round) {
      const uint32_t width = 1 + random() % 7, depth = 1 + random() % 14;
      std::vector<uint8_t> before(25u * width * depth);
      for (uint8_t& texel : before) texel = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
      std::vector<uint8_t> expected = before, fromNothing(before.size(), 0);
      std::uniform_real_distribution<float> cx(-kind.margin, 10.0f * width + kind.margin);
      std::uniform_real_distribution<float> cz(-kind.margin, 10.0f * depth + kind.margin);
      std::uniform_real_distribution<float> near(-kind.spread, kind.spread), y(-10, 110);
      std::vector<RideTriangle> pose(1 + random() % 9);
      for (RideTriangle& t : pose) {
        const float x0 = cx(random), z0 = cz(random);
        for (RideVec3& p : t.p) {
          p = {x0 + near(random), y(random), z0 + near(random)};
          if (kind.whole) p.x = std::round(p.x), p.z = std::round(p.z);
        }
        if (random() % 8 == 0) t.p[2].x = t.p[0].x;  // upright in one axis
        if (random() % 8 == 0) t.p[1].z = t.p[0].z;
        if (random() % 16 == 0) t.p[1].x = 10.0f * width - 0.0001f;  // at the far edge
        ReferenceTriangle(expected, width, depth, t);
        ReferenceTriangle(fromNothing, width, depth, t);
      }
      // Through a pose (four triangles at a time), and one triangle at a time.
      RideHeightSource source;
      source.poses = [&pose](const std::function<void(const std::vector<RideTriangle>&)>& emit) { emit(pose); };
      sRideHeightMap* one = NewRideHeightMap(width, depth);
      ASSERT_NE(one, nullptr);
      std::memcpy(HeightMapTexels(one), before.data(), before.size());
      for (const RideTriangle& t : pose) RasteriseRideTriangle(one, t);
      ASSERT_EQ(std::memcmp(HeightMapTexels(one), expected.data(), expected.size()), 0) << kind.name << " " << round;
      FreeRideHeightMap(one);
      gRideHeightMapWorkers = 0;
      sRideHeightMap* made = GenerateRideHeightMap(source, width, depth, nullptr, 0);
      // A generated map starts empty.
      ASSERT_EQ(std::memcmp(HeightMapTexels(made), fromNothing.data(), fromNothing.size()), 0) << kind.name << " " << round;
      FreeRideHeightMap(made);
    }
  }
}

TEST_F(RideHeightMaps, CornersThatAreNotNumbersCountAsZero) {
  // Such a corner once truncated to the lowest integer and walked about two billion steps.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  sRideHeightMap* odd = NewRideHeightMap(3, 3);
  sRideHeightMap* zero = NewRideHeightMap(3, 3);
  const auto started = std::chrono::steady_clock::now();
  RasteriseRideTriangle(odd, {{{nan, 40, 12}, {25, nan, 3}, {18, 70, nan}}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  RasteriseRideTriangle(zero, {{{0, 40, 12}, {25, 0, 3}, {18, 70, 0}}});
  EXPECT_EQ(std::memcmp(HeightMapTexels(odd), HeightMapTexels(zero), 25 * 9), 0);
  EXPECT_GT(std::count_if(HeightMapTexels(zero), HeightMapTexels(zero) + 25 * 9, [](uint8_t t) { return t != 0; }), 20);
  FreeRideHeightMap(odd);
  FreeRideHeightMap(zero);
}

TEST_F(RideHeightMaps, CacheWritesFollowNoLink) {
  const RideHeightSource source = StillSource(Quad(0, 0, 10, 10, 50), 60);
  const std::filesystem::path outside = folder_.string() + "-outside";
  std::filesystem::create_directories(outside);
  {
    std::ofstream(outside / "victim") << "keep";
  }
  const std::filesystem::path rides = folder_ / "data" / "rides";
  std::filesystem::create_directories(rides);
  // A link where the temporary goes is replaced, never written through.
  std::filesystem::create_symlink(outside / "victim", rides / "a.hmp.tmp");
  sRideHeightMap* map = GetRideHeightMap(source, 2, 2, "data:rides:a.hmp", nullptr, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::filesystem::file_size(rides / "a.hmp"), 48u + 27 * 4);
  EXPECT_FALSE(std::filesystem::is_symlink(rides / "a.hmp"));
  EXPECT_FALSE(std::filesystem::exists(rides / "a.hmp.tmp"));
  // A cache name that links out of the user folder is not written at all; the map still serves.
  std::filesystem::create_symlink(outside / "victim", rides / "b.hmp");
  EXPECT_FALSE(SaveRideHeightMap(map, "data:rides:b.hmp"));
  FreeRideHeightMap(map);
  map = GetRideHeightMap(source, 2, 2, "data:rides:b.hmp", nullptr, 0);
  EXPECT_NE(map, nullptr);
  FreeRideHeightMap(map);
  std::string kept;
  std::ifstream(outside / "victim") >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_EQ(std::filesystem::file_size(outside / "victim"), 4u);
  std::filesystem::remove_all(outside);
}

}  // namespace
