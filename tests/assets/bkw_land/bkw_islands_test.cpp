/*
 * Tests the island build from made-up copies of the game, first as a whole and then by its parts.
 * A copy is written to a temporary folder and opened as a source; BuildBkwIslandFiles turns it
 * into a map of keys and bytes with notes, and BuildBkwIslands puts such a map on disk. The later
 * tests open a Zone for one world and call the steps that fill an island: renaming textures,
 * making the slab, placing pieces and scaling the gate. Those steps share the zone's notes, bound
 * textures and footprints, so the order of calls within a test matters.
 */
#include "assets/bkw_land/bkw_islands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "assets/bkw_land/bkw_island_gates.h"
#include "assets/bkw_land/bkw_island_pieces.h"
#include "assets/containers/folder_source.h"
#include "assets/formats/bkw_fsh.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/bkw_uv_anim.h"
#include "tests/kit/bkw_fsh.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/models.h"
#include "tests/support/cancel_points.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

using namespace bkw_island;
using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& text) { return {text.begin(), text.end()}; }
std::string S(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The copy written as a folder and seen through a folder source, as recognition would give it.
struct Copy {
  explicit Copy(const kit::BkwCopy& copy) {
    copy.WriteFolder(dir / "copy");
    std::string message;
    disc.source = OpenFolder((dir / "copy").string(), message);
    EXPECT_TRUE(disc.source) << message;
  }
  // Declared before disc because members are destroyed in reverse order: the source goes before
  // the folder it reads from.
  test::TempDir dir;
  BkwDisc disc;
};

// Throws when the key is absent, since there is nothing to return a reference to. The test
// framework reports the exception as a failure of the running test, with the key in its text.
const Bytes& At(const BkwIslandFiles& out, const std::string& key) {
  const auto found = out.files.find(key);
  if (found == out.files.end()) throw std::runtime_error("no file " + key);
  return found->second;
}

bool HasNote(const BkwIslandFiles& out, const std::string& note) {
  return std::find(out.notes.begin(), out.notes.end(), note) != out.notes.end();
}

// Notes are compared by their start where the rest holds figures the test does not care about.
bool HasNoteStarting(const std::vector<std::string>& notes, const std::string& start) {
  return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

// The exact descriptor text expected for each lobby folder, line ends included. The build without
// a lobby wad is compared with it byte for byte.
const char* const kDescriptors[3][2] = {
    {"data/lobby/arabian.txt",
     "ISLAND(4,\"data\\lobby\\arabian\",\"ara_isle\",\"ara_gate\",\"Sultan Sands\",0.0,15.0)\r\n"
     "SKYCOLOUR(236,178,120)\r\n"},
    {"data/lobby/water.txt",
     "ISLAND(5,\"data\\lobby\\water\",\"pol_isle\",\"pol_gate\",\"Frost Reach\",0.0,15.0)\r\n"
     "LIGHTNING(40)\r\nRAINY(1)\r\nSKYCOLOUR(150,190,230)\r\n"},
    {"data/lobby/science.txt",
     "ISLAND(6,\"data\\lobby\\science\",\"inv_isle\",\"inv_gate\",\"Realm of Gears\",0.0,15.0)\r\n"
     "SKYCOLOUR(90,60,110)\r\n"},
};

// ---- The driver

TEST(BuildBkwIslandFiles, WithoutLobbyWadMakesIslandsWithoutWavesOrSea) {
  Copy copy(kit::BkwIslandCopy());
  BkwIslandFiles out;
  std::string error;
  ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, nullptr)) << error;
  ASSERT_FALSE(out.notes.empty());
  EXPECT_EQ(out.notes[0], "no lobby.wad: the islands have no waves and the sea is the original's");
  // The missing wad is told once, as the first note, and not again for each island.
  EXPECT_FALSE(HasNoteStarting(std::vector<std::string>(out.notes.begin() + 1, out.notes.end()), "no lobby.wad"));
  for (const auto& [key, bytes] : out.files) {
    // Waves and sea would show up as three kinds of key: the sea's own folder, pictures ending in
    // wct, and the island's animation meshes.
    EXPECT_EQ(key.find("bkwsea"), std::string::npos) << key;
    EXPECT_EQ(key.find(".wct"), std::string::npos) << key;
    EXPECT_EQ(key.find("_isleM"), std::string::npos) << key;
  }
  for (const auto& [key, text] : kDescriptors) EXPECT_EQ(S(At(out, key)), text) << key;

  for (const Recipe& recipe : kRecipes) {
    const std::string folder = "data/lobby/" + std::string(recipe.lobby) + "/";
    const std::string prefix = recipe.prefix;
    Md2Model island;
    ASSERT_TRUE(ReadMd2(At(out, folder + prefix + "_isle.md2"), island, error, false)) << error;
    EXPECT_EQ(island.name, prefix + "_isle.md2");
    EXPECT_EQ(island.nodes[0].name, "Island");
    Md2Model gate;
    ASSERT_TRUE(ReadMd2(At(out, folder + prefix + "_gate.md2"), gate, error, false)) << error;
    for (const char* k : {"M1", "M2"}) {
      UvAnim anim;
      EXPECT_TRUE(ReadUvAnim(At(out, folder + prefix + "_gate" + k + ".md2"), anim, error)) << error;
    }
    EXPECT_EQ(S(At(out, folder + prefix + "_gate.sgn")), "SIGN 1\r\n");
    // Only texture lines, the same in all three lists, each naming a picture stored twice.
    const std::string list = S(At(out, folder + "qickload.txt"));
    EXPECT_EQ(S(At(out, folder + "textures/qickload.txt")), list);
    EXPECT_EQ(S(At(out, folder + "stexture/qickload.txt")), list);
    // Walks the list by its line ends, so it sees only lines closed by a carriage return and line
    // feed. Each name is then looked up in both texture folders, and At throws if one is absent.
    for (size_t at = 0, end; (end = list.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string name = list.substr(at, end - at);
      ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".tga") << name;
      EXPECT_EQ(At(out, folder + "textures/" + name), At(out, folder + "stexture/" + name));
    }
    // Every frame of the island names one of them.
    for (const Md2Texture& texture : island.textures) {
      for (const std::string& frame : texture.frames) EXPECT_NE(list.find(frame + "\r\n"), std::string::npos) << frame;
    }
    EXPECT_TRUE(HasNoteStarting(out.notes, std::string(recipe.lobby) + ": island "));
  }
  // The shared texture wad wins over the terrain wad; the terrain wad gives the rest, unchanged.
  EXPECT_EQ(At(out, "data/lobby/arabian/textures/sanded01.tga"), kit::BkwTga(2, 2, {200, 100, 50, 255}));
  EXPECT_EQ(At(out, "data/lobby/arabian/textures/cliffblend.tga"), kit::BkwTga(2, 2, {40, 40, 40, 255}));
  // FSH pictures are converted.
  EXPECT_EQ(At(out, "data/lobby/arabian/stexture/rock1.tga"), kit::BkwTga(2, 2, {0x30, 0x20, 0x10, 0xFF}));
  EXPECT_TRUE(HasNote(out, "arabian: kingtut placed at (0, 9.06, 6), scale 2.750, 1 nodes, 1 textures"));
  // The gate mesh is 2 wide and 4 tall. 7 / 2 = 3.5 is more than 6 / 4 = 1.5, so the scale is 3.5
  // and the result 7 by 14.
  EXPECT_TRUE(HasNote(out, "arabian: gate scaled 3.500 (7.0 wide, 14.0 tall) at z -14, 1 textures"));
  EXPECT_EQ(out.notes.back(), "science: island 7 nodes, 10 textures, box x -26..24 y 2..33 z -45..19");
}

TEST(BuildBkwIslandFiles, WithLobbyWadAddsWaveBandsAndTheWidenedSea) {
  Copy copy(kit::BkwIslandCopy());
  const kit::BkwLobbySpec spec;
  const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers(spec);
  BkwIslandFiles out;
  std::string error;
  ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, &lobby)) << error;
  EXPECT_EQ(out.notes[0], "sea: carried on past the island screen's reach (data/lobby/bkwsea)");
  EXPECT_FALSE(HasNoteStarting(out.notes, "waves"));

  for (const Recipe& recipe : kRecipes) {
    const std::string folder = "data/lobby/" + std::string(recipe.lobby) + "/";
    const std::string prefix = recipe.prefix;
    const std::string list = S(At(out, folder + "qickload.txt"));
    // The meshes are listed after the textures, the island first and then its two animations. Only
    // the list in the island's own folder has them.
    const std::string meshes = prefix + "_isle.md2\r\n" + prefix + "_isleM1.md2\r\n" + prefix + "_isleM2.md2\r\n";
    ASSERT_GT(list.size(), meshes.size());
    EXPECT_EQ(list.substr(list.size() - meshes.size()), meshes);
    const std::string textures = S(At(out, folder + "textures/qickload.txt"));
    EXPECT_EQ(list, textures + meshes);
    // The ripple line is 14 characters with its line end. It comes last among the textures, after
    // the pictures the pieces and the slab bound.
    EXPECT_EQ(textures.substr(textures.size() - 14), "ripple01.wct\r\n");
    // Unlike the tga pictures, which are the same in both folders, a wct picture has a separate
    // small version for stexture.
    EXPECT_EQ(S(At(out, folder + "textures/ripple01.wct")), "WCT ripple picture");
    EXPECT_EQ(S(At(out, folder + "stexture/ripple01.wct")), "WCT small ripple picture");

    Md2Model island;
    ASSERT_TRUE(ReadMd2(At(out, folder + prefix + "_isle.md2"), island, error, false)) << error;
    size_t r = 0;
    while (r < island.nodes.size() && island.nodes[r].name != "Ripple") ++r;
    ASSERT_LT(r, island.nodes.size());
    const Md2Node& band = island.nodes[r];
    // The band hangs directly under the first node, the slab.
    EXPECT_EQ(band.parent, 0);
    EXPECT_EQ(island.textures[band.faceSets[0].texture].word0, 51);
    // The mesh names the frame as tga although the picture is stored as wct.
    EXPECT_EQ(island.textures[band.faceSets[0].texture].frames, std::vector<std::string>{"ripple01.tga"});
    // All of the band lies level at height 2, which is also the lowest height of the slab.
    for (const Vec3& v : band.vertices) ASSERT_EQ(v.y, 2);
    for (int k = 1; k <= 2; ++k) {
      UvAnim anim;
      const Bytes& file = At(out, folder + prefix + "_isleM" + std::to_string(k) + ".md2");
      ASSERT_TRUE(ReadUvAnim(file, anim, error)) << error;
      // The animation carries its own file name at byte 24, and it has to be the name of the
      // island it was made for.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 24)),
                prefix + "_isleM" + std::to_string(k) + ".md2");
      ASSERT_EQ(anim.nodeAnims.size(), 1u);
      const UvNodeAnim& slide = anim.nodeAnims[0];
      // The slide names its node by the number the node has in the file, lowest byte first.
      // FileNodeIndex turns the model's index into that number, so the two must not be mixed up.
      EXPECT_EQ(slide.record[20] | (slide.record[21] << 8), FileNodeIndex(island, r));
      ASSERT_EQ(slide.tracks.size(), band.us.size());
      for (size_t j = 0; j < band.us.size(); ++j) {
        // Each texture coordinate gets a track of two keys. The first is the band's resting place,
        // and the second, at the end time, is moved along v by the drift.
        ASSERT_EQ(slide.tracks[j].size(), 2u);
        EXPECT_EQ(slide.tracks[j][0].u, band.us[j]);
        EXPECT_EQ(slide.tracks[j][1].time, k == 1 ? spec.endTime1 : spec.endTime2);
        EXPECT_NEAR(slide.tracks[j][1].v - slide.tracks[j][0].v, k == 1 ? spec.drift1 : spec.drift2, 1e-5);
      }
    }
  }
  Md2Model sea;
  ASSERT_TRUE(ReadMd2(At(out, "data/lobby/bkwsea/base.md2"), sea, error, true)) << error;
  UvAnim slides;
  ASSERT_TRUE(ReadUvAnim(At(out, "data/lobby/bkwsea/basem1.md2"), slides, error)) << error;
  EXPECT_EQ(slides.nodeAnims[0].tracks.size(), sea.nodes[0].us.size());
  // The sea's list names the meshes only; its picture is listed in the two texture folders.
  EXPECT_EQ(S(At(out, "data/lobby/bkwsea/qickload.txt")), "base.md2\r\nbasem1.md2\r\n");
  EXPECT_EQ(S(At(out, "data/lobby/bkwsea/textures/qickload.txt")), "sea01.wct\r\n");
  EXPECT_EQ(S(At(out, "data/lobby/bkwsea/stexture/qickload.txt")), "sea01.wct\r\n");
  EXPECT_EQ(S(At(out, "data/lobby/bkwsea/textures/sea01.wct")), "WCT sea picture");
  EXPECT_EQ(S(At(out, "data/lobby/bkwsea/stexture/sea01.wct")), "WCT small sea picture");
}

TEST(BuildBkwIslandFiles, NotesWhatTheLobbyWadLacks) {
  Copy copy(kit::BkwIslandCopy());
  struct Case {
    kit::BkwLobbySpec spec;
    // The notes expected at the start of the list. An empty waves text means that the waves were
    // made and no note is due.
    std::string waves, sea;
  };
  // Each spec takes away one thing, so every case shows what that one lack costs. Waves and sea
  // fail independently: the other is still made.
  kit::BkwLobbySpec noSPicture, noIsland, noSea, noGrid;
  noSPicture.bandSPicture = false;
  noIsland.island = false;
  noSea.sea = false;
  noGrid.seaHeightGrid = false;
  const std::vector<Case> cases = {
      {noSPicture, "waves: lobby.wad has no terrain/stexture/ripple01.wct, the islands have none",
       "sea: carried on past the island screen's reach (data/lobby/bkwsea)"},
      {noIsland, "waves: lobby.wad has no terrain/Jun_isle.MD2 with its two animations, the islands have none",
       "sea: carried on past the island screen's reach (data/lobby/bkwsea)"},
      {noSea, "",
       "sea: lobby.wad has no terrain/Base.MD2 with its animation, the sea is the original's"},
      // A sea without the lobby's height grid is not widened: in the lobby's place it would leave the
      // islands screen without terrain.
      {noGrid, "", "sea: Base.MD2 has no height grid for the lobby's terrain, the sea is the original's"},
  };
  for (const Case& c : cases) {
    const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers(c.spec);
    BkwIslandFiles out;
    std::string error;
    ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, &lobby)) << error;
    std::vector<std::string> expected;
    if (!c.waves.empty()) expected.push_back(c.waves);
    expected.push_back(c.sea);
    // The waves note stands before the sea note, and both before anything about the islands. Later
    // notes are left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(out.notes.begin(), out.notes.begin() + expected.size()), expected);
    const bool waves = c.waves.empty();
    EXPECT_EQ(out.files.count("data/lobby/arabian/ara_isleM1.md2"), waves ? 1u : 0u);
    EXPECT_EQ(out.files.count("data/lobby/bkwsea/base.md2"), c.spec.sea && c.spec.seaHeightGrid ? 1u : 0u);
    // Whatever the lobby wad lacks, the island itself is still built.
    EXPECT_EQ(out.files.count("data/lobby/arabian/ara_isle.md2"), 1u);
  }
}

TEST(BuildBkwIslands, WritesEveryFileUnderTheRoot) {
  Copy copy(kit::BkwIslandCopy());
  const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers();
  std::string error;
  const std::filesystem::path root = copy.dir / "out";
  ASSERT_TRUE(BuildBkwIslands(copy.disc, root.string(), error, &lobby)) << error;
  BkwIslandFiles out;
  // A second build in memory gives the expected files. Equal counts rule out extra files on disk,
  // and the loop below then compares the bytes of each.
  ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, &lobby));
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) files += entry.is_regular_file();
  EXPECT_EQ(files, out.files.size());
  for (const auto& [key, bytes] : out.files) EXPECT_EQ(B(test::ReadFile(root / key)), bytes) << key;
}

// The conversion's cancel reaches the island build, which reads several wads for every island: set at
// its first cancel point, at one inside the first island and at one of a later island, the build stops
// right there with "cancelled", reads nothing more and writes nothing.
TEST(BuildBkwIslands, StopsAtACancelAndWritesNothing) {
  Copy copy(kit::BkwIslandCopy());
  const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers();
  int whole = 0;
  {
    // Counts the cancel points of an uncancelled build. The inner block ends this observer before
    // the next ones are set up.
    kvl::test::AtCancelPoints count([&] { ++whole; });
    BkwIslandFiles out;
    std::string error;
    const std::atomic<bool> never{false};
    ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, &lobby, &never)) << error;
  }
  // With at least four points, the half and the last are real later stops and do not fall together
  // with the first.
  ASSERT_GT(whole, 3);
  for (int at : {1, 2, whole / 2, whole}) {
    const std::filesystem::path root = copy.dir / ("out" + std::to_string(at));
    std::atomic<bool> cancel{false};
    int points = 0;
    kvl::test::AtCancelPoints hold([&] {
      // Sets the flag on reaching the chosen point, so the stop does not depend on timing.
      if (++points == at) cancel = true;
    });
    std::string error;
    EXPECT_FALSE(BuildBkwIslands(copy.disc, root.string(), error, &lobby, nullptr, &cancel)) << at;
    EXPECT_EQ(error, "cancelled") << at;
    // A build that went on past the cancel would reach further points, and the count would be
    // higher than the one chosen.
    EXPECT_EQ(points, at) << at << " of " << whole;
    // Even the root folder must be absent, because the writing starts only after the whole build
    // has succeeded.
    EXPECT_FALSE(std::filesystem::exists(root)) << at;
  }
}

TEST(BuildBkwIslands, FailsWholeOrNamesTheFirstFileItCouldNotWrite) {
  // Without the water world the second island fails after the first was built in memory.
  kit::BkwCopy partial;
  partial.World("arabian").World("science");
  kit::BkwIslandWorld(partial, "arabian");
  kit::BkwIslandWorld(partial, "science");
  Copy withoutWater(partial);
  BkwIslandFiles out;
  std::string error;
  EXPECT_FALSE(BuildBkwIslandFiles(withoutWater.disc, out, error, nullptr));
  EXPECT_EQ(error, "the copy has no Data/levels/water folder");
  // The map keeps what was built before the failure, so a caller must look at the result before
  // using it. BuildBkwIslands does not write such a partial map.
  EXPECT_EQ(out.files.count("data/lobby/arabian.txt"), 1u);
  const std::filesystem::path root = withoutWater.dir / "out";
  EXPECT_FALSE(BuildBkwIslands(withoutWater.disc, root.string(), error, nullptr));
  EXPECT_FALSE(std::filesystem::exists(root));

  // A root that is a file: the descriptor's key sorts before the island's folder.
  Copy copy(kit::BkwIslandCopy());
  const std::filesystem::path file = copy.dir / "plain";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the build runs.
  std::ofstream(file) << "x";
  EXPECT_FALSE(BuildBkwIslands(copy.disc, file.string(), error, nullptr));
  EXPECT_EQ(error, "could not write " + (file / "data/lobby/arabian.txt").string() + ": Not a directory");

  // A link where an island file goes is refused, not written through.
  const std::filesystem::path linked = copy.dir / "linked";
  std::filesystem::create_directories(linked / "data/lobby");
  std::ofstream(copy.dir / "outside.txt") << "kept";
  // The link points out of the root at a file with known text. If the build wrote through it, that
  // text would change.
  std::filesystem::create_symlink(copy.dir / "outside.txt", linked / "data/lobby/arabian.txt");
  EXPECT_FALSE(BuildBkwIslands(copy.disc, linked.string(), error, nullptr));
  EXPECT_EQ(error,
            "could not write " + (linked / "data/lobby/arabian.txt").string() + ": Too many levels of symbolic links");
  EXPECT_EQ(test::ReadFile(copy.dir / "outside.txt"), "kept");
  // A hard link there is replaced by the island file, the file it shared its bytes with left as it was.
  std::filesystem::remove(linked / "data/lobby/arabian.txt");
  // A hard link is the same file under a second name. Writing into it in place would change
  // outside.txt too, so the entry itself has to be replaced.
  std::filesystem::create_hard_link(copy.dir / "outside.txt", linked / "data/lobby/arabian.txt");
  EXPECT_TRUE(BuildBkwIslands(copy.disc, linked.string(), error, nullptr)) << error;
  EXPECT_EQ(test::ReadFile(copy.dir / "outside.txt"), "kept");
  EXPECT_NE(test::ReadFile(linked / "data/lobby/arabian.txt"), "kept");

  // A disc without a source is refused with a message of its own instead of being read from.
  BkwDisc none;
  EXPECT_FALSE(BuildBkwIslands(none, (copy.dir / "x").string(), error, nullptr));
  EXPECT_EQ(error, "no source to read the copy from");
}

TEST(BuildBkwIslands, RefusesToWriteOutsideTheRoot) {
  // A sea texture named up out of the lobby's folders.
  Copy copy(kit::BkwIslandCopy());
  kit::BkwLobbySpec spec;
  spec.seaFrame = "../../../x.TGA";
  const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers(spec);
  BkwIslandFiles out;
  std::string error;
  ASSERT_TRUE(BuildBkwIslandFiles(copy.disc, out, error, &lobby)) << error;
  // The builder keeps the dotted key as it is, and the refusal comes only when files are to be
  // written. Three steps up from textures lead to data/x.wct, out of the lobby folder though still
  // under the root.
  ASSERT_EQ(out.files.count("data/lobby/bkwsea/textures/../../../x.wct"), 1u);
  const std::filesystem::path root = copy.dir / "out" / "inner";
  EXPECT_FALSE(BuildBkwIslands(copy.disc, root.string(), error, &lobby));
  EXPECT_EQ(error.rfind("refusing to write data/lobby/bkwsea/", 0), 0u) << error;
  // The root is one level deeper here, so this shows that neither it nor its parent was created
  // before the refusal.
  EXPECT_FALSE(std::filesystem::exists(copy.dir / "out"));
}

// ---- Zones and textures

struct ZoneFixture {
  explicit ZoneFixture(const kit::BkwCopy& source, const Recipe& recipe = kRecipes[0]) : copy(source), zone(recipe, notes) {
    std::string error;
    EXPECT_TRUE(zone.Open(copy.disc, error)) << error;
  }
  // The order of these members matters: zone is built with notes and opens the files in copy, so
  // both have to exist before it and outlive it.
  Copy copy;
  std::vector<std::string> notes;
  Zone zone;
};

TEST(Zone, OpensTheWorldsFolderOrSaysWhyNot) {
  kit::BkwCopy noTerrain;
  // Any file below the world's folder makes the folder exist, so that the missing wad is the first
  // thing found wrong.
  noTerrain.File("Data/levels/arabian/Standard.sam", "x");
  kit::BkwCopy badTerrain;
  badTerrain.File("Data/levels/arabian/terrain.wad", "not a wad at all, not even close");
  for (const auto& [source, message] : std::vector<std::pair<kit::BkwCopy, std::string>>{
           {kit::BkwCopy().World("water"), "the copy has no Data/levels/arabian folder"},
           {noTerrain, "arabian terrain.wad: missing"},
           {badTerrain, "arabian terrain.wad: "}}) {
    Copy copy(source);
    std::vector<std::string> notes;
    Zone zone(kRecipes[0], notes);
    std::string error;
    EXPECT_FALSE(zone.Open(copy.disc, error));
    // Only the start is compared, since the reason given by the wad reader follows it in the last
    // case.
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
  // A damaged shared texture wad only costs its pictures.
  kit::BkwCopy damaged = kit::BkwIslandCopy();
  damaged.File("Data/levels/arabian/Sharetex.wad", "damaged");
  // The intact wad is renamed away because its name differs from the damaged one only in case.
  // Otherwise the zone might find the good one.
  for (kit::BkwCopyFile& file : damaged.files) {
    if (file.path == "Data/levels/arabian/sharetex.wad") file.path = "Data/levels/arabian/other.bin";
  }
  ZoneFixture fixture(damaged);
  ASSERT_EQ(fixture.notes.size(), 1u);
  EXPECT_EQ(fixture.notes[0].rfind("arabian: Sharetex.wad: ", 0), 0u);
  EXPECT_TRUE(EndsWith(fixture.notes[0], ", its textures are not used")) << fixture.notes[0];
  EXPECT_TRUE(fixture.zone.sharetexMembers.empty());
  EXPECT_EQ(fixture.zone.layers.maps.size(), 10u);
}

// Names are matched without regard to case or ending. Gates exists in two folders and features
// wins; coaster exists in rides and deeper down, and rides wins; swing is found only by the wide
// search.
TEST(Zone, FindsWadsInFeaturesThenRidesThenAnywhere) {
  kit::BkwCopy source = kit::BkwIslandCopy();
  source.File("Data/levels/arabian/Rides/Gates.wad", "r");
  source.File("Data/levels/arabian/Rides/Coaster.wad", "r");
  source.File("Data/levels/arabian/a/b/Coaster.wad", "x");
  source.File("Data/levels/arabian/a/Swing.wad", "x");
  ZoneFixture fixture(source);
  EXPECT_EQ(fixture.zone.FindWad("gates")->path, "Data/levels/arabian/Features/Gates.wad");
  EXPECT_EQ(fixture.zone.FindWad("coaster")->path, "Data/levels/arabian/Rides/Coaster.wad");
  EXPECT_EQ(fixture.zone.FindWad("swing")->path, "Data/levels/arabian/a/Swing.wad");
  EXPECT_EQ(fixture.zone.FindWad("none"), nullptr);
}

TEST(RenameTextures, BindsEveryFrameUnderTheNameItIsWrittenAs) {
  ZoneFixture fixture(kit::BkwIslandCopy());
  Zone& zone = fixture.zone;
  // These stand for the pictures in the piece's own wad. One has the name of a picture in the
  // zone, to show which of the two is taken.
  const std::vector<BkwWadMember> own = {{"textures/cliffblend.tga", kit::BkwTga(1, 1, {9, 9, 9, 255})},
                                         {"Sign1.TGA", kit::BkwTga(1, 1, {1, 1, 1, 255})}};
  TextureLayers layers;
  layers.AddWad(own);
  Md2Model model;
  auto texture = [&](std::vector<std::string> frames, uint32_t animated) {
    Md2Texture t;
    t.frames = std::move(frames);
    // Non-zero marks a texture as animated. Its last frame, loop, is not a picture: it is renamed
    // like the others but neither bound nor reported missing.
    t.infoWord0 = animated;
    model.textures.push_back(t);
  };
  texture({"Textures\\SANDED01.tga"}, 0);
  texture({"CliffBlend.TGA"}, 0);
  texture({"a.tga", "b.tga", "loop.txt"}, 1);
  texture({"Sign.tga"}, 0);
  // Frames of an animated sign get the piece's name in front, which keeps the signs of different
  // pieces apart within the zone. The plain sign above keeps its bare name.
  texture({"Sign1.tga", "Sign2.tga", "loop"}, 1);
  // Names are brought to a form usable as a file: control characters and separators become
  // underscores, and a name with nothing left becomes texture. Two frames may end up with the same
  // name, as here.
  texture({"Bad\x01Name.tga", "..tga", "", "back\\slash"}, 0);
  RenameTextures(zone, model, "kingtut", &layers, false);
  const std::vector<std::vector<std::string>> frames = {
      {"textures_sanded01.tga"},
      {"cliffblend.tga"},
      {"a.tga", "b.tga", "loop.tga"},
      {"sign.tga"},
      {"kingtut_sign1.tga", "kingtut_sign2.tga", "loop.tga"},
      {"bad_name.tga", "texture.tga", "texture.tga", "back_slash.tga"}};
  for (size_t t = 0; t < frames.size(); ++t) EXPECT_EQ(model.textures[t].frames, frames[t]) << t;
  // The piece's own picture wins for the first binding, and that binding holds for the zone.
  EXPECT_EQ(*zone.textures.at("cliffblend"), own[0].bytes);
  EXPECT_EQ(*zone.textures.at("kingtut_sign1"), own[1].bytes);
  EXPECT_EQ(zone.textures.count("loop"), 0u);
  EXPECT_EQ(zone.textures.count("sign"), 1u);
  Md2Model later;
  later.textures.push_back(model.textures[1]);
  later.textures[0].frames = {"cliffblend.tga"};
  RenameTextures(zone, later, "island", nullptr, true);
  // The second model comes without pictures of its own, yet the name still leads to the first
  // piece's bytes. A later binding does not replace an earlier one.
  EXPECT_EQ(*zone.textures.at("cliffblend"), own[0].bytes);
  // The missing ones are named once each.
  EXPECT_EQ(std::count(fixture.notes.begin(), fixture.notes.end(),
                       "arabian: texture a not found, grey stand-in written as a.tga"),
            1);
  // The note gives the name as the mesh had it, in lower case, beside the cleaned name it was
  // written as.
  EXPECT_TRUE(HasNoteStarting(fixture.notes, "arabian: texture bad\x01name not found, grey stand-in written as bad_name.tga"));

  BkwIslandFiles out;
  WriteTextures(zone, out, "f/", "x.wct\r\n", "m.md2\r\n");
  const Bytes& grey = At(out, "f/textures/a.tga");
  // A TGA header of 18 bytes and 16 by 16 pixels of four bytes make 1042. The bytes checked below
  // are the type 2 (plain colour), the width, the 32 bits per pixel, the first pixel's grey and
  // its full alpha.
  ASSERT_EQ(grey.size(), 18u + 16 * 16 * 4);
  EXPECT_EQ(grey[2], 2);
  EXPECT_EQ(grey[12], 16);
  EXPECT_EQ(grey[16], 32);
  EXPECT_EQ(grey[18], 128);
  EXPECT_EQ(grey[21], 255);
  EXPECT_EQ(At(out, "f/stexture/cliffblend.tga"), own[0].bytes);
  // The bound pictures come first, in name order, then the extra lines handed in. The mesh lines
  // go only into the list of the outer folder.
  const std::string list = S(At(out, "f/textures/qickload.txt"));
  EXPECT_EQ(list.substr(0, 7), "a.tga\r\n");
  EXPECT_EQ(list.substr(list.size() - 7), "x.wct\r\n");
  EXPECT_EQ(S(At(out, "f/qickload.txt")), list + "m.md2\r\n");
}

TEST(WriteTextures, TakesOnlyTgaPicturesTheGameReadsAndListsNothingWhenNothingIsBound) {
  ZoneFixture fixture(kit::BkwIslandCopy());
  Bytes paletted = kit::BkwTga(2, 2, {1, 2, 3, 4});
  // Eight bits per pixel is a form that is not passed on, so this picture is replaced by the grey
  // one.
  paletted[16] = 8;
  Bytes packed24 = kit::BkwTga(2, 2, {1, 2, 3, 4});
  // Type 10 is run-length packed colour. With 24 bits it is taken and copied byte for byte,
  // without being unpacked.
  packed24[2] = 10;
  packed24[16] = 24;
  Bytes broken = kit::BkwFshSolid(2, 2, 0xFF000000);
  // Cut to 20 bytes it still passes as an FSH picture, so the failure comes from the conversion
  // and not from the recognition.
  broken.resize(20);
  ASSERT_TRUE(IsBkwFsh(broken));
  // The map holds pointers to these local vectors, so they must stay alive and unmoved until the
  // pictures are written.
  fixture.zone.textures = {{"paletted", &paletted}, {"packed", &packed24}, {"broken", &broken}};
  BkwIslandFiles out;
  WriteTextures(fixture.zone, out, "f/", "", "");
  EXPECT_EQ(At(out, "f/textures/packed.tga"), packed24);
  EXPECT_EQ(At(out, "f/textures/paletted.tga").size(), 18u + 1024);
  EXPECT_EQ(At(out, "f/textures/broken.tga"), At(out, "f/textures/paletted.tga"));
  // Only the FSH picture that did not convert is named.
  ASSERT_EQ(fixture.notes.size(), 1u);
  EXPECT_EQ(fixture.notes[0].rfind("arabian: texture broken: ", 0), 0u) << fixture.notes[0];
  EXPECT_TRUE(EndsWith(fixture.notes[0], ", grey stand-in written")) << fixture.notes[0];

  fixture.zone.textures.clear();
  BkwIslandFiles empty;
  WriteTextures(fixture.zone, empty, "f/", "e.wct\r\n", "m.md2\r\n");
  EXPECT_EQ(S(At(empty, "f/qickload.txt")), "e.wct\r\nm.md2\r\n");
  EXPECT_EQ(S(At(empty, "f/stexture/qickload.txt")), "e.wct\r\n");
  // With nothing bound only the three lists are written, holding the lines handed in.
  EXPECT_EQ(empty.files.size(), 3u);
}

// ---- Slab and pieces

TEST(MakeSlab, BuildsTopBandsPostsAndRails) {
  // Gives the rails a texture different from the posts'. In the unchanged recipe the two are the
  // same and share one texture and one count of faces.
  Recipe distinct = kRecipes[0];
  distinct.railTexture = "Rail1";
  for (const Recipe* recipe : {&kRecipes[0], static_cast<const Recipe*>(&distinct)}) {
    const Md2Model slab = MakeSlab(*recipe);
    // Compares addresses, not contents, to tell which of the two recipes is in hand.
    const bool shared = recipe == &kRecipes[0];
    ASSERT_EQ(slab.textures.size(), shared ? 4u : 5u);
    EXPECT_EQ(slab.textures[0].frames, std::vector<std::string>{"sanded01.tga"});
    EXPECT_EQ(slab.textures[0].word0, 49);
    if (!shared) {
      EXPECT_EQ(slab.textures[4].frames, std::vector<std::string>{"rail1.tga"});
    }
    ASSERT_EQ(slab.nodes.size(), 1u);
    const Md2Node& node = slab.nodes[0];
    EXPECT_EQ(node.name, "Island");
    // Faces are summed by texture, so the test does not depend on how many sets a texture is split
    // into.
    std::map<int32_t, size_t> faces;
    for (const Md2FaceSet& set : node.faceSets) faces[set.texture] += set.faceCount;
    EXPECT_EQ(faces[0], 16u * 2);           // the top's quads
    EXPECT_EQ(faces[1], (16u + 16u) * 2);   // cliff band and lip
    EXPECT_EQ(faces[2], 16u * 2);           // rock band
    // Posts are 15 boxes of six quads, 180 triangles. Rails are 14 stretches of two bars with four
    // sides each, 224 triangles. Sharing a texture they make 404.
    const size_t posts = 15 * 6 * 2, rails = 14 * 2 * 4 * 2;
    if (shared) {
      EXPECT_EQ(faces[3], posts + rails);
    } else {
      EXPECT_EQ(faces[3], posts);
      EXPECT_EQ(faces[4], rails);
    }
    // The top faces up.
    const Md2FaceSet& top = node.faceSets[0];
    for (size_t f = top.firstFace; f < size_t{top.firstFace} + top.faceCount; ++f) {
      // Faces refer to normals by index. One near 1 in y means that the corners run in the order
      // that turns the face upwards.
      EXPECT_GE(node.normals[node.faces[f].normal].y, 0.99f);
    }
    // Entries 0 to 2 of the box are the lowest x, y and z, and 3 to 5 the highest, so the slab
    // reaches from 2 up to 11.2.
    EXPECT_NEAR(slab.box[4], 11.2, 1e-4);
    EXPECT_NEAR(slab.box[1], 2, 1e-4);
  }
  // The slab's outline: its last point is computed at 2 pi, close to but not copied from the first.
  const std::vector<Vec3> ring = SlabRing(1, 9);
  // Sixteen stretches need 17 points, because the last closes the ring.
  ASSERT_EQ(ring.size(), 17u);
  EXPECT_NEAR(ring[16].x, ring[0].x, 1e-4);
  // The first point lies at about -9 - 31 * 1.1516 = -44.70. The two wave terms make the outline
  // uneven.
  EXPECT_NEAR(ring[0].z, -9 - 31 * (1 + 0.1 * std::sin(1.3) + 0.06 * std::cos(0.4)), 1e-4);
}

// The bands go round whole, one after the other: in the cliff's face set the cliff band's 16 quads
// come first, in ring order, then the lip's 16; the rock band has its own set. Positions are shared in
// the order the faces first reach them, so the cliff's foot ring comes before the lip's ring.
TEST(MakeSlab, AddsEachBandWholeInRingOrder) {
  const Md2Model slab = MakeSlab(kRecipes[0]);
  ASSERT_EQ(slab.nodes.size(), 1u);
  const Md2Node& node = slab.nodes[0];
  // The lip's ring lies a thousandth below the cliff's foot. That tiny step keeps their points
  // distinct, so each ring can be found again by exact comparison.
  const std::vector<Vec3> p = SlabRing(1, 9), q = SlabRing(0.96f, 5.5f), r = SlabRing(0.9f, 2),
                          lip = SlabRing(0.96f, 5.499f);
  auto same = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // A face's corner names a texture coordinate, and that names the vertex, so the lookup takes two
  // steps.
  auto corner = [&](size_t face, size_t k) { return node.vertices[node.uvVertex[node.faces[face].uv[k]]]; };
  // Face pair i of a band joins points i and i + 1 of its upper and lower rings, and nothing else.
  auto expectBand = [&](const Md2FaceSet& set, size_t first, const std::vector<Vec3>& upper,
                        const std::vector<Vec3>& lower, const char* band) {
    for (size_t i = 0; i < 16; ++i) {
      const Vec3 quad[4] = {upper[i], upper[i + 1], lower[i + 1], lower[i]};
      // Two triangles have six corners, and together they must touch all four points of the quad.
      // Without this check, the same triangle given twice would pass.
      std::array<bool, 4> reached{};
      for (size_t face = set.firstFace + first + 2 * i; face < set.firstFace + first + 2 * i + 2; ++face) {
        for (size_t k = 0; k < 3; ++k) {
          const Vec3 c = corner(face, k);
          const auto at = std::find_if(std::begin(quad), std::end(quad), [&](const Vec3& v) { return same(v, c); });
          ASSERT_NE(at, std::end(quad)) << band << " quad " << i << " has a corner off its rings";
          reached[static_cast<size_t>(at - std::begin(quad))] = true;
        }
      }
      EXPECT_EQ(reached, (std::array<bool, 4>{true, true, true, true})) << band << " quad " << i;
    }
  };
  ASSERT_EQ(node.faceSets.size(), 4u);  // top, cliff and lip, rock, posts and rails
  const Md2FaceSet& cliff = node.faceSets[1];
  const Md2FaceSet& rock = node.faceSets[2];
  ASSERT_EQ(cliff.texture, 1);
  // Cliff and lip have 16 quads each, (16 + 16) * 2 = 64 triangles, so the lip starts at face 32.
  ASSERT_EQ(cliff.faceCount, 64u);
  ASSERT_EQ(rock.texture, 2);
  ASSERT_EQ(rock.faceCount, 32u);
  expectBand(cliff, 0, p, q, "cliff");
  expectBand(cliff, 32, q, lip, "lip");
  expectBand(rock, 0, q, r, "rock");
  // Positions: every point of the cliff's foot ring comes before any of the lip's, and those before
  // any of the rock's foot.
  auto span = [&](const std::vector<Vec3>& ring) {
    // Starts with the lowest index too high and the highest too low, so that the first point sets
    // both. A point that is not found gives the vertex count itself and fails the check below.
    std::pair<size_t, size_t> seen{node.vertices.size(), 0};
    for (const Vec3& v : ring) {
      const auto at =
          std::find_if(node.vertices.begin(), node.vertices.end(), [&](const Vec3& w) { return same(v, w); });
      const size_t index = static_cast<size_t>(at - node.vertices.begin());
      EXPECT_LT(index, node.vertices.size());
      seen = {std::min(seen.first, index), std::max(seen.second, index)};
    }
    return seen;
  };
  const auto foot = span(q), lipRing = span(lip), rockFoot = span(r);
  // Comparing the last index of one ring with the first of the next shows that the rings do not
  // mix.
  EXPECT_LT(foot.second, lipRing.first);
  EXPECT_LT(lipRing.second, rockFoot.first);
}

// A zone over arabian whose features folder holds the given wads.
kit::BkwCopy WithWads(const std::vector<std::pair<std::string, Bytes>>& wads) {
  kit::BkwIslandWorldSpec spec;
  spec.pieces = false;
  kit::BkwCopy copy;
  copy.World("arabian");
  kit::BkwIslandWorld(copy, "arabian", spec);
  for (const auto& [name, bytes] : wads) copy.File("Data/levels/arabian/Features/" + name + ".wad", S(bytes));
  return copy;
}

TEST(PlacePiece, ChoosesTheMeshOfItsWad) {
  // Meshes ending in m1 or m2 are animations and those in a subfolder are not taken. The first
  // that remains is the piece's mesh, whatever its place in the wad.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"kingtutm1", "kingtutm2", "kingtut"}, "kingtut"},
      {{"statuem1", "statue"}, "statue"},
      {{"parts/kingtut", "statue"}, "statue"},
      {{"kingtutm1", "kingtutm2"}, ""},
  };
  for (const auto& [members, chosen] : cases) {
    std::vector<BkwWadMember> wad;
    // The root node takes the mesh's name, and by that name the test sees which mesh was placed.
    for (const std::string& m : members) wad.push_back({m + ".md2", kit::BkwPieceMesh(Stem(m), {2, 2, 2})});
    ZoneFixture fixture(WithWads({{"kingtut", BuildBkwWad(wad)}}));
    Md2Model island = MakeSlab(kRecipes[0]);
    // After the name come the height the piece is to have and its x and z on the island. The
    // capitals also show that the wad is found without regard to case.
    PlacePiece(fixture.zone, island, {"KingTut", 22, 0, 6, 0});
    if (chosen.empty()) {
      EXPECT_EQ(fixture.notes.back(), "arabian: piece kingtut: no mesh in its wad, left out");
      EXPECT_EQ(island.nodes.size(), 1u);
    } else {
      ASSERT_EQ(island.nodes.size(), 2u) << chosen;
      EXPECT_EQ(island.nodes[1].name, chosen);
    }
  }
  ZoneFixture fixture(WithWads({}));
  Md2Model island = MakeSlab(kRecipes[0]);
  PlacePiece(fixture.zone, island, {"yeti", 22, 0, 6, 0});
  EXPECT_EQ(fixture.notes.back(), "arabian: piece yeti not found in the zone, left out");
}

TEST(PlacePiece, StacksOverlappingPiecesAndScalesToThePickHeight) {
  ZoneFixture fixture(WithWads({{"a", kit::BkwPieceWad("a", {4, 8, 4})},
                                {"tall", kit::BkwPieceWad("tall", {4, 44, 4})},
                                {"flat", kit::BkwPieceWad("flat", {4, 0.005f, 4})}}));
  Md2Model island = MakeSlab(kRecipes[0]);
  // Each footprint is 4 wide, so they span x -2 to 2, -1 to 3 and 2.5 to 6.5; the third meets only
  // the second. A piece stands at 9 + 0.06 times its level, and its level is one above the highest
  // piece it overlaps: 9.06, 9.12, 9.18, and 9.06 again for the one off to the side.
  PlacePiece(fixture.zone, island, {"a", 8, 0, 0, 0});
  PlacePiece(fixture.zone, island, {"a", 8, 1, 0, 0});      // over the first
  PlacePiece(fixture.zone, island, {"a", 8, 4.5f, 0, 0});   // over the second only
  PlacePiece(fixture.zone, island, {"a", 8, 20, 0, 0});     // beside them
  PlacePiece(fixture.zone, island, {"tall", 22, -20, 0, 90});
  PlacePiece(fixture.zone, island, {"flat", 1, -20, -20, 0});
  // Positions are given without decimals, so 4.5 shows as 4. The tall piece is scaled by 22 / 44 =
  // 0.5.
  const std::vector<std::string> expected = {
      "arabian: a placed at (0, 9.06, 0), scale 1.000, 1 nodes, 1 textures",
      "arabian: a placed at (1, 9.12, 0), scale 1.000, 1 nodes, 1 textures",
      "arabian: a placed at (4, 9.18, 0), scale 1.000, 1 nodes, 1 textures",
      "arabian: a placed at (20, 9.06, 0), scale 1.000, 1 nodes, 1 textures",
      "arabian: tall placed at (-20, 9.06, 0), scale 0.500, 1 nodes, 1 textures",
      "arabian: piece flat: no geometry, left out",
  };
  EXPECT_EQ(std::vector<std::string>(fixture.notes.end() - 6, fixture.notes.end()), expected);
  // The flat piece, 0.005 tall, was left out and leaves no footprint behind.
  ASSERT_EQ(fixture.zone.footprints.size(), 5u);
  EXPECT_EQ(fixture.zone.footprints[2].level, 3);
  // The third stands on the island at its pick, its lowest point at its level's height.
  const std::vector<Matrix> world = WorldMatrices(island);
  Box box{};
  bool first = true;
  // Node 0 is the slab and each piece adds one node, so the third piece is node 3.
  for (const Vec3& v : island.nodes[3].vertices) {
    const Vec3 p = Transform(v, world[3]);
    box = first ? Box{p.x, p.y, p.z, p.x, p.y, p.z}
                : Box{std::min(box[0], p.x), std::min(box[1], p.y), std::min(box[2], p.z), std::max(box[3], p.x),
                      std::max(box[4], p.y), std::max(box[5], p.z)};
    first = false;
  }
  EXPECT_NEAR(box[1], 9.18, 1e-4);
  EXPECT_NEAR((box[0] + box[3]) / 2, 4.5, 1e-4);
  EXPECT_NEAR(box[4] - box[1], 8, 1e-4);
}

TEST(PlacePiece, DropsPlainSignsAndKeepsAnimatedOnes) {
  // A stall whose board shows only a plain sign; the lamp under the board keeps it in the island.
  kit::Mesh stall("stall");
  const uint16_t wood = stall.Texture({"stall.tga"});
  const uint16_t sign = stall.Texture({"Sign.tga"});
  stall.Node("stall").Box("stall", {-1, 0, -1}, {1, 4, 1}, 1, wood);
  // The board's only face uses the plain sign. Its top lies at 4 + 1 = 5, the height of the whole
  // stall.
  stall.Node("board", "stall", {0, 4, 0}).Quad("board", {-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}, sign);
  stall.Node("lamp", "board").Box("lamp", {-0.2f, 0, -0.2f}, {0.2f, 0.5f, 0.2f}, 1, wood);
  kit::Mesh animated("flag");
  const uint16_t cloth = animated.Texture({"Sign1.tga", "Sign2.tga", "loop.txt"});
  animated.Node("flag").Box("flag", {0, 0, 0}, {1, 2, 1}, 1, cloth);
  ZoneFixture fixture(WithWads({{"stall", BuildBkwWad({{"stall.md2", stall.Bytes()}})},
                                {"flag", BuildBkwWad({{"flag.md2", animated.Bytes()}})}}));
  Md2Model island = MakeSlab(kRecipes[0]);
  PlacePiece(fixture.zone, island, {"stall", 5, 0, 0, 0});
  PlacePiece(fixture.zone, island, {"flag", 4, 10, 0, 0});
  // 5 / 5 gives the scale of 1, so the height was measured with the sign still there. The node
  // count keeps the emptied board, while the texture count no longer has the sign.
  EXPECT_TRUE(HasNoteStarting(fixture.notes, "arabian: stall placed at (0, 9.06, 0), scale 1.000, 3 nodes, 1 textures"));
  EXPECT_TRUE(HasNoteStarting(fixture.notes, "arabian: flag placed at (10, 9.06, 0), scale 2.000, 1 nodes, 1 textures"));
  size_t board = 0;
  while (board < island.nodes.size() && island.nodes[board].name != "board") ++board;
  ASSERT_LT(board, island.nodes.size());
  // The emptied board becomes a small record without vertices or faces. It cannot go altogether,
  // because the lamp still hangs from it.
  EXPECT_TRUE(island.nodes[board].mini);
  EXPECT_EQ(island.nodes[board].flags, 512u);
  EXPECT_TRUE(island.nodes[board].vertices.empty());
  EXPECT_TRUE(island.nodes[board].faces.empty());
  for (const Md2Texture& t : island.textures) EXPECT_NE(t.frames[0], "sign.tga");
  EXPECT_EQ(fixture.zone.textures.count("sign"), 0u);
  // The animated frames stay, under names that begin with the piece's.
  EXPECT_EQ(fixture.zone.textures.count("flag_sign1"), 1u);
  EXPECT_EQ(fixture.zone.textures.count("flag_sign2"), 1u);
  // The mesh still writes and reads back.
  std::string error;
  Md2Model back;
  EXPECT_TRUE(ReadMd2(WriteMd2(island), back, error, false)) << error;
}

// ---- Gates

TEST(BuildGate, ScalesTheGateOntoTheIslandsTop) {
  struct Case {
    Vec3 lo, hi;
    float scale;
  };
  // The scale is the larger of 7 over the width and 6 over the height, so the gate ends up at
  // least 7 wide and 6 tall. The first becomes 42 by 6, the second 7 by 20. The second also lies
  // off the origin, so it must be placed by its box.
  for (const Case& c : std::vector<Case>{{{-7, 0, -0.5f}, {7, 2, 0.5f}, 3},  // 6 / 2 over 7 / 14
                                         {{-1.75f, -1, 3}, {1.75f, 9, 5}, 2}}) {  // 7 / 3.5 over 6 / 10
    kit::BkwIslandWorldSpec spec;
    spec.pieces = false;
    spec.gateLo = c.lo;
    spec.gateHi = c.hi;
    kit::BkwCopy copy;
    copy.World("arabian");
    kit::BkwIslandWorld(copy, "arabian", spec);
    ZoneFixture fixture(copy);
    BkwIslandFiles out;
    std::string error;
    ASSERT_TRUE(BuildGate(fixture.zone, out, "f/", error)) << error;
    const float w = (c.hi.x - c.lo.x) * c.scale, h = (c.hi.y - c.lo.y) * c.scale;
    char note[128];
    snprintf(note, sizeof note, "arabian: gate scaled %.3f (%.1f wide, %.1f tall) at z -14, 1 textures", c.scale, w, h);
    EXPECT_EQ(fixture.notes.back(), note);
    const Bytes& file = At(out, "f/ara_gate.md2");
    Md2Model gate;
    ASSERT_TRUE(ReadMd2(file, gate, error, false)) << error;
    Box box;
    ASSERT_TRUE(GeometryBox(gate, box));
    EXPECT_NEAR(box[1], 9, 1e-4);  // the lowest point on the top
    EXPECT_NEAR((box[0] + box[3]) / 2, 0, 1e-4);
    EXPECT_NEAR((box[2] + box[5]) / 2, -14, 1e-4);
    EXPECT_NEAR(box[4] - box[1], h, 1e-3);
    // The box stored in the file must follow the scaled vertices, as nothing else would bring it
    // up to date.
    EXPECT_EQ(gate.box, box);
    EXPECT_EQ(gate.textures[0].frames, std::vector<std::string>{"gate_a.tga"});
    EXPECT_EQ(fixture.zone.textures.count("gate_a"), 1u);
    for (const char* k : {"M1", "M2"}) {
      UvAnim anim;
      EXPECT_TRUE(ReadUvAnim(At(out, std::string("f/ara_gate") + k + ".md2"), anim, error)) << error;
    }
  }
}

TEST(BuildGate, RefusesAGateWithoutExtentAndNotesWhatItLacks) {
  // The first gate has no width and the second is only 0.005 tall. Neither gives a usable scale,
  // since both measures are divided by.
  for (const auto& [lo, hi] : std::vector<std::pair<Vec3, Vec3>>{{{0, 0, 0}, {0, 4, 1}}, {{0, 0, 0}, {2, 0.005f, 1}}}) {
    kit::BkwIslandWorldSpec spec;
    spec.gateLo = lo;
    spec.gateHi = hi;
    kit::BkwCopy copy = kit::BkwIslandCopy();
    kit::BkwCopy flat;
    flat.World("arabian");
    kit::BkwIslandWorld(flat, "arabian", spec);
    ZoneFixture fixture(flat);
    BkwIslandFiles out;
    std::string error;
    EXPECT_FALSE(BuildGate(fixture.zone, out, "f/", error));
    EXPECT_EQ(error, "arabian gates.md2 has no geometry");
    // The gate is refused before any of its files enters the map.
    EXPECT_TRUE(out.files.empty());
  }
  kit::BkwIslandWorldSpec bare;
  bare.gateAnimations = false;
  bare.gateSign = false;
  kit::BkwCopy copy;
  copy.World("arabian");
  kit::BkwIslandWorld(copy, "arabian", bare);
  ZoneFixture fixture(copy);
  BkwIslandFiles out;
  std::string error;
  ASSERT_TRUE(BuildGate(fixture.zone, out, "f/", error)) << error;
  EXPECT_EQ(out.files.size(), 1u);
  const std::vector<std::string> notes = {"arabian: gatesm1.md2 not in Gates.wad, the gate has no animation",
                                          "arabian: gatesm2.md2 not in Gates.wad, the gate has no animation",
                                          "arabian: gates.sgn not in Gates.wad, the gate has no sign description"};
  // A missing animation or sign costs only a note. These three come before the note about the
  // scale, hence the comparison of the first three.
  EXPECT_EQ(std::vector<std::string>(fixture.notes.begin(), fixture.notes.begin() + 3), notes);

  kit::BkwIslandWorldSpec gateless;
  gateless.gates = false;
  kit::BkwCopy none;
  none.World("arabian");
  kit::BkwIslandWorld(none, "arabian", gateless);
  ZoneFixture without(none);
  EXPECT_FALSE(BuildGate(without.zone, out, "f/", error));
  EXPECT_EQ(error, "the arabian zone has no features/Gates.wad");
}

// The top byte is widened so that its shift does not run into the sign of an int.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }

TEST(ScaleMeshBytes, BakesARotatedRootAndLowerCasesWholeFrameSlots) {
  // A quarter turn and a shift in the root, to see that the root's transform goes into the
  // vertices and does not remain beside them.
  const Matrix turn = Multiply(RotationY(static_cast<float>(M_PI / 2)), Translation(5, 0, 0));
  Bytes bytes = kit::BkwGateMesh({-1, 0, -0.5f}, {1, 4, 0.5f}, turn);
  // Follows two offsets: the one at 84 leads to the first texture's record, and the one 12 bytes
  // into that leads to its frame names.
  const size_t slot = U32(bytes, U32(bytes, 84) + 12);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[slot])), "Gate_A.TGA");
  // Gate_A.TGA ends at its zero in byte 10, so byte 12 lies beyond the name but inside the 20-byte
  // slot. The whole slot is put in lower case, not just the name.
  bytes[slot + 12] = 'X';  // past the terminating zero
  Md2Model before;
  std::string error;
  ASSERT_TRUE(ReadMd2(bytes, before, error, false));
  ASSERT_TRUE(ScaleMeshBytes(bytes, 2, {1, 9, -14}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[slot])), "gate_a.tga");
  EXPECT_EQ(bytes[slot + 12], 'x');
  Md2Model after;
  ASSERT_TRUE(ReadMd2(bytes, after, error, false)) << error;
  // The root is left as identity because its turn is now part of the vertices; keeping it would
  // turn the gate twice.
  EXPECT_EQ(after.nodes[0].matrix, kIdentity);
  Box box;
  ASSERT_TRUE(GeometryBox(after, box));
  // Turned a quarter about y: the 2-wide x extent now lies along z; then scaled by 2 and moved.
  EXPECT_NEAR(box[0], -1 + 1, 1e-4);
  EXPECT_NEAR(box[3], 1 + 1, 1e-4);
  // Half the old width is 1, doubled to 2, round the given z of -14. Height 0 to 4 becomes 0 to 8
  // and is lifted by 9, giving 9 to 17.
  EXPECT_NEAR(box[2], -2 - 14, 1e-4);
  EXPECT_NEAR(box[5], 2 - 14, 1e-4);
  EXPECT_NEAR(box[1], 9, 1e-4);
  EXPECT_NEAR(box[4], 17, 1e-4);
  // Normals turn with the geometry; the root's identity leaves them alone.
  for (size_t i = 0; i < before.nodes[0].normals.size(); ++i) {
    const Vec3 n = before.nodes[0].normals[i], m = after.nodes[0].normals[i];
    // The quarter turn takes z to x and x to minus z. The normals are turned but not made longer
    // by the scale.
    EXPECT_NEAR(m.x, n.z, 1e-5);
    EXPECT_NEAR(m.z, -n.x, 1e-5);
  }
  Bytes plain = kit::BkwGateMesh({-1, 0, -0.5f}, {1, 4, 0.5f});
  ASSERT_TRUE(ScaleMeshBytes(plain, 3, {0, 0, 0}));
  Md2Model plainModel;
  ASSERT_TRUE(ReadMd2(plain, plainModel, error, false));
  Md2Model plainBefore;
  ASSERT_TRUE(ReadMd2(kit::BkwGateMesh({-1, 0, -0.5f}, {1, 4, 0.5f}), plainBefore, error, false));
  EXPECT_EQ(plainModel.nodes[0].normals.size(), plainBefore.nodes[0].normals.size());
  for (size_t i = 0; i < plainBefore.nodes[0].normals.size(); ++i) {
    EXPECT_EQ(plainModel.nodes[0].normals[i].x, plainBefore.nodes[0].normals[i].x);
  }

  Bytes shortFile(183, 0);
  EXPECT_FALSE(ScaleMeshBytes(shortFile, 2, {}));
  Bytes cut = kit::BkwGateMesh({-1, 0, -0.5f}, {1, 4, 0.5f});
  // Ends the file 10 bytes after the place that the offset at 88 leads to, so what the file names
  // runs past its end.
  cut.resize(U32(cut, 88) + 10);
  EXPECT_FALSE(ScaleMeshBytes(cut, 2, {}));
}

// Writes the lowest byte first, matching what U32 reads. The four bytes must already exist.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the bits with memcpy, since reading a float through a pointer to an integer is not
// allowed by the language.
float F32At(const Bytes& b, size_t at) {
  const uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A file may lay a table's values over a later record of the same table: changing the values first
// must not change how many the later record names or where they are.
TEST(ScaleMeshBytes, ReadsEveryTableBeforeChangingWhatItNames) {
  // Texture slots: the first texture's slot runs over the second's record, whose count is 'A' (65
  // slots from 1024) and would become 'a' (97) once lower-cased.
  Bytes slots(4096, 0);
  Put32(slots, 0, kMd2Magic);
  // Records are 16 bytes from 200, so the second starts at 216, with its count at 226 and its
  // offset at 228. The first one's slot covers 212 to 231 and so lies over both.
  slots[54] = 2;
  Put32(slots, 84, 200);
  slots[210] = 1;
  Put32(slots, 212, 212);
  slots[226] = 'A';
  Put32(slots, 228, 1024);
  std::fill(slots.begin() + 1024, slots.end(), 'Q');
  ASSERT_TRUE(ScaleMeshBytes(slots, 2, {}));
  // 65 slots of 20 bytes end at 2324. The last byte before that is changed and the next is not; a
  // count read as 97 would have gone on to 2964.
  EXPECT_EQ(slots[1024 + 65 * 20 - 1], 'q');
  EXPECT_EQ(slots[1024 + 65 * 20], 'Q');

  // Shapes: the first shape's three values are the second's record; doubling the tiny numbers there
  // would turn 5 values at 1000 into 10 at 2000.
  Bytes shapes(4096, 0);
  Put32(shapes, 0, kMd2Magic);
  Put32(shapes, 152, 200);
  shapes[212] = 2;
  Put32(shapes, 232, 300);
  // The first shape at 300 has one vertex at 316, which is where the second record begins. Its y
  // is that record's count, 5, and its z the offset, 1000. As floats these are so tiny that
  // doubling them doubles the bits, to 10 and 2000.
  shapes[304] = 1;
  Put32(shapes, 308, 316);
  Put32(shapes, 320, 5);
  Put32(shapes, 324, 1000);
  for (size_t at = 1000; at < 4096; at += 4) Put32(shapes, at, 0x3F800000);  // 1.0
  ASSERT_TRUE(ScaleMeshBytes(shapes, 2, {}));
  // Five vertices are 15 floats, so number 14 is the last to be doubled and number 15 stays at 1.
  EXPECT_EQ(F32At(shapes, 1000 + 14 * 4), 2.0f);
  EXPECT_EQ(F32At(shapes, 1000 + 15 * 4), 1.0f);
  // This is where a changed offset would have led, and the value there must be untouched.
  EXPECT_EQ(F32At(shapes, 2000), 1.0f);
}

}  // namespace
}  // namespace kvl::assets
