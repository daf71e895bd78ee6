// The converted ride's pictures and models: colour keys and texture files, mesh nodes, the model file
// and the animation file, each read back where the program has a reader for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "assets/ps1/ps1_convert.h"
#include "engine/models/v3e2_check.h"
#include "tests/kit/ps1_donors.h"
#include "tests/kit/ps1_ride.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets::ps1 {
namespace {

namespace fs = std::filesystem;
using Pixel = std::array<uint8_t, 4>;

float F32(const std::vector<uint8_t>& bytes, uint64_t at) {
  const uint32_t bits = u32(bytes, at);
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

// ---- colour keys

constexpr Pixel kGrass{60, 140, 40, 255};
constexpr Pixel kRed{200, 10, 10, 255};

TEST(Ps1Keys, GrassFadesAwayAroundWhatStandsOnIt) {
  std::vector<Pixel> all(16, kGrass);
  KeyPs1Grass(all, 4, 4);
  for (const Pixel& p : all) EXPECT_EQ(p[3], 0);

  std::vector<Pixel> none(9, kRed);
  KeyPs1Grass(none, 3, 3);
  EXPECT_EQ(none, std::vector<Pixel>(9, kRed));

  // One object pixel in the middle of 9 x 9 grass: a ring of 8 at 170 and one of 16 at 85, both of its
  // colour; the grass beyond turns clear and keeps its own colour.
  std::vector<Pixel> one(81, kGrass);
  one[4 * 9 + 4] = kRed;
  KeyPs1Grass(one, 9, 9);
  int at170 = 0, at85 = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const Pixel& p = one[size_t(y * 9 + x)];
      const int ring = std::max(std::abs(x - 4), std::abs(y - 4));
      if (ring == 0) {
        EXPECT_EQ(p, kRed);
      }
      if (ring == 1 || ring == 2) {
        EXPECT_EQ((Pixel{p[0], p[1], p[2], 0}), (Pixel{200, 10, 10, 0}));
      }
      if (ring == 1) at170 += p[3] == 170;
      if (ring == 2) at85 += p[3] == 85;
      if (ring >= 3) {
        EXPECT_EQ(p, (Pixel{60, 140, 40, 0}));
      }
    }
  }
  EXPECT_EQ(at170, 8);
  EXPECT_EQ(at85, 16);

  // An object pixel that is not opaque seeds nothing.
  std::vector<Pixel> faint(25, kGrass);
  faint[12] = {200, 10, 10, 200};
  KeyPs1Grass(faint, 5, 5);
  for (size_t i = 0; i < faint.size(); ++i) {
    if (i != 12) {
      EXPECT_EQ(faint[i][3], 0);
    }
  }
}

TEST(Ps1Keys, PlainGroundIsKeyedFromTheBorderAndSmallSpecksGoWithIt) {
  const Pixel ground{100, 90, 100, 255};  // plain Halloween ground
  ASSERT_TRUE(Ps1PlainGround("hallow", ground));
  EXPECT_FALSE(Ps1PlainGround("jungle", ground));
  EXPECT_TRUE(Ps1PlainGround("space", Pixel{100, 20, 100, 255}));

  // 12 x 12 ground with a speck of 4 pixels, one of 5, and a ring of objects enclosing plain ground.
  std::vector<Pixel> p(144, ground);
  auto at = [&](int x, int y) -> Pixel& { return p[size_t(y * 12 + x)]; };
  for (const auto& [x, y] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) at(x, y) = kRed;
  for (const auto& [x, y] : {std::pair{5, 1}, {6, 1}, {7, 1}, {5, 2}, {6, 2}}) at(x, y) = kRed;
  for (int i = 6; i <= 10; ++i) at(i, 6) = at(i, 10) = at(6, i) = at(10, i) = kRed;
  KeyPs1Patch(p, 12, 12, "hallow");
  EXPECT_EQ(at(1, 1)[3], 0);    // the small speck went
  EXPECT_EQ(at(5, 1)[3], 255);  // the larger one stays
  EXPECT_EQ(at(8, 8)[3], 255);  // enclosed ground is not reached from the border
  EXPECT_EQ(at(0, 11)[3], 0);
}

// ---- textures

// Pages 0 and 1: texels 0 and 1 (colour 1 and a see-through 0) and their palette on row 255.
Pages TwoPages() {
  Pages pages;
  for (const int page : {0, 1}) {
    std::vector<uint8_t> bytes(32768, 0x11);
    bytes[0] = 0x10;  // texel (0, 0) uses the see-through entry 0
    std::fill(bytes.begin() + 255 * 128, bytes.begin() + 255 * 128 + 32, 0);
    bytes[255 * 128 + 2] = 0x1F;  // palette word 1 at column 1 of row 255: red
    pages[page] = bytes;
  }
  return pages;
}

TEST(Ps1Textures, OneFilePerKeyNamedAfterTheRide) {
  test::TempDir dir;
  fs::create_directories(dir / "textures");
  fs::create_directories(dir / "stexture");
  kit::Ps1RideModel m;
  m.groups = {kit::Ps1Faces(2)};
  const std::vector<uint8_t> record = kit::Ps1RideBytes(m);
  Spec spec = specs[1];  // skulls
  spec.faces = 2;
  spec.world = "jungle";
  const MeshEntry entry(spec, record);
  std::vector<Tri> tris;
  for (int k = 0; k < 101; ++k) {
    Tri t;
    t.page = k == 0 ? 0 : 1;
    t.palette = k == 0 ? 0 : (255 << 6) + k % 3;
    t.uv = {{{k == 0 ? 0 : 1, 1}, {4, 1}, {1, 4}}};
    tris.push_back(t);
  }
  tris.push_back(tris.back());
  tris.back().palette = 255 << 6;  // a texel of colour 0: see-through
  tris.back().uv = {{{0, 0}, {2, 0}, {0, 2}}};
  tris.back().page = 0;
  Regions regions;
  TextureIndex index;
  const auto textures = writeTextures(entry, TwoPages(), dir.path(), tris, regions, index);
  // Keys (0, 0), (0, 255 << 6) and page 1 with three palettes: five textures.
  ASSERT_EQ(textures.size(), 5u);
  EXPECT_EQ(textures[0], (std::pair<int, std::string>{1, "skul00.tga"}));
  EXPECT_EQ(index.at({0, 0}), 0);
  const std::string opaque = test::ReadFile(dir / "textures/skul02.tga");
  EXPECT_EQ(opaque[16], 24);
  EXPECT_EQ(opaque[17], 0x20);
  EXPECT_EQ(opaque.size(), 18u + 256 * 256 * 3);
  const std::string clear = test::ReadFile(dir / "textures/skul01.tga");
  EXPECT_EQ(clear[16], 32);
  EXPECT_EQ(uint8_t(clear[17]), 0x28);
  EXPECT_EQ(test::ReadFile(dir / "stexture/skul01.tga"), clear);
  // An unused texel is grey and clear; the see-through texel took its right neighbour's colour.
  EXPECT_EQ(clear.substr(18 + 4 * 100, 4), std::string("\x80\x80\x80\x00", 4));
  EXPECT_EQ(clear.substr(18, 4), std::string("\x00\x00\xFF\x00", 4));

  // The eleventh texture is numbered 10, the hundred-and-first 100.
  std::vector<Tri> many;
  for (int k = 0; k < 101; ++k) {
    Tri t;
    t.page = 1;
    t.palette = k;
    many.push_back(t);
  }
  TextureIndex more;
  const auto named = writeTextures(entry, {}, dir.path(), many, regions, more);
  EXPECT_EQ(named[10].second, "skul10.tga");
  EXPECT_EQ(named[100].second, "skul100.tga");
  // An absent page gives a see-through picture.
  EXPECT_EQ(test::ReadFile(dir / "textures/skul10.tga")[16], 32);
}

TEST(Ps1Textures, ARegionIsScaledToSixtyFour) {
  test::TempDir dir;
  fs::create_directories(dir / "textures");
  fs::create_directories(dir / "stexture");
  kit::Ps1RideModel m;
  m.groups = {kit::Ps1Faces(2)};
  const std::vector<uint8_t> record = kit::Ps1RideBytes(m);
  Spec spec = specs[3];  // a jungle ride: grass keys, no ground patch
  spec.faces = 2;
  const MeshEntry entry(spec, record);
  Pages pages = TwoPages();
  for (int x = 0; x < 32; ++x) pages[1][size_t(x / 2)] = uint8_t(x < 8 ? 0x11 : 0x00);
  Regions regions = {{{-1, 0}, {1, 255 << 6, 0, 0, 32, 32}}};
  Tri t;
  t.page = -1;
  TextureIndex index;
  writeTextures(entry, pages, dir.path(), {t}, regions, index);
  const std::string tga = test::ReadFile(dir / "textures/azte00.tga");
  ASSERT_EQ(tga.size(), 18u + 64 * 64 * 4);
  EXPECT_EQ(tga[12], 64);
  // Region column 7 (red, opaque) fills output columns 14 and 15; column 8 (colour 0) columns 16, 17.
  EXPECT_EQ(tga.substr(18 + 4 * 15, 4), std::string("\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(tga[18 + 4 * 16 + 3], 0);
}

// ---- mesh nodes and the model file

Tri Triangle(std::array<int, 3> v, std::array<Vec3, 3> p, int page = 0) {
  Tri t;
  t.v = v;
  t.p = p;
  t.page = page;
  t.uv = {{{0, 0}, {64, 0}, {0, 64}}};
  return t;
}

TEST(Ps1Mesh, OneTriangleMakesOneOfEverything) {
  const Node node = buildNode({Triangle({7, 8, 9}, {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}})}, {{{0, 0}, 0}}, "stand");
  EXPECT_EQ(node.positionCount, 3);
  EXPECT_EQ(node.vertexCount, 3);
  EXPECT_EQ(node.faceCount, 1);
  EXPECT_EQ(node.faceSets, (std::vector<std::array<int, 5>>{{0, 0, 1, 0, 2}}));
  ASSERT_EQ(node.positionBytes.size(), 48u);  // one block, the last position repeated
  EXPECT_EQ(F32(node.positionBytes, 12), 1.0f);  // x3 repeats x2
  EXPECT_EQ(u16(node.faceBytes, 0), 3u);           // the face's normal follows the three vertex normals
  EXPECT_EQ(node.normalBytes.size(), 4u * 12);
  EXPECT_FLOAT_EQ(F32(node.normalBytes, 36 + 4), 1.0f);  // face normal points up
  EXPECT_THROW(buildNode({}, {}, "empty"), std::runtime_error);
}

TEST(Ps1Mesh, NormalsAreSharedAcrossGentleEdgesOnly) {
  for (const double degrees : {40.0, 60.0}) {
    const double a = degrees * 3.14159265358979323846 / 180;
    // Two triangles on the edge from (0,0,0) to (0,0,1), folded by the angle.
    const Tri flat = Triangle({0, 1, 2}, {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}});
    const Tri bent = Triangle({0, 3, 1}, {Vec3{0, 0, 0}, Vec3{-std::cos(a), std::sin(a), 0}, Vec3{0, 0, 1}});
    Tri b = bent;
    b.uv = {{{0, 0}, {64, 64}, {64, 0}}};
    Tri f = flat;
    f.uv = {{{0, 0}, {64, 0}, {64, 64}}};
    const Node node = buildNode({f, b}, {{{0, 0}, 0}}, "n");
    EXPECT_EQ(node.positionCount, 4) << degrees;
    EXPECT_EQ(node.vertexCount, degrees < 50 ? 4 : 6) << degrees;
  }
  // One corner in two texture groups is two vertices.
  Tri one = Triangle({0, 1, 2}, {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}});
  Tri two = one;
  two.page = 3;
  const Node node = buildNode({one, two}, {{{0, 0}, 0}, {{3, 0}, 1}}, "n");
  EXPECT_EQ(node.positionCount, 3);
  EXPECT_EQ(node.vertexCount, 6);
  EXPECT_EQ(node.faceSets.size(), 2u);
  EXPECT_THROW(buildNode({two}, {{{0, 0}, 0}}, "n"), std::out_of_range);
}

TEST(Ps1Mesh, TheModelFileIsOneTheLoaderTakes) {
  const std::vector<uint8_t> donor = kit::Ps1DonorModel("bouncy");
  std::vector<Node> nodes = {
      buildNode({Triangle({0, 1, 2}, {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}})}, {{{0, 0}, 0}}, "stand"),
      buildNode({Triangle({0, 1, 2}, {Vec3{0, 1, 0}, Vec3{0, 1, 1}, Vec3{1, 1, 0}})}, {{{0, 0}, 0}}, "part1")};
  const std::vector<std::pair<int, std::string>> textures = {{1, "a_texture_name_longer_than_19.tga"}};
  const std::array<double, 6> box{0, 0, 0, 1, 1, 1};
  std::vector<Mini> minis = {{"head1", 1, {}, 177, 1}, {"camera", 1, {}, 0x1031, 1}, {"smoke1", 0, {}, 0x131, 1}};
  for (Mini& m : minis) m.matrix = matrix({0, 0, 0, 1}, {1, 2, 3});
  const std::vector<uint8_t> file = mesh("_a_model_name_of_25_chars", donor, nodes, minis, textures, box);
  EXPECT_TRUE(V3E2FileSound(file.data(), file.size()));
  EXPECT_EQ(u32(file, 0), u32(donor, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 24)), "_a_model_name_of_25");
  EXPECT_EQ(u32(file, 44), file.size() - 4);
  EXPECT_EQ(u32(file, 48) & (1u << 30), 1u << 30);
  EXPECT_EQ(u32(file, 80), 184u);
  EXPECT_EQ(u16(file, 66), 5u);
  EXPECT_EQ(u16(file, 68), 2u);
  EXPECT_EQ(u16(file, 72), 3u);
  EXPECT_EQ(u16(file, 74), 8u);
  // The texture name is cut to 19 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + u32(file, 184 + 8 + 12))), "a_texture_name_long");
  // Node 0 holds node 1, then its smoke point; node 1 holds the head and the camera.
  const uint32_t nodesAt = u32(file, 112);
  const uint32_t minisAt = u32(file, 116);
  EXPECT_EQ(u32(file, nodesAt + 12), nodesAt + 160);
  EXPECT_EQ(u32(file, nodesAt + 160 + 8), minisAt + 2 * 88);
  EXPECT_EQ(u32(file, nodesAt + 160 + 12), minisAt);
  EXPECT_EQ(u32(file, minisAt + 8), minisAt + 88);
  EXPECT_EQ(u16(file, minisAt + 88 + 80), 3u);
  EXPECT_FLOAT_EQ(F32(file, minisAt + 16 + 4 * 13), 2.0f);

  // Without minis the mini offsets point at the end of the node records and of the names.
  const std::vector<uint8_t> bare = mesh("m", donor, nodes, {}, textures, box);
  EXPECT_TRUE(V3E2FileSound(bare.data(), bare.size()));
  EXPECT_EQ(u32(bare, 116), u32(bare, 112) + 2 * 160);
  EXPECT_EQ(u32(bare, 124), bare.size());
  EXPECT_THROW(mesh("m", std::vector<uint8_t>(184, 0), nodes, {}, textures, box), std::runtime_error);
  EXPECT_THROW(mesh("m", donor, nodes, {{"x", 2, {}, 0, 0}}, textures, box), std::runtime_error);
}

// ---- animations

TEST(Ps1Animation, RigidTracksAndPackedMorphs) {
  const std::vector<uint8_t> donor = kit::Ps1DonorModel("bouncym1");
  std::vector<Node> nodes = {
      buildNode({Triangle({0, 1, 2}, {Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}})}, {{{0, 0}, 0}}, "stand")};
  const std::vector<uint8_t> model = mesh("_m", kit::Ps1DonorModel("bouncy"), nodes, {}, {{1, "t.tga"}}, {0, 0, 0, 1, 1, 1});

  Pose key;
  key.frame = 70000;
  key.offset = {1, 2, 3};
  const std::vector<uint8_t> one = animation("_a_long_file_name", "m1", donor, model, 20, {{1, {key}}}, {});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(one.data() + 24)), "_a_long_file_namem1");
  EXPECT_EQ(u32(one, 44), one.size() - 4);
  EXPECT_EQ(std::vector<uint8_t>(one.begin() + 54, one.begin() + 76), std::vector<uint8_t>(model.begin() + 54, model.begin() + 76));
  EXPECT_EQ(u32(one, 184), 8u);
  EXPECT_EQ(u16(one, 188), 2u);
  EXPECT_EQ(u16(one, 190), 1u);
  const uint32_t values = u32(one, 192);
  EXPECT_FLOAT_EQ(F32(one, values + 12), 1.0f);  // the key twice
  EXPECT_EQ(u16(one, u32(one, 196)), 70000u & 0xFFFF);
  const uint32_t anim = u32(one, 152);
  EXPECT_EQ(u32(one, anim), 5u);
  EXPECT_EQ(u32(one, anim + 8), 20u);
  EXPECT_EQ(u16(one, anim + 16), 1u);
  EXPECT_EQ(u32(one, anim + 32), 184u);
  const uint32_t rotations = u32(one, anim + 40);
  EXPECT_EQ(u16(one, rotations + 2), 0xFFFFu);
  EXPECT_EQ(anim - u32(one, anim + 44), 64u);

  // A morph: the centre packs to 0, the maximum to 510; a still morph's step is raised to 0.00001.
  Morph morph{2, {0, 10}, {{Vec3{0, 0, 0}, Vec3{2, 0, 0}}, {Vec3{1, 0, 0}, Vec3{2, 0, 0}}}, {0, 1}};
  EXPECT_EQ(packPosition({1, 0, 0}, {1, 0, 0}, {2.0 / 1020, 0.00001, 0.00001}), 0u);
  EXPECT_EQ(packPosition({2, 0, 0}, {1, 0, 0}, {2.0 / 1020, 0.00001, 0.00001}), 510u);
  EXPECT_EQ(packPosition({0, 0, 0}, {1, 0, 0}, {2.0 / 1020, 0.00001, 0.00001}), uint32_t(-510) & 0x3FF);
  EXPECT_EQ(packPosition({0, 9, -9}, {0, 0, 0}, {1, 1, 1}), 0u | (9u << 10) | ((uint32_t(-9) & 0x3FF) << 20));
  EXPECT_EQ(packPosition({600, -600, 0}, {0, 0, 0}, {1, 1, 1}), 511u | (513u << 10));
  const std::vector<uint8_t> morphed = animation("_m", "m1", donor, model, 10, {}, {morph});
  const uint32_t header = u32(morphed, 152);
  EXPECT_EQ(u32(morphed, header + 32), 0u);
  EXPECT_EQ(u32(morphed, header + 40), 0u);
  const uint32_t record = u32(morphed, header + 44);
  EXPECT_EQ(u32(morphed, record + 4), 4096u);
  const uint32_t morphAt = u32(morphed, record + 40);
  EXPECT_FLOAT_EQ(F32(morphed, morphAt + 20), 1.0f);  // centre x
  EXPECT_FLOAT_EQ(F32(morphed, morphAt + 36), 0.00001f);  // step y

  EXPECT_THROW(animation("_m", "m1", std::vector<uint8_t>(184, 0), model, 1, {}, {}), std::runtime_error);
  EXPECT_THROW(animation("_m", "m1", donor, model, 1, {}, {Morph{1, {0}, {{}}, {}}}), std::runtime_error);
}

}  // namespace
}  // namespace kvl::assets::ps1
