// The PlayStation 2 characters' conversion: textures, the pack builder, the pack file as the game reads
// it, and the driver over the kit disc's files.
#include "assets/ps2/ps2_convert.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/containers/sha256.h"
#include "content/Ps2Characters.h"
#include "tests/kit/ps2_disc.h"
#include "tests/support/cancel_points.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

TEST(Ps2Textures, ReadingAndWritingTga) {
  // Colours are given as red, green, blue, alpha. Blue's alpha of 100 matters below, where a
  // 24-bit file must lose it.
  const std::array<uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 100};
  Ps2Image image;
  std::string error;
  for (const bool topFirst : {true, false}) {
    // A TGA may store its rows from the top or from the bottom. The decoded image is top row first
    // in both cases, so red leads each time.
    ASSERT_TRUE(DecodePs2Tga(kit::Ps2Tga(1, 2, 32, topFirst, {red, blue}), image, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4),
              std::vector<uint8_t>(red.begin(), red.end()))
        << topFirst;
    EXPECT_TRUE(image.alpha);
  }
  ASSERT_TRUE(DecodePs2Tga(kit::Ps2Tga(2, 1, 24, false, {blue}), image, error));
  EXPECT_FALSE(image.alpha);
  // With no alpha in the file both pixels come out opaque, 255 and not the 100 of the given
  // colour.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
  std::vector<uint8_t> bytes = EncodePs2Tga(image);
  // The header is 18 bytes, followed by 2 pixels of 3 bytes.
  EXPECT_EQ(bytes.size(), 18u + 6);
  EXPECT_EQ(bytes[16], 24);
  EXPECT_EQ(bytes[17], 0);
  image.alpha = true;
  image.pixels[3] = 7;
  bytes = EncodePs2Tga(image);
  // From byte 12: width 2, height 1, 32 bits a pixel and a descriptor of 8, which declares eight
  // alpha bits and leaves the top-first bit clear. Pixels are stored blue, green, red, alpha, so
  // blue starts with 255.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()),
            (std::vector<uint8_t>{2, 0, 1, 0, 32, 8, 255, 0, 0, 7, 255, 0, 0, 255}));

  // A width of 4097 is refused with the message for a short file although its data is there.
  // Seventeen bytes are one less than a header, and type 10 in byte 2 is the run-length form,
  // which is not read.
  const struct {
    std::vector<uint8_t> tga;
    std::string error;
  } cases[] = {
      {kit::Ps2Tga(4096, 1, 24, false, {}), ""},
      {kit::Ps2Tga(4097, 1, 24, false, {}), "a TGA cut short"},
      {std::vector<uint8_t>(17, 0), "not a 24- or 32-bit uncompressed TGA"},
      {[] { auto t = kit::Ps2Tga(2, 2, 24, false, {}); t[2] = 10; return t; }(), "not a 24- or 32-bit uncompressed TGA"},
      {[] { auto t = kit::Ps2Tga(2, 2, 16, false, {}); return t; }(), "not a 24- or 32-bit uncompressed TGA"},
      {[] { auto t = kit::Ps2Tga(2, 2, 24, false, {}); t.pop_back(); return t; }(), "a TGA cut short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodePs2Tga(c.tga, image, error), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(Ps2Textures, RepeatingShrinkingAndTheRepeatCounts) {
  Ps2Image image;
  image.width = 64;
  image.height = 128;
  image.pixels.assign(4 * 64 * 128, 0);
  image.pixels[0] = 200;  // the top-left pixel of every repeat
  // Four repeats would make 256 x 512, which is halved to 128 x 256.
  Ps2Image tiled = TilePs2Image(image, 4, 4);
  EXPECT_EQ(tiled.width, 128);
  EXPECT_EQ(tiled.height, 256);
  // This pixel averages a 2 x 2 block with one 200 and three zeros, and the added 2 rounds: 202 /
  // 4 = 50.
  EXPECT_EQ(tiled.pixels[0], (200 + 2) / 4);
  // After halving, a repeat is 32 pixels wide, so the next one starts 4 * 32 bytes along the row.
  EXPECT_EQ(tiled.pixels[4 * 32], (200 + 2) / 4);  // the second repeat across
  image.width = 300;
  image.height = 1;
  image.pixels.assign(4 * 300, 9);
  // A picture that is not repeated keeps its size, even at 300 pixels wide.
  tiled = TilePs2Image(image, 1, 1);
  EXPECT_EQ(tiled.width, 300);
  EXPECT_EQ(tiled.height, 1);

  // The shift is the whole part of the smallest u, and the repeats cover what remains: 3 to 4
  // moves to 0 to 1 and needs one. 0.99995 counts as 1, or the third case would need two repeats.
  // A reach of 3 gives 4 repeats.
  const struct {
    float u[3];
    float shift;
    int repeats;
  } cases[] = {{{0.2f, 1.9f, 0.5f}, 0, 2}, {{3, 4, 3.5f}, 3, 1}, {{0.99995f, 1.2f, 1.5f}, 1, 1}, {{0, 3, 1}, 0, 4}};
  for (const auto& c : cases) {
    Ps2Mps model;
    Ps2Triangle triangle;
    triangle.texture = "t";
    for (int k = 0; k < 3; ++k) triangle.corners[k].u = c.u[k];
    model.triangles = {triangle};
    float uv[6];
    ps2::Shift(triangle, uv);
    EXPECT_FLOAT_EQ(uv[0], c.u[0] - c.shift) << c.u[0];
    // The texture already has counts of 1 across and 3 down. Merging may raise a count but not
    // lower it, so the 3 stays although this triangle needs less.
    Ps2Tiling tiling{{"t", {1, 3}}};
    MergePs2Tiling(model, tiling);
    EXPECT_EQ(tiling["t"], std::make_pair(c.repeats, 3)) << c.u[0];
  }
}

// A model of n vertices along x at the given coordinate, one triangle per texture name.
Ps2Mps Line(size_t n, float coordinate, const std::vector<std::string>& textures = {"a"}) {
  Ps2Mps model;
  model.meshCount = 1;
  model.meshFirst = {0};
  model.meshVertices = {static_cast<uint32_t>(n)};
  model.skin.resize(n);
  // Vertex 0 alone gets the coordinate; the others keep their default rest position. The test for
  // n keeps the empty model, which one case needs, from touching a vertex that is not there.
  if (n > 0) model.skin[0].rest[0] = coordinate;
  for (const std::string& name : textures) {
    Ps2Triangle triangle;
    triangle.texture = name;
    model.triangles.push_back(triangle);
  }
  return model;
}

// A shared clip is given no tracks of its own, so it depends on a donor for its keys and the bone
// argument is then unused. A length of n stands for n + 1 frames, since both ends are posed.
Ps2Clip Skeletal(int group, int index, uint32_t length, bool shared = false, uint32_t bone = 0) {
  Ps2Clip clip;
  clip.group = group;
  clip.index = index;
  clip.length = length;
  clip.skeletal = true;
  clip.shared = shared;
  if (!shared) clip.tracks.push_back(Ps2BoneTrack{bone, {}, {}});
  return clip;
}

TEST(Ps2PackBuilder, ScaleTexturesAndCoordinates) {
  Ps2Pack pack;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(BuildPs2Pack(Line(3, 0.5f), {}, {}, {}, pack, notes, error)) << error;
  // The scale maps the largest coordinate to 32767 but takes that coordinate as at least 1. So 0.5
  // is stored as 0.5 * 32767 = 16383.5, rounded to 16384, while 100 fills the range.
  EXPECT_FLOAT_EQ(pack.scale, 1.0f / 32767);
  EXPECT_EQ(pack.rest[0], 16384);
  ASSERT_TRUE(BuildPs2Pack(Line(3, 100), {}, {}, {}, pack, notes, error));
  EXPECT_FLOAT_EQ(pack.scale, 100.0f / 32767);
  EXPECT_EQ(pack.rest[0], 32767);
  EXPECT_EQ(pack.boundsMax[0], 100);
  EXPECT_EQ(pack.boundsMin[0], 0);

  // Texture names are gathered once, in the order of first use, and compared with their case: the
  // third triangle shares index 0 with the first, and "A" is a texture of its own.
  Ps2Mps model = Line(3, 1, {"a", "b", "a", "A"});
  model.triangles[0].corners[1].u = 2.0f;
  model.triangles[0].corners[2].u = 3.5f;
  // The picture of "a" holds two repeats across, so u is divided by 2: 2.0 becomes 1.0, and 3.5
  // would become 1.75, past the edge.
  ASSERT_TRUE(BuildPs2Pack(model, {}, {}, {{"a", {2, 1}}}, pack, notes, error));
  EXPECT_EQ(pack.textures, (std::vector<std::string>{"a", "b", "A"}));
  EXPECT_EQ(pack.triangles[2].textureIndex, 0);
  EXPECT_EQ(pack.triangles[3].textureIndex, 2);
  EXPECT_EQ(pack.triangles[0].uv[2], 1.0f);
  EXPECT_EQ(pack.triangles[0].uv[4], 1.0f);  // clamped

  ASSERT_TRUE(BuildPs2Pack(Line(65535, 1), {}, {}, {}, pack, notes, error));
  // 65535 vertices is the most a pack takes. One more, none at all, or a model without triangles
  // is refused with the one message.
  for (const Ps2Mps& bad : {Line(65536, 1), Line(0, 1), Line(3, 1, {})}) {
    EXPECT_FALSE(BuildPs2Pack(bad, {}, {}, {}, pack, notes, error));
    EXPECT_EQ(error, "the model has no vertices or triangles, or too many vertices");
  }
  EXPECT_TRUE(notes.empty());
}

TEST(Ps2PackBuilder, ClipsFramesAndDonors) {
  Ps2Mps model = Line(2, 1);
  // Vertex 0 follows bone 0 fully with no offset, so its posed place is the bone's own position
  // and can be read straight from the keys.
  model.skin[0].influences = {{0, 1, {0, 0, 0}}};
  model.bones = {"root"};
  model.parents = {-1};
  Ps2Clip vertex;
  vertex.group = 3;
  // The first track holds 3 frames of 2 vertices, the second 5 frames of 1. The clip is expected
  // to come out with 3 frames.
  vertex.vertexTracks = {{0, 2, std::vector<int16_t>(3 * 2 * 3)}, {0, 1, std::vector<int16_t>(3 * 5)}};
  Ps2Aps lenderSet{{Skeletal(0, 1, 4), Skeletal(0, 1, 4, false, 0), Skeletal(0, 2, 9)}};
  lenderSet.clips[1].tracks[0].positions = {{0, {7, 0, 0}}};  // the last matching clip lends
  Ps2Aps otherSet{{Skeletal(0, 1, 4)}};
  // This set would also lend to g0 c1, with x = -9. It stands later in the donor list, so a
  // largest coordinate of 7 below shows that the earlier donor was used.
  otherSet.clips[0].tracks[0].positions = {{0, {-9, 0, 0}}};
  Ps2Mps lenderModel = model;
  Ps2Mps threeBones = model;
  threeBones.bones = {"a", "b", "c"};
  // Donors are tried in order. "odd" comes first and has the same clips, but its bones do not fit
  // the model's, so it is passed over.
  const std::vector<Ps2Donor> donors = {{"odd", &threeBones, &lenderSet}, {"lender", &lenderModel, &lenderSet},
                                        {"other", &lenderModel, &otherSet}};
  // Neither shared nor keyed: this clip is left out of the pack without a note.
  Ps2Clip noTracks = Skeletal(5, 0, 3);
  noTracks.tracks.clear();
  // A donor's clip must match in group, index and length. g0 c2 is 8 long here and 9 in the
  // lender's set, so it finds no keys and is dropped with a note.
  Ps2Aps set{{Skeletal(0, 0, 0), Skeletal(0, 1, 4, true), Skeletal(0, 2, 8, true), noTracks, vertex,
              Skeletal(1, 0, 9999)}};
  Ps2Pack pack;
  std::vector<std::string> notes{"earlier"};
  std::string error;
  // Notes are added after those already in the list; "earlier" must survive.
  ASSERT_TRUE(BuildPs2Pack(model, set, donors, {}, pack, notes, error)) << error;
  EXPECT_EQ(notes, (std::vector<std::string>{"earlier", "g0 c1: keys from lender",
                                             "g0 c2: shared keys, no donor; left out"}));
  ASSERT_EQ(pack.clips.size(), 4u);
  const struct {
    uint8_t group, clip, flags;
    uint16_t length, frames;
  } expected[] = {{0, 0, kPs2ClipSkeletal, 0, 1}, {0, 1, kPs2ClipShared, 4, 5}, {3, 0, kPs2ClipVertex, 0, 3},
                  {1, 0, kPs2ClipSkeletal, 9999, 10000}};
  size_t values = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pack.clips[i].group, expected[i].group) << i;
    EXPECT_EQ(pack.clips[i].clip, expected[i].clip) << i;
    EXPECT_EQ(pack.clips[i].flags, expected[i].flags) << i;
    EXPECT_EQ(pack.clips[i].length, expected[i].length) << i;
    EXPECT_EQ(pack.clips[i].frameCount, expected[i].frames) << i;
    // Building leaves the offsets at 0; they are worked out when the pack is written.
    EXPECT_EQ(pack.clips[i].offset, 0u);
    values += 3u * 2 * expected[i].frames;
  }
  EXPECT_EQ(pack.frameData.size(), values);
  // The lent keys moved vertex 0 (offset 0 on bone 0) to x = 7; the scale is 7 / 32767.
  EXPECT_FLOAT_EQ(pack.scale, 7.0f / 32767);
  // The first clip has one frame of 2 vertices, 6 values, so index 6 is the x of vertex 0 in the
  // first frame of the second clip.
  EXPECT_EQ(pack.frameData[6], 32767);

  // A bone the clip leaves unkeyed follows its parent and is noted.
  Ps2Mps twoBones = model;
  twoBones.bones = {"root", "arm"};
  twoBones.parents = {-1, 0};
  // Vertex 1 hangs on the arm, and the clip has a track for bone 0 alone, so the arm has to be
  // carried along by the root.
  twoBones.skin[1].influences = {{1, 1, {0, 0, 0}}};
  ASSERT_TRUE(BuildPs2Pack(twoBones, Ps2Aps{{Skeletal(2, 3, 1)}}, {}, {}, pack, notes, error));
  EXPECT_EQ(pack.clips[0].flags, kPs2ClipRigidBones);
  EXPECT_EQ(notes.back(), "g2 c3: 1 bone(s) with no keys moved rigidly with an ancestor");

  // More clips than a pack holds are refused before any posing.
  Ps2Aps many;
  many.clips.assign(1025, Skeletal(0, 0, 9999));
  EXPECT_FALSE(BuildPs2Pack(model, many, {}, {}, pack, notes, error));
  EXPECT_EQ(error, "the character is too large for a model pack: 1025 clips, at most 1024");
  // The pack was filled by the build before; a refusal must leave it empty and not with the old
  // clips.
  EXPECT_TRUE(pack.clips.empty());
}

// A character like the benchmark's: a grid of vertices on two bones, one skeletal clip that moves the root
// and turns the arm, and a second clip of half the length that turns it back.
struct Figure {
  Ps2Mps model;
  Ps2Aps set;
};
// The vertices form a grid 256 wide with steps of 1/64, each weighted 0.75 to the root and 0.25 to
// the arm. With two bones pulling on every vertex, the posed values depend on blending as well as
// on the keys.
Figure MakeFigure(uint32_t vertices, uint16_t last) {
  Figure figure;
  Ps2Mps& model = figure.model;
  model.meshCount = 1;
  model.bones = {"root", "arm"};
  model.parents = {-1, 0};
  model.meshFirst = {0};
  model.meshVertices = {vertices};
  model.skin.resize(vertices);
  for (uint32_t v = 0; v < vertices; ++v) {
    const float x = static_cast<float>(v % 256) / 64, z = static_cast<float>(v / 256) / 64;
    model.skin[v].rest[0] = x;
    model.skin[v].rest[2] = z;
    model.skin[v].influences = {{0, 0.75f, {x, 0, z}}, {1, 0.25f, {x, 0, z - 1}}};
  }
  // The bound t + 2 < vertices admits whole triangles only; vertices left over at the end are in
  // no triangle. 65535 vertices give 21845 triangles.
  for (uint32_t t = 0; t + 2 < vertices; t += 3) {
    Ps2Triangle triangle;
    for (uint32_t k = 0; k < 3; ++k) triangle.corners[k].vertex = t + k;
    triangle.texture = "body";
    model.triangles.push_back(triangle);
  }
  // The lengths are last and last / 2, and a clip has one frame more than its length: 120 gives
  // 121 and 61 frames, 182 in all.
  for (const uint16_t length : {last, static_cast<uint16_t>(last / 2)}) {
    Ps2Clip clip = Skeletal(0, static_cast<int>(figure.set.clips.size()), length);
    clip.tracks[0].positions = {{0, {0, 0, 0}}, {length, {3, 0, 0}}};
    clip.tracks.push_back(Ps2BoneTrack{1, {}, {}});
    // The quaternions are stored x, y, z, w: the first is no turn, the second a quarter turn about
    // z. The frames between the two keys have to be interpolated.
    clip.tracks[1].rotations = {{0, {0, 0, 0, 1}}, {length, {0, 0, 0.7071f, 0.7071f}}};
    figure.set.clips.push_back(clip);
  }
  return figure;
}

std::string Digest(const std::vector<uint8_t>& bytes) { return Sha256::Of(bytes.data(), bytes.size()).Hex(); }

// The packs' bytes are pinned: the kit disc's 24 characters and a figure of many frames hash as they did
// when every frame was held in memory.
TEST(Ps2PackBuilder, PacksKeepTheirBytes) {
  Ps2Disc disc;
  disc.region = "US";
  disc.boot = kit::kPs2KitUsBoot;
  std::string error;
  ASSERT_TRUE(ReadPs2Wad(kit::Ps2Wad(kit::Ps2KitWadMembers()), "Chars/", disc.files, error)) << error;
  test::TempDir dir;
  std::vector<std::string> notes;
  ASSERT_TRUE(ConvertPs2(disc, (dir / "data").string(), notes, error)) << error;
  Sha256 all;
  std::vector<fs::path> packs;
  for (const auto& entry : fs::directory_iterator(dir / "data" / "assets" / "ps2"))
    if (entry.path().extension() == ".p2m") packs.push_back(entry.path());
  // A directory is listed in no fixed order, and the running hash below depends on the order in
  // which the packs are fed to it.
  std::sort(packs.begin(), packs.end());
  ASSERT_EQ(packs.size(), 24u);
  for (const fs::path& path : packs) {
    const std::string bytes = test::ReadFile(path);
    all.Update(bytes.data(), bytes.size());
  }
  // One hash over all packs, so a changed byte in any of them, or a renamed pack that sorts
  // elsewhere, can change it. A deliberate change to the format or the posing needs new values
  // here and below.
  EXPECT_EQ(all.Final().Hex(), "35a61275359b9d5f38003c03c8166c707ccfc27634f9f71503aa84fc503d73e7");

  const Figure figure = MakeFigure(3001, 120);
  Ps2Pack pack;
  ASSERT_TRUE(BuildPs2Pack(figure.model, figure.set, {}, {}, pack, notes, error)) << error;
  const std::string figureDigest = "9f2da177a4ca5b06fb5d7aaf7c40958874d24d5df8724f60c13d6c2491c9cc4e";
  EXPECT_EQ(Digest(WritePs2Pack(pack)), figureDigest);

  // Streamed to a file, with every posed frame kept in memory, none, or a part.
  const std::string path = (dir / "figure.p2m").string();
  // A posed frame takes 3001 * 12 = 36012 bytes. The last limit is fifty frames and 5 bytes, so it
  // does not fall on a frame's edge and part of the 182 frames must go through the temporary file.
  // The output has to be the same whichever way the frames travel.
  for (const uint64_t keep : {kPs2PackKeepBytes, uint64_t{0}, uint64_t{50 * 3001 * 12 + 5}}) {
    Ps2Pack streamed;
    ASSERT_TRUE(BuildPs2PackFile(figure.model, figure.set, {}, {}, path, streamed, notes, error, keep)) << error;
    const std::string bytes = test::ReadFile(path);
    EXPECT_EQ(Digest({bytes.begin(), bytes.end()}), figureDigest) << keep;
    // The frames went to the file, so the returned pack carries everything but them.
    EXPECT_TRUE(streamed.frameData.empty());
    EXPECT_EQ(streamed.scale, pack.scale);
    EXPECT_FALSE(fs::exists(path + ".part") || fs::exists(path + ".frames"));
  }
}

// What a pack cannot hold is refused by name before any frame is posed, and nothing is left on disc.
TEST(Ps2PackBuilder, WhatAPackCannotHoldIsRefusedByName) {
  Ps2Mps triangles = Line(3, 1);
  triangles.triangles.assign(65536, triangles.triangles[0]);
  std::vector<std::string> names;
  // The loop includes 1024, which makes 1025 names, one over the limit.
  for (int i = 0; i <= 1024; ++i) names.push_back("t" + std::to_string(i));
  Ps2Aps many;
  many.clips.assign(1025, Skeletal(0, 0, 3));
  // 10,000 and 5,000 frames of 65,535 vertices: 5,625 MiB of frames.
  const Figure long_ = MakeFigure(65535, 9999);
  const struct {
    const char* what;
    // These members are references, so the large figure is not copied. Binding a temporary such as
    // Line(2, 1) to one in a braced initialiser keeps it alive as long as the array itself.
    const Ps2Mps& model;
    const Ps2Aps& set;
    std::string error;
  } cases[] = {
      {"triangles", triangles, {}, "65536 triangles, at most 65535"},
      {"textures", Line(3, 1, names), {}, "more than 1024 textures"},
      {"clips", Line(2, 1), many, "1025 clips, at most 1024"},
      {"frames", long_.model, long_.set,
       "65535 vertices in 15000 frames come to 5625 MiB, past the 4 GiB a pack can address"},
  };
  test::TempDir dir;
  const std::string path = (dir / "big.p2m").string();
  for (const auto& c : cases) {
    Ps2Pack pack;
    std::vector<std::string> notes;
    std::string error;
    EXPECT_FALSE(BuildPs2Pack(c.model, c.set, {}, {}, pack, notes, error)) << c.what;
    EXPECT_EQ(error, "the character is too large for a model pack: " + c.error) << c.what;
    EXPECT_TRUE(pack.clips.empty() && pack.triangles.empty()) << c.what;
    // The streaming build must refuse with the same words, and before it creates its output or a
    // temporary file, which the check for an empty folder proves.
    EXPECT_FALSE(BuildPs2PackFile(c.model, c.set, {}, {}, path, pack, notes, error)) << c.what;
    EXPECT_EQ(error, "the character is too large for a model pack: " + c.error) << c.what;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.what;
  }
}

// Reads one number from the process status. The field must include its colon; atol then skips the
// blanks and stops at the unit. -1 means that the line was not found.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// A character of the pack's most vertices (a scaled case of one at the limits: 101 frames, 38 MiB stored,
// which took 114 MiB more when every frame was held in memory twice over) is streamed to its file in a
// child process while 8 MiB of posed frames are kept in memory: its peak resident memory grows by that
// and a few frames' worth, far less than the file it writes, whatever the frame count.
TEST(Ps2PackBuilder, APackOfTheMostVerticesIsBuiltInBoundedMemory) {
  test::TempDir dir;
  const std::string path = (dir / "large.p2m").string();
  // Built before the fork, so its memory is already resident when the child takes its first
  // reading and is not counted as growth.
  const Figure figure = MakeFigure(65535, 66);
  int pipe_[2];
  ASSERT_EQ(::pipe(pipe_), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
    long grown = -1;
    // Must be read after the reset above, or the peak would still include what the parent used
    // earlier.
    const long before = StatusKiB("VmHWM:");
    Ps2Pack pack;
    std::vector<std::string> notes;
    std::string error;
    // A failed build leaves grown at -1, which the parent reports as such; the limit passed here
    // is 8 MiB.
    if (BuildPs2PackFile(figure.model, figure.set, {}, {}, path, pack, notes, error, 8 << 20))
      grown = StatusKiB("VmHWM:") - before;
    // The child answers through the pipe and then leaves with _exit, so it does not run the test
    // program's exit handlers or the destructors of objects it shares with the parent.
    const ssize_t sent = ::write(pipe_[1], &grown, sizeof grown);
    ::_exit(sent == sizeof grown ? 0 : 1);
  }
  ::close(pipe_[1]);
  long grown = -1;
  // The parent has closed its own writing end, so if the child dies without an answer this read
  // returns 0 and does not wait for ever.
  const ssize_t got = ::read(pipe_[0], &grown, sizeof grown);
  ::close(pipe_[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof grown));
  ASSERT_GE(grown, 0) << "the build failed";
  // Lengths of 66 and 33 give 67 and 34 frames, at 6 bytes a vertex: 39,714,210 bytes.
  const uint64_t frameBytes = 6ull * 65535 * (67 + 34);
  // Header, one texture name, 21845 triangles of 32 bytes, two clip entries of 12, the rest
  // positions and the frames, 40,806,580 bytes in all.
  EXPECT_EQ(fs::file_size(path), 64 + 32 + 32ull * 21845 + 2 * 12 + 6ull * 65535 + frameBytes);
  // The bound of 24 MiB lies well below the 38 MiB of frames, so a build that holds them all in
  // memory fails here.
  EXPECT_LT(grown, 24 * 1024) << "KiB";
  EXPECT_FALSE(fs::exists(path + ".part"));
}

Ps2Pack SmallPack() {
  Ps2Pack pack;
  pack.vertexCount = 100;
  pack.scale = 0.25f;
  pack.boundsMin[2] = -1;
  pack.textures = {"head"};
  pack.triangles.resize(2);
  pack.triangles[1].v2 = 99;
  pack.triangles[1].uv[5] = 0.5f;
  for (uint8_t i = 0; i < 3; ++i) {
    Ps2PackClip clip;
    clip.group = i;
    // All flag bits are set, so a byte written too wide would spill into the one after it, which
    // the layout test expects to be 0.
    clip.flags = 0xFF;
    clip.length = 7;
    clip.frameCount = static_cast<uint16_t>(i + 1);
    pack.clips.push_back(clip);
  }
  pack.rest.assign(300, 5);
  // 300 values a frame, for 1 + 2 + 3 frames. The values count upwards, so a frame stored in the
  // wrong place shows.
  for (int i = 0; i < 300 * 6; ++i) pack.frameData.push_back(static_cast<int16_t>(i));
  return pack;
}

// Copies the word out, since a position in a byte buffer need not be aligned for a 32-bit read.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

TEST(Ps2PackFile, TheLayoutTheGameReads) {
  const Ps2Pack pack = SmallPack();
  const std::vector<uint8_t> bytes = WritePs2Pack(pack);
  EXPECT_EQ(bytes, WritePs2Pack(pack));
  // Writing computes the offsets for the file but leaves the pack it was given as it was.
  EXPECT_EQ(pack.clips[1].offset, 0u);
  // The rest positions start after the header, one name of 32 bytes, two triangles of 32 and three
  // clips of 12: 64 + 32 + 64 + 36 = 196. They take 600 bytes, so the frames start at 796.
  EXPECT_EQ(Word(bytes, 52), 196u);
  const size_t clips = 64 + 32 + 64;
  // In the file a clip's offset counts bytes from the start of the file. One frame is 600 bytes,
  // so the clips of 1, 2 and 3 frames start 0, 600 and 1800 bytes into the frames.
  EXPECT_EQ(Word(bytes, clips + 8), 796u);
  EXPECT_EQ(Word(bytes, clips + 12 + 8), 796u + 600);
  EXPECT_EQ(Word(bytes, clips + 24 + 8), 796u + 600 * 3);
  EXPECT_EQ(bytes.size(), 796u + 600 * 6);
  EXPECT_EQ(bytes[clips + 3], 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 64), std::vector<uint8_t>(8, 0));

  Ps2Pack read;
  std::string error;
  ASSERT_TRUE(ReadPs2Pack(bytes.data(), bytes.size(), read, error)) << error;
  EXPECT_EQ(read.vertexCount, 100u);
  EXPECT_EQ(read.scale, 0.25f);
  EXPECT_EQ(read.boundsMin[2], -1);
  EXPECT_EQ(read.textures, pack.textures);
  EXPECT_EQ(read.triangles[1].v2, 99);
  EXPECT_EQ(read.triangles[1].uv[5], 0.5f);
  // Reading turns the file's byte offset into an index: (2596 - 796) / 2 = 900.
  EXPECT_EQ(read.clips[2].offset, 900u);  // values from the start of the frames
  EXPECT_EQ(read.clips[2].frameCount, 3);
  EXPECT_EQ(read.clips[2].length, 7);
  EXPECT_EQ(read.rest, pack.rest);
  EXPECT_EQ(read.frameData, pack.frameData);

  // Without clips the file ends with the rest positions; names are cut to 31 bytes.
  Ps2Pack plain = SmallPack();
  plain.clips.clear();
  plain.textures = {std::string(31, 'a'), std::string(40, 'b')};
  const std::vector<uint8_t> short_ = WritePs2Pack(plain);
  // Header, two names, two triangles and the rest positions, with no clip table between them.
  EXPECT_EQ(short_.size(), 64u + 64 + 64 + 600);
  EXPECT_EQ(short_[64 + 30], 'a');
  // A name has 32 bytes and the last stays 0, so even a name that was cut ends with a terminator.
  EXPECT_EQ(short_[64 + 31], 0);
  EXPECT_EQ(short_[96 + 30], 'b');
  EXPECT_EQ(short_[96 + 31], 0);
  ASSERT_TRUE(ReadPs2Pack(short_.data(), short_.size(), read, error)) << error;
  EXPECT_EQ(read.textures[1], std::string(31, 'b'));
}

std::map<std::string, std::vector<uint8_t>> KitFiles(const std::vector<kit::Ps2WadMember>& members) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
  // The members go through the real archive reader, so a test sees the keys that a conversion
  // would. It is an EXPECT because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(ReadPs2Wad(kit::Ps2Wad(members), "Chars/", files, error)) << error;
  return files;
}

class Ps2Conversion : public ::testing::Test {
 protected:
  Ps2Disc Disc(const std::vector<kit::Ps2WadMember>& members = kit::Ps2KitWadMembers()) {
    Ps2Disc disc;
    disc.region = "US";
    disc.boot = kit::kPs2KitUsBoot;
    disc.files = KitFiles(members);
    return disc;
  }
  std::string Data() const { return (dir / "data").string(); }
  fs::path Content() const { return dir / "data" / "assets" / "ps2"; }
  // Lists folders and files by path relative to the set, sorted so that two listings can be
  // compared. It shows names and not contents; a test that cares about bytes has to read the file.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Content()))
      names.push_back(fs::relative(entry.path(), Content()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
};

TEST_F(Ps2Conversion, TheKitDiscBecomesPacksTexturesAndAStamp) {
  std::vector<std::string> notes{"earlier"};
  std::string error;
  ASSERT_TRUE(ConvertPs2(Disc(), Data(), notes, error)) << error;
  EXPECT_EQ(ReadPs2ConverterStamp(Data()), 1);
  EXPECT_EQ(test::ReadFile(Content() / "converter.txt"), "1\n");
  std::vector<std::string> expected = {"converter.txt", "tex", "tex/body.tga"};
  // Each character adds one pack and one texture, both in lower case; the stamp, the folder and
  // the shared body texture make up the rest.
  for (const Ps2Character& row : Ps2Characters()) {
    std::string lower = row.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    expected.push_back(lower + ".p2m");
    expected.push_back("tex/" + lower + ".tga");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(), expected);
  // The set is built in this folder beside the final one and moved over at the end, so it must be
  // gone after a success.
  EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2.converting"));
  ASSERT_EQ(notes.size(), 25u);
  EXPECT_EQ(notes[0], "earlier");
  EXPECT_EQ(notes[1], "alien: 9 vertices, 5 triangles, 2 textures, 3 clips");
  EXPECT_EQ(notes[2], "boy1a: 9 vertices, 5 triangles, 2 textures, 3 clips; g0 c1: keys from alien");

  // The shared body texture is repeated twice across: 8 x 4 becomes 16 x 4.
  Ps2Image body;
  const std::string bytes = test::ReadFile(Content() / "tex" / "body.tga");
  ASSERT_TRUE(DecodePs2Tga({bytes.begin(), bytes.end()}, body, error)) << error;
  EXPECT_EQ(body.width, 16);
  EXPECT_EQ(body.height, 4);

  const std::string pack = test::ReadFile(Content() / "dino.p2m");
  Ps2Pack read;
  ASSERT_TRUE(ReadPs2Pack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), read, error)) << error;
  EXPECT_EQ(read.textures, (std::vector<std::string>{"dino", "body"}));
  EXPECT_EQ(read.clips[2].flags, kPs2ClipVertex);
  EXPECT_EQ(read.clips[1].flags, kPs2ClipShared);
}

TEST_F(Ps2Conversion, KeysTexturesAndFailuresThatKeepThePreviousSet) {
  std::vector<std::string> notes;
  std::string error;
  // Upper-case keys, two models (the last in key order wins) and a texture missing from the disc.
  std::vector<kit::Ps2WadMember> members = kit::Ps2KitWadMembers();
  // The prefix is 11 characters long, so substr(11) keeps the file's name as it was and changes
  // the case of the folders alone.
  for (auto& m : members)
    if (m.path.rfind("Chars/Dino/", 0) == 0) m.path = "CHARS/DINO/" + m.path.substr(11);
  // zzz.mps sorts after the character's own model, and its texture is named differently, so the
  // file other.tga proves which of the two was used.
  members.push_back({"Chars/Dino/zzz.mps", kit::Ps2Mps(kit::Ps2KitCharacter("Other", 1)), false});
  std::erase_if(members, [](const kit::Ps2WadMember& m) { return m.path == "Chars/Textures/gnome.tga"; });
  ASSERT_TRUE(ConvertPs2(Disc(members), Data(), notes, error)) << error;
  EXPECT_EQ(test::ReadFile(Content() / "tex" / "gnome.tga").size(), 21u);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "texture gnome: not on the disc, plain grey"), notes.end());
  EXPECT_TRUE(fs::exists(Content() / "tex" / "other.tga"));
  const std::vector<std::string> before = Listing();

  const struct {
    const char* what;
    std::vector<kit::Ps2WadMember> members;
    std::string error;
  } failures[] = {
      {"a missing animation set",
       [] {
         auto m = kit::Ps2KitWadMembers();
         std::erase_if(m, [](const kit::Ps2WadMember& x) { return x.path == "Chars/Boy1a/Boy1a.aps"; });
         return m;
       }(),
       "Boy1a: the model or its animations are missing"},
      {"a texture name that leaves tex",
       [] {
         auto m = kit::Ps2KitWadMembers();
         for (auto& x : m) {
           if (x.path != "Chars/Guard/Guard.mps") continue;
           kit::Ps2KitModel model = kit::Ps2KitCharacter("Guard", 328);
           // As a path this would climb out of the texture folder, so the name has to be refused
           // before any file is opened under it.
           model.textures[0] = "../../evil.tga";
           x.bytes = kit::Ps2Mps(model);
         }
         return m;
       }(),
       "texture ../../evil: not a usable texture name"},
      {"a texture name longer than a pack holds",
       [] {
         auto m = kit::Ps2KitWadMembers();
         for (auto& x : m) {
           if (x.path != "Chars/Guard/Guard.mps") continue;
           kit::Ps2KitModel model = kit::Ps2KitCharacter("Guard", 328);
           // The pack stores 31 characters of a name. A longer one would be cut and no longer
           // match its texture file, so the conversion refuses it.
           model.textures[0] = std::string(32, 'g') + ".tga";
           x.bytes = kit::Ps2Mps(model);
         }
         return m;
       }(),
       "texture " + std::string(32, 'g') + ": not a usable texture name"},
      {"a texture that is no TGA",
       [] {
         auto m = kit::Ps2KitWadMembers();
         for (auto& x : m)
           if (x.path == "Chars/Textures/Body.tga") x.bytes.resize(10);
         return m;
       }(),
       "texture body: not a 24- or 32-bit uncompressed TGA"},
  };
  for (const auto& f : failures) {
    EXPECT_FALSE(ConvertPs2(Disc(f.members), Data(), notes, error)) << f.what;
    EXPECT_EQ(error, f.error) << f.what;
    // Each failure comes after a good conversion, and the earlier set, its stamp included, must
    // still be in place.
    EXPECT_EQ(Listing(), before) << f.what;
    EXPECT_EQ(ReadPs2ConverterStamp(Data()), 1) << f.what;
    EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2.converting")) << f.what;
  }

  // A staging folder that cannot be moved in leaves the set in place; a set left aside comes back.
  EXPECT_FALSE(InstallPs2Content((dir / "nowhere").string(), Content().string(), error));
  // The end of the message is the system's own wording, so the test compares the beginning.
  EXPECT_EQ(error.rfind("cannot move the converted models into " + Content().string() + ": ", 0), 0u) << error;
  EXPECT_EQ(Listing(), before);
  // Puts the disc in the state of an install that stopped halfway: the set is moved aside and
  // nothing stands in its place. The next install must cope with that, put the new folder in and
  // clear the old one away.
  fs::rename(Content(), dir / "data" / "assets" / "ps2.old");
  fs::create_directories(dir / "new");
  ASSERT_TRUE(InstallPs2Content((dir / "new").string(), (dir / "data" / "assets" / "ps2").string(), error));
  EXPECT_TRUE(fs::is_empty(Content()));
  EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2.old"));
}

// Every file under the assets folder whose name says it is unfinished, or the staging folder itself.
std::vector<std::string> Leftovers(const fs::path& assets) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    const std::string name = entry.path().filename().string();
    if (name == "ps2.converting" || name.ends_with(".part") || name.ends_with(".frames") || name.ends_with(".tmp"))
      found.push_back(entry.path().string());
  }
  return found;
}

TEST_F(Ps2Conversion, ACancelPublishesNothingAndLeavesNoTemporaryFile) {
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(ConvertPs2(Disc(), Data(), notes, error)) << error;
  std::string firstName = Ps2Characters()[0].name;
  for (char& c : firstName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string firstPack = test::ReadFile(Content() / (firstName + ".p2m"));
  // A link where the stamp's temporary file goes is replaced, never written through.
  const fs::path outside = dir / "outside.txt";
  std::ofstream(outside) << "kept";
  // The stamp is written to this name first and then renamed. If the write followed the link, it
  // would overwrite the file outside.
  fs::create_symlink(outside, Content() / "converter.txt.tmp");
  const std::vector<std::string> before = Listing();

  // Set before the start: nothing is made at all.
  std::atomic<bool> cancel{true};
  // The disc differs from the one already converted, so work done despite the cancel could show in
  // the listing.
  EXPECT_FALSE(ConvertPs2(Disc(kit::Ps2KitWadMembersWithLargeFirst()), Data(), notes, error, &cancel));
  EXPECT_EQ(error, kPs2Cancelled);
  EXPECT_EQ(Listing(), before);

  // Set at a cancel point while the large character's frames are posed, its pack's temporary file in
  // place: the conversion stops right there.
  cancel = false;
  const Ps2Disc large = Disc(kit::Ps2KitWadMembersWithLargeFirst());
  const fs::path staging = dir / "data" / "assets" / "ps2.converting";
  bool seen = false;
  int pointsAfterCancel = 0;
  bool converted = true;
  std::string midwayError;
  {
    // The callback runs at the cancel points reached while hold is alive, which is why the
    // conversion sits in the same block. It waits until a .part file exists, then sets the flag; a
    // later call means that the conversion reached another cancel point after it should have
    // stopped.
    test::AtCancelPoints hold([&] {
      if (cancel) {
        ++pointsAfterCancel;
        return;
      }
      // The staging folder may not exist yet at the first points. With an error code the loop is
      // skipped then, where the plain iterator would throw.
      std::error_code ec;
      for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        seen = seen || it->path().extension() == ".part";
      cancel = seen;
    });
    std::vector<std::string> midwayNotes;
    converted = ConvertPs2(large, Data(), midwayNotes, midwayError, &cancel);
  }
  EXPECT_TRUE(seen) << "the conversion ended before a pack was begun";
  EXPECT_EQ(pointsAfterCancel, 0) << "the conversion went on past its cancel";
  EXPECT_FALSE(converted);
  EXPECT_EQ(midwayError, kPs2Cancelled);
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(test::ReadFile(Content() / (firstName + ".p2m")), firstPack);
  EXPECT_EQ(ReadPs2ConverterStamp(Data()), 1);
  // The link that the test itself placed is the one match allowed; a staging folder or a temporary
  // file of the conversion would add to the list.
  EXPECT_EQ(Leftovers(dir / "data" / "assets"), (std::vector<std::string>{(Content() / "converter.txt.tmp").string()}));

  // Without a cancel the same disc converts, and the stamp goes in beside the link, not through it.
  cancel = false;
  ASSERT_TRUE(ConvertPs2(Disc(), Data(), notes, error, &cancel)) << error;
  EXPECT_EQ(test::ReadFile(outside), "kept");
  EXPECT_EQ(test::ReadFile(Content() / "converter.txt"), "1\n");
  // The new set replaced the whole folder, so the link is gone with the old one.
  EXPECT_TRUE(Leftovers(dir / "data" / "assets").empty());
}

TEST_F(Ps2Conversion, TheStampReadsOnlyAPlainNumber) {
  // Leading blanks are skipped and reading stops at the first character that is no digit, so " 7x"
  // is 7. No number, a negative one and one too large for 32 bits give 0, the same as a missing
  // stamp.
  const struct {
    const char* text;
    int32_t value;
  } stamps[] = {{" 7x", 7}, {"abc", 0}, {"-3\n", 0}, {"99999999999", 0}, {"1\n", 1}};
  fs::create_directories(Content());
  EXPECT_EQ(ReadPs2ConverterStamp(Data()), 0);
  for (const auto& s : stamps) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before it is read back.
    std::ofstream(Content() / "converter.txt") << s.text;
    EXPECT_EQ(ReadPs2ConverterStamp(Data()), s.value) << s.text;
  }
}

}  // namespace
}  // namespace kvl::assets
