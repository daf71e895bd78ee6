/*
 * Checks how texture-coordinate animations are stored in files that share the MD2 header.
 * WriteUvAnim starts from the header of a mesh file, clears its geometry offsets and adds node
 * animations and an animation header, which takes the last 72 bytes. ReadUvAnim follows the offset
 * at 152 to that header, goes on to the 64-byte records and from a record to its block of tracks
 * and keys. Content it does not keep is reported through the more flag. Tests walk the same
 * offsets in a good file to find the places they damage.
 */
#include "assets/formats/bkw_uv_anim.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/kit/models.h"

namespace kvl::assets::bkw_island {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the low byte first and checks no bounds, so at + 1 must be inside the buffer.
uint32_t UvU16(const Bytes& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t UvU32(const Bytes& b, size_t at) { return UvU16(b, at) | (UvU16(b, at + 2) << 16); }
// Needs four existing bytes, since it overwrites in place and does not grow the buffer.
void UvSet32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The node waves hangs below a mini node yet is the second geometry node, so its index in the file
// is 1, not 2.
kit::Mesh Sea() {
  kit::Mesh mesh("sea");
  const uint16_t water = mesh.Texture({"sea0.tga", "sea1.tga"});
  mesh.Node("ground").Quad("ground", {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, water);
  mesh.Mini("anchor", "ground");
  mesh.Node("waves", "anchor").Quad("waves", {0, 1, 0}, {0, 1, 4}, {4, 1, 4}, {4, 1, 0}, water);
  return mesh;
}

UvAnim TwoNodes() {
  UvAnim anim;
  anim.animHeaderWords = {16, 7, 9};
  UvNodeAnim first;
  // Byte 6 must be set for the reader to take the record as a texture animation. Byte 20 is the
  // start of the animated node's index.
  first.record[6] = 1;
  first.record[20] = 2;
  first.record[60] = 0x5a;  // passes through
  // A key holds time, u and v. The tracks have two keys, none and one, so track starts and counts
  // cannot be mixed up unnoticed.
  first.tracks = {{{0, 0.5f, 1}, {30, 1.5f, 1}}, {}, {{10, 2, 3}}};
  UvNodeAnim second;
  second.record[6] = 1;
  second.tracks = {{{0, 0, 0}, {5, 0, 0.25f}, {9, 0, 0.5f}}};
  anim.nodeAnims = {first, second};
  return anim;
}

TEST(UvAnim, WrittenThenReadGivesTheSameAnimation) {
  const Bytes mesh = Sea().Bytes();
  const UvAnim anim = TwoNodes();
  const Bytes file = WriteUvAnim(mesh, "a name longer than nineteen", anim);
  EXPECT_EQ(UvU32(file, 0), kMd2Magic);
  EXPECT_EQ(UvU32(file, 4), kMd2Version);
  EXPECT_EQ(UvU32(file, 8), 203u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[24])), "a name longer than ");
  // Here 44 holds the full length, whereas the mesh writer stores 4 less.
  EXPECT_EQ(UvU32(file, 44), file.size());
  // Bit 0 marks a file with geometry and has to be cleared, while bit 5 must be set.
  EXPECT_EQ(file[48] & 0x21, 0x20);
  // These offsets lead to mesh tables that are not part of the animation file, so they must not be
  // carried over from the mesh.
  for (size_t at : {80, 112, 120, 124}) EXPECT_EQ(UvU32(file, at), 0u) << at;
  EXPECT_EQ(UvU16(file, 66), UvU16(mesh, 66));  // the rest of the mesh's header stays
  const size_t header = UvU32(file, 152);
  EXPECT_EQ(header + 72, file.size());

  UvAnim read;
  std::string error = "untouched";
  ASSERT_TRUE(ReadUvAnim(file, read, error)) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(read.more);
  EXPECT_EQ(read.animHeaderWords, anim.animHeaderWords);
  ASSERT_EQ(read.nodeAnims.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const UvNodeAnim& got = read.nodeAnims[i];
    const UvNodeAnim& want = anim.nodeAnims[i];
    ASSERT_EQ(got.tracks.size(), want.tracks.size());
    for (size_t t = 0; t < got.tracks.size(); ++t) {
      ASSERT_EQ(got.tracks[t].size(), want.tracks[t].size());
      for (size_t k = 0; k < got.tracks[t].size(); ++k) {
        EXPECT_EQ(got.tracks[t][k].time, want.tracks[t][k].time);
        EXPECT_EQ(got.tracks[t][k].u, want.tracks[t][k].u);
        EXPECT_EQ(got.tracks[t][k].v, want.tracks[t][k].v);
      }
    }
    // The writer fills the first word of a record with its position in the list.
    EXPECT_EQ(UvU32(Bytes(got.record.begin(), got.record.end()), 0), i);  // the record's position
  }
  EXPECT_EQ(read.nodeAnims[0].record[20], 2);
  EXPECT_EQ(read.nodeAnims[0].record[60], 0x5a);
  EXPECT_EQ(WriteUvAnim(mesh, "a name longer than nineteen", read), file);
}

TEST(UvAnim, NoNodeAnimationsIsAHeaderAndAnAnimationHeader) {
  // A mesh shorter than the 184-byte header is accepted and extended, so the result is that header
  // plus the 72 bytes of the animation header.
  const Bytes file = WriteUvAnim(Bytes(100, 0xee), "x", UvAnim());
  ASSERT_EQ(file.size(), 184u + 72u);
  EXPECT_EQ(UvU32(file, 152), 184u);
  EXPECT_EQ(UvU32(file, 184 + 44), 0u);
  EXPECT_EQ(UvU32(file, 184), 16u);
  EXPECT_EQ(file[150], 0);  // the short mesh is padded with zeros
  Bytes withOthers = file;
  // A non-zero byte 26 of the animation header stands for content the reader does not keep, so
  // more is set even though the node list is empty.
  withOthers[file.size() - 72 + 26] = 1;
  withOthers[4] = 221;
  for (int i = 0; i < 4; ++i) withOthers[i] = static_cast<uint8_t>(kMd2Magic >> (8 * i));
  withOthers[5] = withOthers[6] = withOthers[7] = 0;
  UvAnim read;
  std::string error;
  ASSERT_TRUE(ReadUvAnim(withOthers, read, error)) << error;
  EXPECT_TRUE(read.nodeAnims.empty());
  EXPECT_TRUE(read.more);
}

TEST(UvAnim, LeavesOutWhatItCannotRewrite) {
  const Bytes mesh = Sea().Bytes();
  UvAnim anim = TwoNodes();
  Bytes file = WriteUvAnim(mesh, "n", anim);
  const size_t records = UvU32(file, UvU32(file, 152) + 44);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    size_t kept;
    bool more;
  };
  // A record is dropped when its flag or its block offset at +44 is 0, which leaves 1 of 2.
  // Offsets at +40, +48 or +52 do not cost the record its place, but they set more because what
  // they lead to is not kept.
  const std::vector<Case> cases = {
      {"as written", [](Bytes&) {}, 2, false},
      {"no texture bit", [&](Bytes& f) { f[records + 6] = 0; }, 1, true},
      {"no texture block", [&](Bytes& f) { UvSet32(f, records + 64 + 44, 0); }, 1, true},
      {"a morph track", [&](Bytes& f) { UvSet32(f, records + 40, 8); }, 2, true},
      {"words at +48",
       [&](Bytes& f) {
         UvSet32(f, records + 48, 8);
         f[records + 22] = 3;  // their count
       },
       2, true},
      {"words at +52", [&](Bytes& f) { UvSet32(f, records + 64 + 52, 8); }, 2, true},
  };
  for (const Case& c : cases) {
    Bytes changed = file;
    c.change(changed);
    UvAnim read;
    std::string error;
    ASSERT_TRUE(ReadUvAnim(changed, read, error)) << c.what << ": " << error;
    EXPECT_EQ(read.nodeAnims.size(), c.kept) << c.what;
    EXPECT_EQ(read.more, c.more) << c.what;
    // Offsets into the file read are never written into the new one.
    const Bytes again = WriteUvAnim(mesh, "n", read);
    const size_t at = UvU32(again, UvU32(again, 152) + 44);
    for (size_t i = 0; i < read.nodeAnims.size(); ++i) {
      for (size_t off = 24; off < 56; off += 4) {
        if (off != 44) {
          EXPECT_EQ(UvU32(again, at + 64 * i + off), 0u) << c.what << " +" << off;
        }
      }
      EXPECT_EQ(UvU16(again, at + 64 * i + 22), 0u) << c.what;
    }
  }
}

TEST(UvAnim, RefusesWithItsMessage) {
  const Bytes file = WriteUvAnim(Sea().Bytes(), "n", TwoNodes());
  const size_t header = UvU32(file, 152);
  const size_t records = UvU32(file, header + 44);
  const size_t block = UvU32(file, records + 44);
  const std::string notMesh = "not a version 0xdd mesh file";
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string message;
  };
  // Sizes are missed narrowly: the animation header needs 72 bytes and gets 71, two records need
  // 128 and get 64, and a block gets 19. The first node has 2 + 0 + 1 = 3 keys, so a key count of
  // 2 leaves its third track out of range. Version 220 is refused here although the mesh reader
  // takes it.
  const std::vector<Case> cases = {
      {"183 bytes", [](Bytes& f) { f.resize(183); }, notMesh},
      {"magic", [](Bytes& f) { f[3] ^= 1; }, notMesh},
      {"version 220", [](Bytes& f) { UvSet32(f, 4, 220); }, notMesh},
      {"no animation header", [](Bytes& f) { UvSet32(f, 152, 0); }, "no animation header"},
      {"animation header cut", [&](Bytes& f) { UvSet32(f, 152, static_cast<uint32_t>(f.size() - 71)); },
       "no animation header"},
      {"records past the end", [&](Bytes& f) { UvSet32(f, header + 44, static_cast<uint32_t>(f.size() - 64)); },
       "node animations out of the file"},
      {"block past the end", [&](Bytes& f) { UvSet32(f, records + 44, static_cast<uint32_t>(f.size() - 19)); },
       "texture animation out of the file"},
      {"track table past the end", [&](Bytes& f) { UvSet32(f, block, 0x40000000); },
       "texture animation tracks out of the file"},
      {"key values past the end", [&](Bytes& f) { UvSet32(f, block + 16, static_cast<uint32_t>(f.size() - 8)); },
       "texture animation tracks out of the file"},
      {"track past its keys", [&](Bytes& f) { UvSet32(f, block + 8, 2); }, "a texture track past its keys"},
  };
  for (const Case& c : cases) {
    Bytes changed = file;
    c.change(changed);
    UvAnim read;
    std::string error;
    EXPECT_FALSE(ReadUvAnim(changed, read, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  // The result is not compared, since the point is that reading a file cut at any length returns
  // normally.
  for (size_t length = 0; length < file.size(); ++length) {
    UvAnim read;
    std::string error;
    ReadUvAnim(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)), read, error);
  }
}

TEST(UvAnim, FileNodeIndexCountsGeometryNodesFirst) {
  Md2Model model;
  model.nodes.resize(4);
  // Files store geometry nodes before mini nodes, so nodes 0 and 2 become 0 and 1, and the mini
  // nodes 1 and 3 become 2 and 3. An index past the list gives all ones.
  model.nodes[1].mini = true;
  model.nodes[3].mini = true;
  const uint32_t want[] = {0, 2, 1, 3};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(FileNodeIndex(model, i), want[i]) << i;
  EXPECT_EQ(FileNodeIndex(model, 4), 0xFFFFFFFFu);
}

TEST(UvAnim, KitSlideMovesEveryUvVertexOfItsNode) {
  const kit::Mesh mesh = Sea();
  // The keys passed in are offsets, but tracks hold full coordinates: 0.5 at time 50 is stored as
  // the UV-vertex's own u plus 0.5, with v unchanged.
  const Bytes file = kit::SlideAnimation(mesh, {"waves"}, {{0, 0, 0}, {50, 0.5f, 0}});
  UvAnim read;
  std::string error;
  ASSERT_TRUE(ReadUvAnim(file, read, error)) << error;
  ASSERT_EQ(read.nodeAnims.size(), 1u);
  EXPECT_EQ(read.nodeAnims[0].record[20], 1);  // "waves" is the second geometry node
  const Md2Model model = mesh.Model();
  const Md2Node& waves = model.nodes[1];
  // A node animation needs one track for each UV-vertex of its node; track 2 is picked as a
  // sample.
  ASSERT_EQ(read.nodeAnims[0].tracks.size(), waves.us.size());
  const auto& track = read.nodeAnims[0].tracks[2];
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track[1].time, 50);
  EXPECT_EQ(track[1].u, waves.us[2] + 0.5f);
  EXPECT_EQ(track[1].v, waves.vs[2]);
}

}  // namespace
}  // namespace kvl::assets::bkw_island
