// Loading V3E2 models: the verdicts, relocation and the rearranged words, keep-first-frame,
// doorway marking, the animation block by version, and damaged files refused before relocation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_keeper.h"
#include "engine/models/mesh_load.h"
#include "engine/models/v3e2.h"
#include "engine/models/v3e2_check.h"
#include "host/content_overlays.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get16(const Bytes& f, size_t at) { return f[at] | f[at + 1] << 8; }
// Reads a word from the file's bytes whatever its alignment. The caller must keep four bytes in
// range; the subscripts are not checked.
uint32_t V3Get32(const Bytes& f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}
void V3Put16(Bytes& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void V3Put32(Bytes& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A ride: three geometry nodes (a box, a door drawn with the doorway texture, a sign with a texture
// of three frames), a mini node, a shape and two embedded records, one of them extended.
kvl::kit::Mesh Ride() {
  kvl::kit::Mesh mesh("ride");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  // Second texture record. The doorway test looks for face sets that point 8 bytes into the
  // texture table, so moving this line would break it.
  const uint16_t door = mesh.Texture({"Doorway_Alpha.TGA"});
  const uint16_t lights = mesh.Texture({"a.tga", "b.tga", "c.tga"});
  mesh.Node("root").Box("root", {0, 0, 0}, {2, 1, 2}, 1, wood);
  mesh.Node("door", "root", {1, 0, 0}).Quad("door", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, door);
  // A plain wood quad on the same node as the doorway one. Marking has to go by face set and not
  // by node, and the doorway test expects exactly one marked set.
  mesh.Quad("door", {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}, wood);
  mesh.Node("sign", "root", {0, 2, 0}).Quad("sign", {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, lights);
  mesh.Mini("hook", "door", {0, 1, 0});
  mesh.AddShape({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1}, {1, 2}}});
  mesh.AddEmbedded({0, 1, {1, 2, 3}, {1, 2, 3, 4, 5, 6}, {}});
  // The extended record: its four extension words are stored in the 16 bytes before the
  // attachment, which the relocation test reads back.
  mesh.AddEmbedded({0x40000, 2, {4, 5, 6}, {}, {9, 8, 7, 6}});
  return mesh;
}

Bytes Terrain() {
  kvl::kit::Mesh mesh("land");
  mesh.Texture({"grass.tga"});
  kvl::kit::Terrain land;
  land.across = 4;
  land.down = 3;
  land.quadSize = 10;
  // A grid of 4 by 3 quads has 5 by 4 corners, hence 20 heights. Each height equals its index, so
  // the last one reads 19.
  for (int i = 0; i < 20; ++i) land.heights.push_back(static_cast<float>(i));
  mesh.Node("root").Land(land);
  return mesh.Bytes();
}

// Two node animations: keys, an enable list, a path along a shape and a long morph; then a short
// morph with a texture slide. One animated texture and one disabled node.
kvl::kit::Animation Moves(uint32_t version) {
  kvl::kit::Animation anim;
  anim.version = version;
  anim.shapes.push_back({{{0, 0, 0}, {0, 5, 0}}, {{0, 1}}});
  anim.textures.push_back({{0, 2}, {10, 1}});
  anim.disabled = {2};
  kvl::kit::NodeAnimation swing;
  swing.shape = 0;
  // The first key names rotation record 0, the only one stored. The second holds 0xFFFF, which a
  // sound file may contain; the damage cases use 0xFFFE to name a record that is not there.
  swing.quatKeys = {{0, 0, {0, 0, 0, 1}}, {30, 0xFFFF, {0, 1, 0, 0}}};
  swing.quatRecords = 1;
  swing.scaleKeys = {{0, {1, 1, 1}}, {30, {2, 2, 2}}};
  swing.enable = {0, -30};
  swing.path = std::make_pair(5u, std::vector<float>{0.5f, 1.5f, 2.5f});
  kvl::kit::LongMorph morph;
  // One frame and two moved vertices, 1 and 3, need 1 x 2 = 2 packed words. The reader multiplies
  // the same two counts to size the word table.
  morph.keys.push_back({{0}, {1, 3}, {0x3FFFFFFF, 0x00000001}});
  morph.pairs = {{0, 1}};
  swing.morph = morph;
  kvl::kit::NodeAnimation ripple;
  // The long and the short morph hang on the same field of a node animation, and a flag tells them
  // apart. Having one of each in this file covers both readings.
  ripple.shortMorph = std::vector<kvl::kit::Vec3>{{1, 2, 3}, {4, 5, 6}};
  ripple.uv = kvl::kit::UvAnimation{{{1, 2}}, {7}, {{8, 9}}};
  anim.nodes = {swing, ripple};
  return anim;
}

Bytes AnimationBytes(uint32_t version) { return kvl::kit::AnimationFile(Ride(), Moves(version)); }

// Takes the file by value, so the caller's bytes keep their version and one built model can serve
// several cases.
Bytes WithMeshVersion(Bytes f, uint32_t version) {
  V3Put32(f, 4, version);
  return f;
}

// Sends the log to a file of its own while the object lives, so a test can look for a line. It has
// to be created before the load whose messages are wanted.
class LogFile {
 public:
  LogFile() : path_(dir_ / "launcher.log") {
    kvl::FlushLogRepeats();  // no earlier line, of this test or another, counts as repeated here
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    kvl::gLogFileFd = fd_;
  }
  ~LogFile() {
    // The global is reset before the descriptor is closed, so that no later log line goes to a
    // closed or reused number.
    kvl::gLogFileFd = -1;
    close(fd_);
  }
  bool Has(const std::string& text) const { return kvl::test::ReadFile(path_).find(text) != std::string::npos; }

 private:
  // Must stay above path_: members are initialised in the order they are declared, and the path is
  // built from this directory.
  kvl::test::TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
};

class V3E2Load : public testing::Test {
 protected:
  kvl::test::MemoryModels models;
};

TEST_F(V3E2Load, Verdicts) {
  const Bytes ride = Ride().Bytes();
  Bytes wrongMagic = ride;
  V3Put32(wrongMagic, 0, 0x1CD15D47);
  struct Case {
    const char* path;
    Bytes bytes;
    uint32_t flags;
    const char* verdict;
    bool loaded;
  };
  // Flag 2 asks for a master model and 0 for an animation, so giving either file to the other
  // request is refused. Version 220 loads once bit 1 is added, while 222 is refused with or
  // without it. The cut at 183 bytes is one short of the 184-byte header.
  const Case cases[] = {
      {"m221-2.md2", ride, 2, "Ok", true},
      {"m221-6.md2", ride, 6, "Ok", true},
      {"m221-0.md2", ride, 0, "Anim is Master", false},
      {"m220-2.md2", WithMeshVersion(ride, 220), 2, "DeadMesh", false},
      {"m220-3.md2", WithMeshVersion(ride, 220), 3, "OldMesh", true},
      {"m222-2.md2", WithMeshVersion(ride, 222), 2, "OldCode", false},
      {"m222-3.md2", WithMeshVersion(ride, 222), 3, "OldCode", false},
      {"magic.md2", wrongMagic, 2, "BadFileType", false},
      {"a203-0.md2", AnimationBytes(203), 0, "Ok", true},
      {"a203-2.md2", AnimationBytes(203), 2, "Master is Anim", false},
      {"a202-0.md2", AnimationBytes(202), 0, "DeadAnim", true},
      {"a204-0.md2", AnimationBytes(204), 0, "OldCode", true},
      {"short.md2", Bytes(ride.begin(), ride.begin() + 183), 2, "Damaged", false},
      {"cut.md2", Bytes(ride.begin(), ride.end() - 4), 2, "Damaged", false},
  };
  for (const Case& c : cases) {
    models.Add(c.path, c.bytes);
    // A new log for each case, opened before the load, so the verdict found belongs to this file.
    LogFile log;
    tag_sV3E2Header* model = LoadV3E2Header(c.path, c.flags);
    EXPECT_EQ(model != nullptr, c.loaded) << c.path;
    EXPECT_TRUE(log.Has(std::string("debug: ") + c.path + " (" + c.verdict + ")")) << c.path;
    if (!model) continue;
    if (std::string(c.path) == "a202-0.md2") {
      EXPECT_EQ(model->ul_Flags, 0u);
    }
    // An animation block of version 204 is dropped, but the model around it still loads: the
    // animated flag goes and the geometry flag stays.
    if (std::string(c.path) == "a204-0.md2") {
      EXPECT_EQ(model->ul_Flags & MODEL_ANIMATED, 0u);
      EXPECT_EQ(model->ul_Flags & MODEL_GEOMETRY, MODEL_GEOMETRY) << "a usable master model stays";
    }
    // For animation requests the block pointer survives only with the verdict Ok. The 202 and 204
    // files load too, but with a zero pointer.
    if (c.flags == 0) {
      EXPECT_EQ(model->p_Anim != 0, std::string(c.verdict) == "Ok");
    }
    FreeV3E2Header(model);
  }
  LogFile log;
  EXPECT_EQ(LoadV3E2Header("missing.md2", 2), nullptr);
  EXPECT_TRUE(log.Has("Error: Could not open V3E2 file 'missing.md2' for reading"));
  EXPECT_EQ(LoadV3E2Header(nullptr, 2), nullptr);
}

TEST_F(V3E2Load, RelocatesOffsetsAndRearrangesWords) {
  Bytes file = Ride().Bytes();
  const uint32_t faces = V3Get32(file, 0x68), infos = V3Get32(file, 0x54);
  const uint32_t second = Get16(file, faces + 8);
  // Normal 3 with the top bit set. The loader rotates the word left by one, so 0x8003 becomes
  // 0x0006 plus the wrapped bit, 0x0007, as checked further down.
  V3Put16(file, faces, 0x8003);
  // Junk goes into a slot that is meant for run time, to show that the loader clears it; the
  // folder word is later expected to be 0.
  V3Put32(file, infos + 4, 0xDEADBEEF);  // the run-time slot
  models.Add("ride.md2", file);
  tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
  ASSERT_NE(model, nullptr);
  const uint32_t base = kvl::ArenaOffset(model);
  EXPECT_EQ(model->p_Self, base);
  const auto* block = V3E2At<uint8_t>(model->p_Block);
  // The header may sit up to 7 bytes into its block, so the block's own start is kept separately
  // in p_Block.
  EXPECT_LT(reinterpret_cast<const uint8_t*>(model) - block, 8);

  std::vector<size_t> fields;
  // Thirteen offset words in a row, 0x4C to 0x7C, and two more that stand apart at 0x98 and 0xAC.
  for (size_t at = 0x4C; at <= 0x7C; at += 4) fields.push_back(at);
  fields.push_back(0x98);
  fields.push_back(0xAC);
  const auto* loaded = reinterpret_cast<const uint8_t*>(model);
  for (size_t at : fields) {
    const uint32_t was = V3Get32(file, at), now = loaded[at] | loaded[at + 1] << 8 | loaded[at + 2] << 16 |
                                                static_cast<uint32_t>(loaded[at + 3]) << 24;
    // An offset of 0 means an absent table and must stay 0. Adding the base to it would make it a
    // pointer to the header.
    EXPECT_EQ(now, was ? was + base : 0u) << "header offset " << at;
  }

  const auto* face = V3E2At<sFace>(model->p_Faces);
  EXPECT_EQ(face[0].us_Normal, 0x0007) << "normal 3 with the face flag";
  // With the flag bit clear, the rotation is a plain doubling of the normal index.
  EXPECT_EQ(face[1].us_Normal, second << 1);
  const auto* info = V3E2At<sTextureInfo>(model->p_TextureInfo);
  EXPECT_EQ(info[0].p_Folder, 0u);
  EXPECT_EQ(info[2].us_NumNames, 3);
  EXPECT_EQ(info[2].ul_Flags & 1, 1u);
  // Frame names take 20 bytes each, so the third starts at 40.
  EXPECT_STREQ(V3E2At<char>(info[2].p_Names) + 40, "c.tga");

  // Nodes: names, links and the normal count taken from the rotated face words.
  const auto* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  EXPECT_STREQ(V3E2At<char>(nodes[0].p_Name), "root");
  EXPECT_EQ(V3E2At<tag_sNode>(model->p_Root), &nodes[0]);
  EXPECT_EQ(V3E2At<tag_sNode>(nodes[1].p_Parent), &nodes[0]);
  const auto* mini = V3E2At<tag_sMiniNode>(model->p_MiniNodes);
  EXPECT_STREQ(V3E2At<char>(mini[0].p_Name), "hook");
  EXPECT_EQ(V3E2At<tag_sNode>(mini[0].p_Parent), &nodes[1]);
  for (uint32_t n = 0; n < model->us_NumFullNodes; ++n) {
    const size_t record = V3Get32(file, 0x70) + 160 * n;
    // Works the normal count out again from the file's own bytes. It starts at the render vertex
    // count and rises to the highest normal index used plus one: the edited word 0x8003 masks to 3
    // and asks for 4 normals.
    uint32_t expected = Get16(file, record + 0x5E);
    const uint32_t sets = V3Get32(file, record + 0x6C), nodeFaces = V3Get32(file, record + 0x70);
    for (uint32_t s = 0; s < Get16(file, record + 0x5A); ++s)
      for (uint32_t f = Get16(file, sets + 16 * s + 4); f < Get16(file, sets + 16 * s + 4) + Get16(file, sets + 16 * s + 6); ++f)
        expected = std::max(expected, (Get16(file, nodeFaces + 8 * f) & 0x7FFF) + 1);
    EXPECT_EQ(V3E2NodeNormalCount(&nodes[n]), expected) << "node " << n;
  }
  // The root's faces use more normals than it has render vertices, so a count taken from the
  // vertices alone would fail here.
  EXPECT_GT(V3E2NodeNormalCount(&nodes[0]), nodes[0].us_NumVertices);

  // Shapes and embedded data.
  const auto* shape = V3E2At<tag_sShape>(model->p_Shapes);
  EXPECT_EQ(V3E2At<float>(shape->p_Points)[3], 1.0f);
  const auto* embedded = V3E2At<sEmbeddedData>(model->p_Embedded);
  const auto* attachment = V3E2At<uint8_t>(embedded[1].p_Attachment);
  EXPECT_EQ(attachment[0], 2);
  EXPECT_EQ(V3Get32(Bytes(attachment - 16, attachment - 12), 0), 9u) << "the extension before the attachment";
  EXPECT_EQ(V3E2At<float>(embedded[0].p_Floats)[5], 6.0f);
  EXPECT_GT(kvl::test::WalkModel(model), 0);
  FreeV3E2Header(model);

  // Keep-first-frame.
  model = LoadV3E2Header("ride.md2", 6);
  ASSERT_NE(model, nullptr);
  // Fetched again because the earlier pointer led into the model freed above.
  info = V3E2At<sTextureInfo>(model->p_TextureInfo);
  // With one frame kept, the three-name texture drops to a single name and loses the bit that
  // marked it as having several.
  for (uint32_t t = 0; t < model->us_NumTextures; ++t) {
    EXPECT_EQ(info[t].us_NumNames, 1);
    EXPECT_EQ(info[t].ul_Flags & 1, 0u);
  }
  FreeV3E2Header(model);
}

TEST_F(V3E2Load, WithoutGeometryOnlyTheHeaderAndEmbeddedDataMove) {
  Bytes file = Ride().Bytes();
  V3Put32(file, 0x30, 0);
  models.Add("bare.md2", file);
  tag_sV3E2Header* model = LoadV3E2Header("bare.md2", 2);
  ASSERT_NE(model, nullptr);
  const uint32_t base = kvl::ArenaOffset(model);
  EXPECT_EQ(model->p_Nodes, V3Get32(file, 0x70) + base);
  const auto* node = V3E2At<tag_sNode>(model->p_Nodes);
  // The header's node pointer has moved, yet the name inside the record still holds its file
  // offset. The next check shows the same for face words, which are not rotated without geometry.
  EXPECT_EQ(node->p_Name, V3Get32(file, V3Get32(file, 0x70) + 0x54)) << "node records untouched";
  EXPECT_EQ(V3E2At<sFace>(model->p_Faces)->us_Normal, Get16(file, V3Get32(file, 0x68)));
  EXPECT_EQ(V3E2At<sEmbeddedData>(model->p_Embedded)->p_Floats,
            V3Get32(file, V3Get32(file, 0x7C) + 16) + base);
  FreeV3E2Header(model);
}

TEST_F(V3E2Load, HeightField) {
  const Bytes file = Terrain();
  models.Add("land.md2", file);
  tag_sV3E2Header* model = LoadV3E2Header("land.md2", 2);
  ASSERT_NE(model, nullptr);
  const auto* field = V3E2At<sHField>(model->p_HField);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->across, 4);
  EXPECT_EQ(field->down, 3);
  EXPECT_EQ(V3E2At<float>(field->heights)[19], 19.0f);
  EXPECT_NE(V3E2At<uint16_t>(field->cells), nullptr);
  FreeV3E2Header(model);
}

TEST_F(V3E2Load, AnimationBlock) {
  Bytes file = AnimationBytes(203);
  const uint32_t records = V3Get32(file, V3Get32(file, 0x98) + 0x2C);
  // A marker in a field that is filled at run time. If the loader took it for an offset, it would
  // come back as 0x55 plus the base.
  V3Put32(file, records + 0x3C, 0x55);  // the run-time node field
  models.Add("anim.md2", file);
  tag_sV3E2Header* model = LoadV3E2Header("anim.md2", 0);
  ASSERT_NE(model, nullptr);
  const uint32_t base = kvl::ArenaOffset(model);
  const auto* anim = V3E2At<tag_sAnimHeader>(model->p_Anim);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->p_NodeAnims, records + base);
  const auto* swing = V3E2At<tag_sNodeAnim>(anim->p_NodeAnims);
  EXPECT_EQ(swing[0].p_Node, 0x55u) << "not relocated";
  EXPECT_EQ(V3E2At<tag_sShape>(swing[0].p_Shape), V3E2At<tag_sShape>(anim->p_Shapes));
  EXPECT_EQ(V3E2At<float>(V3E2At<tag_sShape>(anim->p_Shapes)->p_Points)[4], 5.0f);
  const auto* path = V3E2At<sPathController>(swing[0].p_Path);
  EXPECT_EQ(V3E2At<float>(path->p_Values)[2], 2.5f);
  EXPECT_EQ(V3E2At<int16_t>(swing[0].p_Enable)[1], -30);
  EXPECT_EQ(V3E2At<sQuatKey>(swing[0].p_QuatKeys)[1].us_Frame, 30);
  EXPECT_EQ(V3E2At<sScaleKey>(swing[0].p_ScaleKeys)[1].f_Scale[2], 2.0f);

  const auto* set = V3E2At<sMorphSet>(swing[0].p_Morph);
  const auto* key = V3E2At<sMorphKey>(set->p_Keys);
  EXPECT_EQ(V3E2At<uint16_t>(key->p_Indices)[1], 3);
  const uint32_t* words = V3E2At<uint32_t>(key->p_Words);
  // The packed word holds three ten-bit values with x lowest. Loading moves x to bits 22-31, y to
  // 12-21 and z to 2-11 and drops the two spare bits, so x can be read with its sign by one
  // arithmetic shift: 0x3FF becomes -1.
  EXPECT_EQ(words[0], 0xFFFFFFFCu);
  EXPECT_EQ(words[1], 0x00400000u);
  EXPECT_EQ(static_cast<int32_t>(words[1]) >> 22, 1) << "x by an arithmetic shift";

  const auto* shortMorph = V3E2At<sShortMorph>(swing[1].p_Morph);
  EXPECT_EQ(V3E2At<float>(shortMorph->p_Points)[5], 6.0f);
  const auto* uv = V3E2At<sUVAnim>(swing[1].p_UVAnim);
  EXPECT_EQ(V3E2At<uint32_t>(uv->p_PairsB)[1], 9u);
  EXPECT_EQ(V3E2At<uint16_t>(V3E2At<sAnimatedTexture>(anim->p_AnimTextures)->p_Entries)[2], 10);
  EXPECT_EQ(V3E2At<uint16_t>(anim->p_Disabled)[0], 2);
  FreeV3E2Header(model);

  struct Word {
    uint32_t file, loaded;
  };
  // One bit from each of the three fields, then all of them, then the top two bits alone, which
  // must vanish.
  for (Word w : {Word{0, 0}, Word{0x3FFFFFFF, 0xFFFFFFFC}, Word{1, 0x00400000}, Word{1u << 10, 1u << 12},
                 Word{1u << 20, 1u << 2}, Word{0xC0000000, 0}})
    EXPECT_EQ(RearrangeMorphWord(w.file), w.loaded) << std::hex << w.file;
}

TEST(V3E2Doorways, PathsOfImportedWorlds) {
  struct Case {
    const char* path;
    bool doorway;
  };
  // Slash, backslash and colon all separate folders, and case is ignored. The second folder may be
  // levels or lobby, the third must be exactly arabian, and a file name has to follow. A leading
  // slash shifts the parts and so fails.
  const Case cases[] = {
      {"data/levels/arabian/gate.md2", true},
      {"DATA\\Lobby\\ARABIAN\\gate.md2", true},
      {"Data:Levels:Arabian:gate.md2", true},
      {"data/LEVELS\\arabian:x", true},
      {"/data/levels/arabian/gate.md2", false},
      {"data/levels/arabian/", false},
      {"data/levels/arabian", false},
      {"data/levels/other/gate.md2", false},
      {"data/parks/arabian/gate.md2", false},
      {"data/levels/arabians/gate.md2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(V3E2DoorwayPath(c.path), c.doorway) << c.path;
}

TEST_F(V3E2Load, DoorwayFacesAreMarkedWhileTheSwitchIsOn) {
  const char* path = "Data:Levels:Arabian:ride.md2";
  models.Add(path, Ride().Bytes());
  models.Add("data/levels/elsewhere/ride.md2", Ride().Bytes());
  auto marked = [](const tag_sV3E2Header* model) {
    std::vector<int> out;
    const auto* sets = V3E2At<sFaceSet>(model->p_FaceSets);
    for (uint32_t s = 0; s < model->us_NumFaceSets; ++s) out.push_back(sets[s].uc_LoadFlags & 1);
    return out;
  };
  // The model is loaded again for each setting, because the marks are made during loading.
  for (bool on : {true, false}) {
    gModBkwWorlds = on;
    for (const char* each : {path, "data/levels/elsewhere/ride.md2"}) {
      tag_sV3E2Header* model = LoadV3E2Header(each, 2);
      ASSERT_NE(model, nullptr);
      const std::vector<int> flags = marked(model);
      const int count = static_cast<int>(std::count(flags.begin(), flags.end(), 1));
      // Comparing the two pointers is enough, since the list holds this very pointer.
      EXPECT_EQ(count, on && each == path ? 1 : 0) << each << " switch " << on;
      // The marked set is the one drawn with the doorway texture, the second record.
      const auto* sets = V3E2At<sFaceSet>(model->p_FaceSets);
      for (uint32_t s = 0; s < model->us_NumFaceSets; ++s) {
        if (sets[s].uc_LoadFlags & 1) {
          EXPECT_EQ(sets[s].p_Texture, model->p_Textures + 8);
        }
      }
      FreeV3E2Header(model);
    }
  }
  // The switch is global and outlives this test, so it is put back for those that follow.
  gModBkwWorlds = false;
}

// Quietens standard error while many refusals are logged.
class QuietStderr {
 public:
  // A copy of the old descriptor is kept so the destructor can restore it. The one for /dev/null
  // can be closed at once, because descriptor 2 then refers to the same open file.
  QuietStderr() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~QuietStderr() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(V3E2Load, DamagedFilesAreRefused) {
  const Bytes ride = Ride().Bytes(), land = Terrain(), anim = AnimationBytes(203);
  auto node = [](const Bytes& f, int n) { return V3Get32(f, 0x70) + 160 * n; };
  // Follows the header's word at 0x98 to the animation header and reads one word there: 0x2C gives
  // the node animations, 0x30 the animated textures.
  auto animAt = [](const Bytes& f, size_t field) { return V3Get32(f, V3Get32(f, 0x98) + field); };
  auto morphSet = [&](const Bytes& f) { return V3Get32(f, animAt(f, 0x2C) + 0x28); };
  struct Case {
    const char* name;
    const Bytes* base;
    std::function<void(Bytes&)> change;
  };
  // Each case damages one spot of a sound file. The height field, for example, claims 19 samples
  // where its 4 by 3 grid needs 20.
  const Case cases[] = {
      {"a face corner outside its face set's run", &ride,
       [&](Bytes& f) {
         const uint32_t set = V3Get32(f, node(f, 0) + 0x6C);
         // Ends the set's vertex run where it starts, so corners using later vertices of the node
         // fall outside the run although they are still inside the node.
         V3Put16(f, set + 10, Get16(f, set + 8));
       }},
      {"fewer height samples than the grid", &land, [](Bytes& f) { V3Put16(f, V3Get32(f, 0x6C) + 4, 19); }},
      {"height cells past the end", &land, [](Bytes& f) { V3Put32(f, V3Get32(f, 0x6C) + 0x2C, static_cast<uint32_t>(f.size() - 8)); }},
      {"shape points past the end", &ride, [](Bytes& f) { V3Put16(f, V3Get32(f, 0xAC) + 4, 0xFFFF); }},
      {"an attachment past the end", &ride,
       [](Bytes& f) { V3Put32(f, V3Get32(f, 0x7C) + 12, static_cast<uint32_t>(f.size() - 4)); }},
      {"an extension before the file", &ride,
       [](Bytes& f) { V3Put16(f, V3Get32(f, V3Get32(f, 0x7C) + 20 + 12) + 2, 0xFFFF); }},
      {"embedded floats past the end", &ride,
       [](Bytes& f) { V3Put32(f, V3Get32(f, 0x7C) + 16, static_cast<uint32_t>(f.size() - 20)); }},
      {"a frame name without its end", &ride,
       [](Bytes& f) { std::fill_n(f.begin() + V3Get32(f, V3Get32(f, 0x54) + 12), 20, 'x'); }},
      {"frame names past the end", &ride, [](Bytes& f) { V3Put16(f, V3Get32(f, 0x54) + 10, 0xFFFF); }},
      {"a texture without frame names (keeping one frame would read one)", &ride,
       [](Bytes& f) {
         // A count of 0 would normally excuse the offset. Keeping the first frame sets the count
         // to 1, though, so the offset must lead to a name even here.
         V3Put16(f, V3Get32(f, 0x54) + 10, 0);
         V3Put32(f, V3Get32(f, 0x54) + 12, 0x7FFFFFF0);
       }},
      {"embedded records over the shapes", &ride, [](Bytes& f) { V3Put32(f, 0x7C, V3Get32(f, 0xAC)); }},
      {"a height field inside the header", &land, [](Bytes& f) { V3Put32(f, 0x6C, 0x20); }},
      {"the animation header past the end", &anim, [](Bytes& f) { V3Put32(f, 0x98, static_cast<uint32_t>(f.size() - 8)); }},
      {"the animation header off a multiple of 4", &anim, [](Bytes& f) { V3Put32(f, 0x98, V3Get32(f, 0x98) + 2); }},
      {"two node animations share a morph set", &anim,
       [&](Bytes& f) {
         const uint32_t records = animAt(f, 0x2C);
         // Points the second 64-byte record at the first one's morph set. The word at +4 is copied
         // as well, so that both records read the set as the same kind.
         V3Put32(f, records + 64 + 0x28, V3Get32(f, records + 0x28));
         V3Put32(f, records + 64 + 4, V3Get32(f, records + 4));
       }},
      {"morph words past the end", &anim, [&](Bytes& f) { V3Put16(f, V3Get32(f, morphSet(f) + 0x0C), 0xFFFF); }},
      {"morph indices past the end", &anim,
       [&](Bytes& f) { V3Put32(f, V3Get32(f, morphSet(f) + 0x0C) + 4, static_cast<uint32_t>(f.size() - 2)); }},
      {"a rotation key names a record past the end", &anim,
       [&](Bytes& f) { V3Put16(f, V3Get32(f, animAt(f, 0x2C) + 0x1C) + 2, 0xFFFE); }},
      {"path values past the end", &anim, [&](Bytes& f) { V3Put32(f, V3Get32(f, animAt(f, 0x2C) + 0x24) + 4, 0xFFFFFF); }},
      {"a followed shape between records", &anim,
       [&](Bytes& f) { V3Put32(f, animAt(f, 0x2C) + 0x18, V3Get32(f, animAt(f, 0x2C) + 0x18) + 4); }},
      {"node animations past the end", &anim, [](Bytes& f) { V3Put16(f, V3Get32(f, 0x98) + 0x12, 0xFFFF); }},
      {"an animated texture's entries past the end", &anim,
       [&](Bytes& f) { V3Put16(f, animAt(f, 0x30) + 2, 0xFFFF); }},
      {"uv pairs past the end", &anim,
       [&](Bytes& f) { V3Put32(f, V3Get32(f, animAt(f, 0x2C) + 64 + 0x2C) + 8, 0xFFFF); }},
      {"short morph points past the end", &anim,
       [&](Bytes& f) { V3Put32(f, V3Get32(f, animAt(f, 0x2C) + 64 + 0x28) + 4, 0xFFFF); }},
  };
  for (const Case& c : cases) {
    Bytes file = *c.base;
    c.change(file);
    EXPECT_FALSE(V3E2FileSound(file.data(), file.size())) << c.name;
    models.Add("damaged.md2", file);
    LogFile log;
    // Animation files must be asked for with 0. With 2 they would be turned away as the wrong kind
    // and the Damaged verdict would not be reached.
    tag_sV3E2Header* model = LoadV3E2Header("damaged.md2", c.base == &anim ? 0 : 2);
    EXPECT_EQ(model, nullptr) << c.name;
    EXPECT_TRUE(log.Has("debug: damaged.md2 (Damaged)")) << c.name;
    FreeV3E2Header(model);
  }
  // The untouched files must pass, which ties the refusals above to the edits and not to the files
  // they start from.
  for (const Bytes* sound : {&ride, &land, &anim}) EXPECT_TRUE(V3E2FileSound(sound->data(), sound->size()));

  // A block the loader drops is not read, so its damage does not matter.
  Bytes newer = AnimationBytes(204);
  V3Put16(newer, V3Get32(newer, morphSet(newer) + 0x0C), 0xFFFF);
  models.Add("newer.md2", newer);
  tag_sV3E2Header* model = LoadV3E2Header("newer.md2", 0);
  EXPECT_NE(model, nullptr);
  FreeV3E2Header(model);
}

TEST_F(V3E2Load, EveryModelCutAtEveryLength) {
  const Bytes models_[] = {Ride().Bytes(), Terrain(), AnimationBytes(203)};
  QuietStderr quiet;
  for (const Bytes& whole : models_) {
    const uint32_t flags = V3Get32(whole, 0x98) ? 0 : 2;
    // Starts at an empty file and stops one byte short of the whole. A cut that still loads is
    // allowed, but then the walk must get through it.
    for (size_t length = 0; length < whole.size(); ++length) {
      models.Add("cut.md2", Bytes(whole.begin(), whole.begin() + length));
      tag_sV3E2Header* model = LoadV3E2Header("cut.md2", flags);
      if (model) kvl::test::WalkModel(model);
      FreeV3E2Header(model);
    }
  }
}

// Every table a loaded model's reader walks lies inside the block the file was read into.
bool InsideItsBlock(const tag_sV3E2Header* m, size_t size) {
  const uint64_t lo = m->p_Self, hi = m->p_Self + size;
  // Sums are made in 64 bits, so an address near the top of the 32-bit range cannot wrap back
  // inside. An empty table passes wherever it points.
  auto in = [&](uint32_t at, uint64_t bytes) { return bytes == 0 || (at >= lo && at + bytes <= hi); };
  if (m->ul_Flags & MODEL_GEOMETRY) {
    // The tables themselves are checked before the loop below reads any node from them.
    if (!in(m->p_FaceSets, 16ull * m->us_NumFaceSets) || !in(m->p_Faces, 8ull * m->us_NumFaces) ||
        !in(m->p_Nodes, 160ull * m->us_NumFullNodes))
      return false;
    const auto* nodes = V3E2At<tag_sNode>(m->p_Nodes);
    for (uint32_t n = 0; n < m->us_NumFullNodes; ++n) {
      const tag_sNode& node = nodes[n];
      // Positions and texture coordinates are stored in groups of four, rounded up: 5 positions
      // take (5 + 3) / 4 = 2 groups, 96 bytes.
      if (!in(node.p_Positions, 48ull * ((node.us_NumPositions + 3) / 4)) ||
          !in(node.p_Normals, 12ull * V3E2NodeNormalCount(&node)) ||
          !in(node.p_UVs, 32ull * ((node.us_NumVertices + 3) / 4)) || !in(node.p_FaceSets, 16ull * node.us_NumFaceSets) ||
          !in(node.p_Faces, 8ull * node.us_NumFaces) || !in(node.p_VertexPositions, 2ull * node.us_NumVertices))
        return false;
    }
    const auto* infos = V3E2At<sTextureInfo>(m->p_TextureInfo);
    for (uint32_t t = 0; t < m->us_NumTextures; ++t)
      if (!in(infos[t].p_Names, 20ull * infos[t].us_NumNames)) return false;
    if (const auto* field = V3E2At<sHField>(m->p_HField)) {
      const uint64_t across = static_cast<uint32_t>(field->across), down = static_cast<uint32_t>(field->down);
      // Heights lie on corners and cells on quads: a 4 by 3 field takes 4 x 5 x 4 = 80 bytes of
      // heights and 4 x 4 x 3 = 48 of cells.
      if (!in(field->heights, 4 * (across + 1) * (down + 1)) || !in(field->cells, 4 * across * down)) return false;
    }
  }
  if (const auto* anim = V3E2At<tag_sAnimHeader>(m->p_Anim)) {
    if (!in(m->p_Anim, 72) || !in(anim->p_NodeAnims, 64ull * anim->us_NumNodeAnims)) return false;
    const auto* records = V3E2At<tag_sNodeAnim>(anim->p_NodeAnims);
    for (uint32_t i = 0; i < anim->us_NumNodeAnims; ++i) {
      const tag_sNodeAnim& record = records[i];
      if (const auto* path = V3E2At<sPathController>(record.p_Path); path && !in(path->p_Values, 4ull * path->ul_NumValues))
        return false;
      // A short morph has another layout, so reading it as a set of keys would give meaningless
      // offsets.
      if (!record.p_Morph || (record.ul_Flags & NODEANIM_SHORTMORPH)) continue;
      const auto* set = V3E2At<sMorphSet>(record.p_Morph);
      if (!in(set->p_Keys, 20ull * set->us_NumKeys)) return false;
      const auto* keys = V3E2At<sMorphKey>(set->p_Keys);
      for (uint32_t k = 0; k < set->us_NumKeys; ++k)
        if (!in(keys[k].p_Words, 4ull * keys[k].us_NumKeys * keys[k].us_NumMoved)) return false;
    }
  }
  return true;
}

// Kit models with a few bytes changed, words moved and offsets copied: whatever loads stays inside
// its block, also with one frame kept (which makes every name count 1), and its node tree can be
// measured over the height field.
TEST_F(V3E2Load, ChangedModelsThatLoadStayInsideTheirBlock) {
  const Bytes seeds[] = {Ride().Bytes(), Terrain(), AnimationBytes(203)};
  QuietStderr quiet;
  // A fixed start makes the sequence the same on each run, so the round number in a failure is
  // enough to get the same file again.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are thrown
    // away.
    return state >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    Bytes f = seeds[round % 3];
    for (int edits = 1 + next() % 4; edits > 0; --edits) {
      const size_t at = next() % f.size(), word = at & ~size_t{3}, from = (next() % f.size()) & ~size_t{3};
      switch (next() % 5) {
        case 0: f[at] = static_cast<uint8_t>(next()); break;
        case 1: f[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
        // Writes an offset from 0 to 63 bytes past the end, so most land inside the file and some
        // just outside. The guard is needed because the file's length need not be a multiple of 4.
        case 2: if (word + 4 <= f.size()) V3Put32(f, word, static_cast<uint32_t>(next() % (f.size() + 64))); break;
        case 3: if (word + 4 <= f.size()) V3Put16(f, word, next() % 300); break;
        // Copying one word over another makes tables overlap or share records, which random values
        // would seldom do.
        case 4: if (word + 4 <= f.size() && from + 4 <= f.size()) V3Put32(f, word, V3Get32(f, from)); break;
      }
    }
    models.Add("changed.md2", f);
    for (uint32_t flags : {0u, 2u, 6u}) {
      tag_sV3E2Header* model = LoadV3E2Header("changed.md2", flags);
      // Refusing a changed file is a fine outcome; the promise covers only what loads.
      if (!model) continue;
      // Stops the test before the walk, which would otherwise follow a pointer already known to
      // leave the block.
      ASSERT_TRUE(InsideItsBlock(model, f.size())) << "round " << round << " flags " << flags;
      kvl::test::WalkModel(model);
      SetupHFieldNodeGamuts(model);
      FreeV3E2Header(model);
    }
  }
}

}  // namespace
