/*
 * Checks the MD2 mesh reader and writer against each other and against raw byte offsets. Input is
 * either a kit mesh turned into bytes or a hand-built model; tests patch fields through Set16 and
 * Set32 and read them back through U16, U32 and F32, so the expected layout is spelled out
 * separately from the code under test. Header words hold file offsets of tables, and geometry
 * records are reached from the offset at 112. ReadMd2 returns false and sets an error text when it
 * refuses, while WriteMd2 returns an empty vector. The round-trip tests join the two by demanding
 * identical bytes.
 */
#include "assets/formats/bkw_md2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/md2_indices.h"
#include "tests/kit/game_data.h"
#include "tests/kit/models.h"

namespace kvl::assets::bkw_island {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins two bytes with the low one first, so 0x34 0x12 gives 0x1234. The index is not checked: at
// + 1 must lie inside the buffer.
uint32_t U16(const Bytes& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }
// Copies the bit pattern with memcpy, because reading the integer through a float pointer would
// break the aliasing rules.
float F32(const Bytes& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
// Writes in place without growing the buffer and drops bits above 15, so 65536 would be stored as
// 0.
void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores the low half first, the order U32 reads: 0x12345678 becomes 78 56 34 12.
void Set32(Bytes& b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xffff);
  Set16(b, at + 2, v >> 16);
}

// Root "root" with a quad, geometry children "a" and "b", a mini node "m" and a small land grid.
kit::Mesh BaseMesh() {
  // Texture indices follow registration: grass is 0 and the three-frame water is 1. Tests count on
  // the node order root, a, b, terrain, m, in which the mini node comes after the geometry nodes
  // although it is added before the land.
  kit::Mesh mesh("base");
  const uint16_t grass = mesh.Texture({"grass.tga"});
  const uint16_t water = mesh.Texture({"wave0.tga", "wave1.tga", "wave2.tga"});
  mesh.Node("root").Quad("root", {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, grass);
  mesh.Node("a", "root", {2, 0, 0}).Box("a", {0, 0, 0}, {1, 1, 1}, 1, water);
  mesh.Node("b", "root", {0, 0, 2}).Quad("b", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, water);
  mesh.Mini("m", "a", {0, 1, 0});
  // Two quads across and one down need 3 * 2 = 6 corner heights and 2 quad textures. The heights
  // all differ, so a test can tell which element it has read.
  kit::Terrain land;
  land.across = 2;
  land.down = 1;
  land.heights = {0, 1, 2, 3, 4, 5};
  land.quadTextures = {grass, water};
  mesh.Land(land);
  return mesh;
}

// The record offset of the k-th geometry node of a written file.
size_t Record(const Bytes& b, size_t k) { return U32(b, 112) + 160 * k; }

// Every case gets a fresh copy of one readable file, damages it and expects an exact message,
// which also pins which check reports first. The offsets root, a, b and info come from the intact
// file, because a patched header might no longer lead to them.
TEST(ReadMd2, RefusesWithItsMessage) {
  const Bytes base = BaseMesh().Bytes();
  const size_t root = Record(base, 0), a = Record(base, 1), b = Record(base, 2);
  const size_t info = U32(base, 84);
  const std::string tables = "mesh tables run past the end of the file";
  const std::string names = "mesh texture names run past the end of the file";
  const std::string nodeTables = "mesh node tables run past the end of the file";
  const std::string outOfRange = "mesh node with an index out of range";
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string message;
  };
  // Several amounts sit just past what fits. An offset of size - 47 leaves one byte less than a
  // group of four vertices takes. Box a has 8 positions, 36 UV-vertices and 12 faces, so 8, 36 and
  // 13 are the first values out of range. Texture references are file offsets: two 8-byte entries
  // start at 184, so 188 falls inside one and 200 is past both. A UV-vertex run at 0xfffffffe
  // would seem to end at a small offset if its end were computed in 32 bits.
  const std::vector<Case> cases = {
      {"183 bytes", [](Bytes& f) { f.resize(183); }, "not an V3E2 mesh"},
      {"magic", [](Bytes& f) { f[0] ^= 1; }, "not an V3E2 mesh"},
      {"version 222", [](Bytes& f) { Set32(f, 4, 222); }, "mesh version newer than the engine's"},
      {"flags bit 0", [](Bytes& f) { Set32(f, 48, 0x20); }, "mesh without geometry"},
      {"184 bytes without nodes",
       [](Bytes& f) {
         // Zeros with a valid magic, version and flag bit 0 get past the header checks, so the
         // refusal has to come from the node tables.
         f.assign(184, 0);
         Set32(f, 0, kMd2Magic);
         Set32(f, 4, 221);
         Set32(f, 48, 1);
       },
       tables},
      {"node count 0", [](Bytes& f) { Set16(f, 68, 0); }, tables},
      {"more geometry nodes than nodes", [](Bytes& f) { Set16(f, 66, 2); }, tables},
      {"node table past the end", [](Bytes& f) { Set32(f, 112, static_cast<uint32_t>(f.size() - 100)); }, tables},
      {"frame count 0", [&](Bytes& f) { Set16(f, info + 10, 0); }, names},
      {"frame count 65", [&](Bytes& f) { Set16(f, info + 10, 65); }, names},
      {"frame names past the end", [&](Bytes& f) { Set32(f, info + 12, static_cast<uint32_t>(f.size() - 19)); }, names},
      {"root offset of no record", [](Bytes& f) { Set32(f, 120, 4); }, "mesh root node is not in its node tables"},
      {"root with a parent", [&](Bytes& f) { Set32(f, root + 4, static_cast<uint32_t>(a)); },
       "mesh root node has a parent"},
      {"second root", [&](Bytes& f) { Set32(f, a + 4, 0); }, "mesh with more than one root node"},
      {"unknown parent", [&](Bytes& f) { Set32(f, a + 4, 12345); }, "mesh node with an unknown parent"},
      {"vertices past the end", [&](Bytes& f) { Set32(f, a + 96, static_cast<uint32_t>(f.size() - 47)); }, nodeTables},
      {"UV-vertex index run past the end", [&](Bytes& f) { Set32(f, a + 148, 0xfffffffe); }, nodeTables},
      {"faces past the end", [&](Bytes& f) { Set32(f, a + 112, static_cast<uint32_t>(f.size() - 4)); }, nodeTables},
      {"normals past the end", [&](Bytes& f) { Set32(f, a + 100, static_cast<uint32_t>(f.size() - 12)); },
       "mesh node normals run past the end of the file"},
      {"texture reference between entries", [&](Bytes& f) { Set32(f, U32(f, root + 108), 184 + 4); },
       "mesh face set with an unknown texture"},
      {"texture reference past the table", [&](Bytes& f) { Set32(f, U32(f, root + 108), 184 + 16); },
       "mesh face set with an unknown texture"},
      {"parent loop",
       [&](Bytes& f) {
         // Both offsets name real records, so looking up the parents succeeds; the fault shows
         // only when the chain is followed and does not reach the root.
         Set32(f, a + 4, static_cast<uint32_t>(b));
         Set32(f, b + 4, static_cast<uint32_t>(a));
       },
       "mesh nodes whose parents form a loop"},
      {"node its own parent", [&](Bytes& f) { Set32(f, b + 4, static_cast<uint32_t>(b)); },
       "mesh nodes whose parents form a loop"},
      {"face UV-vertex past the list", [&](Bytes& f) { Set16(f, U32(f, a + 112) + 2, 36); }, outOfRange},
      {"UV-vertex position past the list", [&](Bytes& f) { Set16(f, U32(f, a + 148) + 2, 8); }, outOfRange},
      {"face-set faces past the list", [&](Bytes& f) { Set16(f, U32(f, a + 108) + 6, 13); }, outOfRange},
      {"face-set UV-vertices past the list", [&](Bytes& f) { Set16(f, U32(f, a + 108) + 10, 36); }, outOfRange},
      {"height field past the end", [](Bytes& f) { Set32(f, 108, static_cast<uint32_t>(f.size() - 47)); },
       "mesh height field runs past the end of the file"},
      {"height array past the end", [](Bytes& f) { Set16(f, U32(f, 108) + 4, 0xffff); },
       "mesh height field runs past the end of the file"},
  };
  for (const Case& c : cases) {
    Bytes file = base;
    c.change(file);
    Md2Model model;
    // Text left from earlier must be replaced, not kept or added to, when reading fails.
    std::string error = "earlier text";
    EXPECT_FALSE(ReadMd2(file, model, error, true)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
}

// Checks what the parts of a file become in the model, then reads the same bytes with the last
// argument false, which leaves out the height field and the carried words.
TEST(ReadMd2, ReadsTheKitModelAndItsExtras) {
  Bytes file = BaseMesh().Bytes();
  Set32(file, 4, 220);  // older versions are taken
  Set32(file, 12, 0xabcd);
  Set16(file, 70, 9);
  Md2Model model;
  // A successful read must leave the caller's error text alone.
  std::string error = "untouched";
  ASSERT_TRUE(ReadMd2(file, model, error, true)) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(model.name, "base");
  ASSERT_EQ(model.nodes.size(), 5u);
  // Parents are indices into model.nodes, with -1 for the root. The mini node comes last and
  // refers to a, which is index 1.
  const char* names[] = {"root", "a", "b", "terrain", "m"};
  const int32_t parents[] = {-1, 0, 0, 0, 1};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(model.nodes[i].name, names[i]);
    EXPECT_EQ(model.nodes[i].parent, parents[i]);
  }
  EXPECT_TRUE(model.nodes[4].mini);
  // Element 12 is the x translation, so the 2 given to a shows that the placement arrives in the
  // matrix.
  EXPECT_EQ(model.nodes[1].matrix[12], 2.0f);
  ASSERT_EQ(model.textures.size(), 2u);
  EXPECT_EQ(model.textures[1].frames, (std::vector<std::string>{"wave0.tga", "wave1.tga", "wave2.tga"}));
  EXPECT_EQ(model.nodes[1].faceSets.at(0).texture, 1);
  EXPECT_EQ(model.headerWords[0], 0xabcdu);
  EXPECT_EQ(model.word70, 9);
  // The field is kept as raw bytes: 48 of header, 6 heights of 4 bytes and 2 quads of 4 bytes. The
  // last height is at 48 + 20, and the second quad's texture at 48 + 24 + 4 + 2.
  ASSERT_EQ(model.heightField.size(), 48u + 4 * 6 + 4 * 2);
  EXPECT_EQ(F32(model.heightField, 48 + 4 * 5), 5.0f);
  EXPECT_EQ(U16(model.heightField, 48 + 24 + 6), 1u);  // the second quad's texture

  // The same model object is passed again, so values from the first read must be cleared rather
  // than left behind.
  ASSERT_TRUE(ReadMd2(file, model, error, false));
  EXPECT_TRUE(model.heightField.empty());
  EXPECT_EQ(model.word70, -1);
  EXPECT_EQ(model.headerWords[0], 0u);
}

// Three patched offsets make a the root and hang the old root below it. The reader puts the record
// named at 120 first, so the file order root, a, b becomes a, root, b. Parent indices must follow
// the new numbering: b's record still points at the old root, which is now index 1.
TEST(ReadMd2, NumbersNodesFromTheRootRecord) {
  Bytes file = BaseMesh().Bytes();
  const size_t root = Record(file, 0), a = Record(file, 1);
  Set32(file, 120, static_cast<uint32_t>(a));
  Set32(file, a + 4, 0);
  Set32(file, root + 4, static_cast<uint32_t>(a));
  Md2Model model;
  std::string error;
  ASSERT_TRUE(ReadMd2(file, model, error, false)) << error;
  EXPECT_EQ(model.nodes[0].name, "a");
  EXPECT_EQ(model.nodes[1].name, "root");
  EXPECT_EQ(model.nodes[1].parent, 0);
  EXPECT_EQ(model.nodes[2].name, "b");
  EXPECT_EQ(model.nodes[2].parent, 1);
  EXPECT_EQ(model.nodes[4].parent, 0);  // the mini node under "a"
}

// 10 UV-vertices and 4 faces need 14 normals, but a face naming normal 500 needs 501.
TEST(ReadMd2, ReadsAsManyNormalsAsTheFacesName) {
  Md2Model model;
  Md2Node node;
  node.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int k = 0; k < 10; ++k) {
    node.us.push_back(0);
    node.vs.push_back(0);
    node.uvVertex.push_back(static_cast<uint16_t>(k % 3));
  }
  // Normals 0 to 9 belong to the UV-vertices, so the four face normals take 10 to 13.
  for (int f = 0; f < 4; ++f) node.faces.push_back({static_cast<uint16_t>(10 + f), {0, 1, 2}});
  node.normals.assign(14, {0, 1, 0});
  model.nodes.push_back(node);
  Bytes file = WriteMd2(model);
  ASSERT_FALSE(file.empty());
  const size_t record = Record(file, 0);
  // The normal index is the first half-word of a face. It is patched in the bytes because the
  // model itself holds just 14 normals.
  Set16(file, U32(file, record + 112), 500);
  // Index 500 needs 501 normals of 12 bytes, counted from the node's normal offset. The assertion
  // that follows makes sure the written file ends before that point; otherwise the first refusal
  // could not be expected.
  const size_t needed = U32(file, record + 100) + 12 * 501;
  ASSERT_LT(file.size(), needed);
  std::string error;
  EXPECT_FALSE(ReadMd2(file, model, error, false));
  EXPECT_EQ(error, "mesh node normals run past the end of the file");
  // Growing the file fills it with zeros, which read as normals like any other. One byte short is
  // still refused, and the exact size is accepted.
  file.resize(needed - 1);
  EXPECT_FALSE(ReadMd2(file, model, error, false));
  file.resize(needed);
  ASSERT_TRUE(ReadMd2(file, model, error, false)) << error;
  EXPECT_EQ(model.nodes[0].normals.size(), 501u);
}

// Follows the offsets of a one-node file from the header down to the record and its name. A single
// triangle makes the padding visible, since runs of three values are filled up to four.
TEST(WriteMd2, LaysOutOneTriangle) {
  Md2Model model;
  model.name = "a model name of 25 chars";
  Md2Node node;
  node.name = "tri";
  node.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  node.us = {0.25f, 0.5f, 0.75f};
  node.vs = {0.1f, 0.2f, 0.3f};
  node.uvVertex = {0, 1, 2};
  // Three UV-vertices and one face make 4 normals, and the face uses the last of them, index 3.
  node.normals.assign(4, {0, 0, 1});
  node.faces = {{3, {0, 1, 2}}};
  node.faceSets = {{-1, 0, 1, 0, 2, 0}};
  model.nodes.push_back(node);
  const Bytes file = WriteMd2(model);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.size() % 4, 0u);
  // The word at 44 is the file length less 4, while the one at 124 is the full length.
  EXPECT_EQ(U32(file, 44), file.size() - 4);
  EXPECT_EQ(U32(file, 124), file.size());
  // The name field keeps 19 characters and a closing zero, so the longer name is cut after the
  // space that follows 25.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[24])), "a model name of 25 ");
  EXPECT_EQ(U32(file, 8), 203u);
  EXPECT_EQ(U32(file, 80), 184u);
  EXPECT_EQ(U32(file, 84), 184u);  // no textures
  const size_t vertices = U32(file, 88);
  EXPECT_EQ(vertices, 184u);
  EXPECT_EQ(F32(file, vertices + 12), 7.0f);  // x of slot 4 repeats the last vertex
  // A group stores four x, then four y, then four z, so y starts 16 bytes and z 32 bytes into it.
  EXPECT_EQ(F32(file, vertices + 16 + 12), 8.0f);
  EXPECT_EQ(F32(file, vertices + 32 + 12), 9.0f);
  EXPECT_EQ(U16(file, 56), 1u);
  EXPECT_EQ(U16(file, 58), 1u);
  EXPECT_EQ(U16(file, 74), 4u);
  const size_t record = U32(file, 112);
  EXPECT_EQ(U32(file, 120), record);
  const size_t uvIndex = U32(file, record + 148);
  EXPECT_EQ(U16(file, uvIndex + 4), 2u);
  EXPECT_EQ(U16(file, uvIndex + 6), 0u);  // the run padded to 4 bytes
  EXPECT_EQ(uvIndex + 8, U32(file, 96));  // the UV block follows
  // Four u and four v values make 32 bytes. The fourth u slot, at +12, repeats the last of the
  // three.
  EXPECT_EQ(U32(file, 96) + 32, record);
  EXPECT_EQ(F32(file, U32(file, 96) + 12), 0.75f);
  EXPECT_EQ(U32(file, U32(file, 100)), 0u);  // untextured face set
  const size_t name = U32(file, record + 84);
  // With one record of 160 bytes and no mini records, the names begin directly after it.
  EXPECT_EQ(name, record + 160);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[name])), "tri");
  // When the model does not set this word, the writer stores the number of geometry nodes.
  EXPECT_EQ(U16(file, 70), 1u);
}

// A record holds its first child at +12 and its next sibling at +8, both as file offsets with 0
// for none. Children are chained in index order: the root's are 2, 5 and 9, so 0 points down to 2,
// 2 across to 5, 5 to 9, and 9 ends the chain.
TEST(WriteMd2, LinksChildrenAsOneSiblingChain) {
  Md2Model model;
  model.nodes.resize(10);
  // The loop makes node 1 its own parent for a moment; the next line must put it below node 2.
  // That also gives a parent with a higher index than its child, which the linking has to handle.
  for (size_t i = 1; i < 10; ++i) model.nodes[i].parent = (i == 2 || i == 5 || i == 9) ? 0 : 1;
  model.nodes[1].parent = 2;
  const Bytes file = WriteMd2(model);
  auto rec = [&](size_t i) { return Record(file, i); };
  EXPECT_EQ(U32(file, rec(0) + 12), rec(2));
  EXPECT_EQ(U32(file, rec(2) + 12), rec(1));
  EXPECT_EQ(U32(file, rec(1) + 8), 0u);
  EXPECT_EQ(U32(file, rec(2) + 8), rec(5));
  EXPECT_EQ(U32(file, rec(5) + 8), rec(9));
  EXPECT_EQ(U32(file, rec(9) + 8), 0u);
  EXPECT_EQ(U32(file, rec(0) + 8), 0u);
  EXPECT_EQ(U32(file, rec(1) + 12), rec(3));
  EXPECT_EQ(U32(file, rec(8) + 8), 0u);
  EXPECT_EQ(U16(file, rec(9) + 80), 9u);
}

TEST(WriteMd2, CarriesWord70AndDropsAShortHeightField) {
  struct Case {
    int32_t word70;
    size_t heightField;
    uint32_t at70;
    bool fieldWritten;
  };
  // A word70 of -1 asks the writer for the number of geometry nodes, here 2, while 0 is a real
  // value and is written as it stands. A height field smaller than its 48-byte header is left out,
  // so 47 bytes leave the offset at 108 zero and 48 bytes are written.
  for (const Case& c : {Case{-1, 47, 2, false}, Case{7, 48, 7, true}, Case{0, 0, 0, false}}) {
    Md2Model model;
    model.nodes.resize(3);
    model.nodes[1].parent = 0;
    model.nodes[2].parent = 0;
    model.nodes[2].mini = true;
    model.word70 = c.word70;
    model.heightField.assign(c.heightField, 0);
    const Bytes file = WriteMd2(model);
    EXPECT_EQ(U16(file, 70), c.at70) << c.word70;
    EXPECT_EQ(U32(file, 108) != 0, c.fieldWritten) << c.heightField;
    // The count at 66 includes the mini node; the one at 68 covers just the geometry nodes.
    EXPECT_EQ(U16(file, 66), 3u);
    EXPECT_EQ(U16(file, 68), 2u);
  }
}

// Counts are stored in 16 bits and a face's normal index in 15, so a model past such a limit must
// give an empty result rather than a file with wrapped numbers.
TEST(WriteMd2, GivesNoBytesWhenTheModelDoesNotFit) {
  struct Case {
    const char* what;
    std::function<void(Md2Model&)> change;
  };
  auto big = [](size_t n) {
    Md2Node node;
    node.parent = 0;
    node.faces.resize(n);
    return node;
  };
  const std::vector<Case> cases = {
      {"65536 positions in a node", [](Md2Model& m) { m.nodes[0].vertices.resize(65536); }},
      {"65536 face sets in a node", [](Md2Model& m) { m.nodes[0].faceSets.resize(65536); }},
      {"65536 UV-vertices in a node",
       [](Md2Model& m) {
         m.nodes[0].uvVertex.resize(65536);
         m.nodes[0].us.resize(65536);
         m.nodes[0].vs.resize(65536);
       }},
      {"a face normal past 15 bits",
       [](Md2Model& m) {
         // 32000 + 769 = 32769 normals would need index 32768, which is bit 15, and a face uses
         // that bit as a flag.
         m.nodes[0].uvVertex.resize(32000);
         m.nodes[0].faces.resize(769);
       }},
      {"65536 faces in the model",
       [&](Md2Model& m) {
         // Nodes of 22000 faces are fine one by one, but three of them add up to 66000.
         for (int i = 0; i < 3; ++i) m.nodes.push_back(big(22000));
       }},
      {"65536 vertex groups in the model",
       [](Md2Model& m) {
         // 65535 positions fill 16384 groups of four. Five such nodes make 81920 groups, too many
         // for the model although no single node is over its own limit.
         m.nodes[0].vertices.resize(65535);
         Md2Node second;
         second.parent = 0;
         second.vertices.resize(65535);
         m.nodes.push_back(second);
         m.nodes.push_back(second);
         m.nodes.push_back(second);
         m.nodes.push_back(second);
       }},
      {"65536 textures", [](Md2Model& m) { m.textures.resize(65536); }},
      {"65536 nodes", [](Md2Model& m) { m.nodes.resize(65536); }},
      {"word 70 past 16 bits", [](Md2Model& m) { m.word70 = 65536; }},
  };
  for (const Case& c : cases) {
    Md2Model model;
    model.nodes.resize(1);
    // The unchanged model must be writable, or an empty result after the change would prove
    // nothing.
    ASSERT_FALSE(WriteMd2(model).empty());
    c.change(model);
    EXPECT_TRUE(WriteMd2(model).empty()) << c.what;
  }
  // At the limits it still writes.
  Md2Model model;
  // 32000 + 768 = 32768 normals make 32767 the last index, the highest that 15 bits hold, and the
  // total still fits the 16-bit word at 74.
  model.nodes.resize(1);
  model.nodes[0].uvVertex.resize(32000);
  model.nodes[0].us.resize(32000);
  model.nodes[0].vs.resize(32000);
  model.nodes[0].faces.resize(768);
  model.nodes[0].normals.resize(32768);
  const Bytes file = WriteMd2(model);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(U16(file, 74), 32768u);
}

// Gathers models of different structure for the round-trip and cut tests: a textured terrain, a
// box with a mini node, a node without geometry, and a geometry node that hangs below a mini node
// beside a terrain with a flagged quad.
std::vector<kit::Mesh> KitMeshes() {
  std::vector<kit::Mesh> meshes;
  meshes.push_back(BaseMesh());
  kit::Mesh hut("hut");
  hut.Node("hut").Box("hut", {-1, 0, -1}, {1, 2, 1}, 2, hut.Texture({"wood.tga"}));
  hut.Mini("door", "hut", {0, 0, 1});
  meshes.push_back(hut);
  kit::Mesh empty("empty");
  empty.Node("only");
  meshes.push_back(empty);
  kit::Mesh island("island");
  const uint16_t sand = island.Texture({"sand.tga"});
  const uint16_t sea = island.Texture({"sea0.tga", "sea1.tga"});
  island.Node("slab").Box("slab", {-9, 0, -18}, {9, 9, 0}, 4, sand);
  island.Node("sea", "slab", {0, 2, 0}).Quad("sea", {-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}, sea);
  island.Mini("gate", "slab", {0, 9, -14}).Node("flag", "gate", {0, 1, 0});
  island.Quad("flag", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, sea);
  kit::Terrain land;
  land.across = 3;
  land.down = 3;
  // A 3 by 3 grid has 9 quads, and index 4 is the middle one.
  land.quadFlags.assign(9, 0);
  land.quadFlags[4] = 1;
  island.Land(land);
  meshes.push_back(island);
  return meshes;
}

// The reader may lose nothing the writer needs, and the writer must order tables and fill padding
// exactly as the kit's files have them.
TEST(Md2RoundTrip, EveryKitModelComesBackByteForByte) {
  for (const kit::Mesh& mesh : KitMeshes()) {
    const Bytes first = mesh.Bytes();
    Md2Model model;
    std::string error;
    ASSERT_TRUE(ReadMd2(first, model, error, true)) << error;
    EXPECT_EQ(WriteMd2(model), first) << model.name;
    // Without the extras only the height field and the words they hold change.
    ASSERT_TRUE(ReadMd2(first, model, error, false)) << error;
    const Bytes plain = WriteMd2(model);
    EXPECT_EQ(U32(plain, 108), 0u);
    EXPECT_EQ(U16(plain, 66), U16(first, 66));
  }
}

// The kit turns the colons of a game path into slashes and stores the mesh bytes unchanged. A mesh
// without nodes cannot become bytes, and a node may not name an unknown parent; both throw.
TEST(Md2RoundTrip, TheKitPutsModelsAmongItsGameFiles) {
  kit::GameData data;
  data.Model("data:lobby:base.md2", BaseMesh());
  const Bytes bytes = BaseMesh().Bytes();
  EXPECT_EQ(data.Files().at("data/lobby/base.md2"), std::string(bytes.begin(), bytes.end()));
  kit::Mesh noRoot;
  EXPECT_THROW(noRoot.Bytes(), std::invalid_argument);
  EXPECT_THROW(noRoot.Node("child", "nobody"), std::invalid_argument);
}

// The check the reader shares with the engine's model loader, on a face naming normal 3.
TEST(Md2NodeIndices, FaceNormalsWithinTheNodesNormals) {
  // The first half-word is 0x8003, which gives normal 3 once bit 15 is masked off. The other three
  // are UV-vertices 0, 1 and 2.
  const uint8_t face[8] = {3, 0x80, 0, 0, 1, 0, 2, 0};  // bit 15 is a flag, not part of the index
  const uint8_t uvIndex[6] = {0, 0, 1, 0, 2, 0};
  assets::Md2NodeIndexData node;
  node.faces = face;
  node.uvIndex = uvIndex;
  node.vertexCount = 3;
  node.normalCount = 4;
  // Normal 3 needs a count of at least 4, so a count of 3 fails. With 2 vertices the normals are
  // fine again, but the last UV-vertex points at position 2.
  EXPECT_TRUE(assets::Md2NodeIndicesInRange(node));
  node.normalCount = 3;
  EXPECT_FALSE(assets::Md2NodeIndicesInRange(node));
  node.normalCount = 4;
  node.vertexCount = 2;
  EXPECT_FALSE(assets::Md2NodeIndicesInRange(node));
}

// Words the program never interprets go back where they were.
TEST(Md2RoundTrip, CarriesTheWordsItDoesNotInterpret) {
  Bytes file = BaseMesh().Bytes();
  const size_t a = Record(file, 1);
  const size_t info = U32(file, 84);
  // The values differ from one another, so a swapped or dropped word shows in the final
  // comparison. Offsets are looked up here, before patching starts.
  const std::vector<std::pair<size_t, uint32_t>> words16 = {
      {184, 0x1111}, {186, 0x2222}, {info + 8, 0x3333}, {70, 5}, {a + 82, 0x4444}};
  const std::vector<std::pair<size_t, uint32_t>> words32 = {
      {12, 0xa1}, {16, 0xa2}, {20, 0xa3}, {info, 0x5555}, {a, 0x6666}, {a + 144, 0x7777},
      {U32(file, a + 108) + 12, 0x8888}, {U32(file, 108), 0x9999}};
  for (const auto& [at, value] : words16) Set16(file, at, value);
  for (const auto& [at, value] : words32) Set32(file, at, value);
  Md2Model model;
  std::string error;
  ASSERT_TRUE(ReadMd2(file, model, error, true)) << error;
  EXPECT_EQ(model.textures[0].word0, 0x1111);
  EXPECT_EQ(model.nodes[1].faceSets[0].extra, 0x8888u);
  EXPECT_EQ(WriteMd2(model), file);
}

TEST(Md2RoundTrip, EveryCutIsReadSafely) {
  for (const kit::Mesh& mesh : KitMeshes()) {
    const Bytes whole = mesh.Bytes();
    // Mini records take 88 bytes, and their number is the node count at 66 less the geometry count
    // at 68. The names start after the last of them.
    const size_t namePool = U32(whole, 116) + 88 * (U16(whole, 66) - U16(whole, 68));
    for (size_t length = 0; length < whole.size(); ++length) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      Md2Model model;
      std::string error;
      if (ReadMd2(cut, model, error, true)) {
        // Only names may be cut short in a file that still reads.
        EXPECT_GE(length, namePool) << length;
        Md2Model again;
        // A model taken from a cut file must still be complete enough to be written and read
        // again.
        EXPECT_TRUE(ReadMd2(WriteMd2(model), again, error, true)) << error;
      } else {
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

}  // namespace
}  // namespace kvl::assets::bkw_island
