/*
 * Builds the lobby islands in memory and goes to the disk only at the end. BuildBkwIslandFiles
 * measures the wave band once, then runs BuildIsland for each recipe, where one Zone collects the
 * world's wads and texture bindings while gate, slab, pieces and band feed a shared map from path
 * to bytes. Textures are stored after the meshes, because naming a mesh's pictures is what binds
 * them. A lobby lacking what the waves or the sea need costs a note, whereas a failed island ends
 * the build. BuildBkwIslands then checks the map's paths and writes it out.
 */
#include "assets/bkw_land/bkw_islands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "assets/bkw_land/bkw_island_gates.h"
#include "assets/bkw_land/bkw_island_pieces.h"
#include "assets/bkw_land/bkw_wave_bands.h"
#include "assets/containers/cancel_point.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/bkw_uv_anim.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {

using namespace bkw_island;

namespace {

// What the wave band of every island is made from, measured once per build.
struct Waves {
  bool made = false;
  RippleStyle style;
  std::vector<RippleQuad> quads;  // the band round every island: their outlines are all the same
  std::string stem;       // the band texture's, lower case, safe as a file name
  // Both pointers lead into the lobby's member list, which must stay alive and unchanged until the
  // last island is built.
  const std::vector<uint8_t>* picture = nullptr;  // terrain/textures/<stem>.wct
  const std::vector<uint8_t>* spicture = nullptr;  // terrain/stexture/<stem>.wct
};

// The wave band's outline: the slab's ring at scale 0.9 and height 2, t_0 to t_15.
std::vector<Vec3> BandOutline() {
  std::vector<Vec3> outline = SlabRing(0.9f, 2);
  outline.pop_back();
  return outline;
}

// Fills waves, or returns false with a reason. Style and quads may already be filled by then, so
// made, which is set last, tells whether the rest can be used.
bool MeasureWaves(const std::vector<BkwWadMember>& lobby, Waves& waves, std::string& reason) {
  const BkwWadMember* isle = LobbyMember(lobby, "terrain/jun_isle.md2");
  const BkwWadMember* anim1 = LobbyMember(lobby, "terrain/jun_islem1.md2");
  const BkwWadMember* anim2 = LobbyMember(lobby, "terrain/jun_islem2.md2");
  if (!isle || !anim1 || !anim2) {
    reason = "lobby.wad has no terrain/Jun_isle.MD2 with its two animations";
    return false;
  }
  if (!MeasureRipple(isle->bytes, anim1->bytes, anim2->bytes, waves.style, reason)) return false;
  waves.quads = RippleRing(BandOutline(), waves.style.width, waves.style.length);
  if (waves.quads.empty()) {
    // Too many quads for one mesh node: the islands would not fit their files.
    reason = "the wave band's quads are too small to ring an island";
    return false;
  }
  // The style names a picture file, but the wad holds .wct members: "Foam.TGA" becomes "foam" and
  // is looked up as "terrain/textures/foam.wct". Lower case is needed because LobbyMember compares
  // with lower-cased member names.
  const std::string& name = waves.style.textureName;
  const size_t dot = name.rfind('.');
  const std::string stem = Lower(dot == std::string::npos ? name : name.substr(0, dot));
  const BkwWadMember* found[2] = {};
  const char* folders[2] = {"textures/", "stexture/"};
  for (int k = 0; k < 2; ++k) {
    const std::string member = "terrain/" + std::string(folders[k]) + stem + ".wct";
    found[k] = LobbyMember(lobby, member);
    if (!found[k]) {
      reason = "lobby.wad has no " + member;
      return false;
    }
  }
  // Made safe only after the lookup, which needs the stem as the wad spells it.
  waves.stem = SafeStem(stem);
  waves.picture = &found[0]->bytes;
  waves.spicture = &found[1]->bytes;
  waves.made = true;
  return true;
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// Lines end in CR LF and the path has back slashes, unlike the output map's keys. A height of
// 12.34 is written as 12.3, and LIGHTNING and RAINY appear only for values above zero.
std::string Descriptor(const Recipe& recipe, int number) {
  char height[32];
  snprintf(height, sizeof height, "%.1f", double{recipe.lobbyHeight});
  std::string text = "ISLAND(" + std::to_string(number) + ",\"data\\lobby\\" + recipe.lobby + "\",\"" +
                     recipe.prefix + "_isle\",\"" + recipe.prefix + "_gate\",\"" + recipe.displayName + "\",0.0," +
                     height + ")\r\n";
  if (recipe.lightning > 0) text += "LIGHTNING(" + std::to_string(recipe.lightning) + ")\r\n";
  if (recipe.rainy > 0) text += "RAINY(" + std::to_string(recipe.rainy) + ")\r\n";
  text += "SKYCOLOUR(" + std::to_string(recipe.sky[0]) + "," + std::to_string(recipe.sky[1]) + "," +
          std::to_string(recipe.sky[2]) + ")\r\n";
  return text;
}

// Adds the wave band to the island and stores the island mesh with its two slide animations.
bool AddWaves(const Recipe& recipe, const Waves& waves, Md2Model& island, BkwIslandFiles& out,
              const std::string& folder, std::string& meshLines, std::string& error) {
  Md2Texture band;
  band.word0 = 51;
  band.frames = {waves.stem + ".tga"};
  // The texture goes in before the node is made, since the node refers to it by index: after five
  // others it is number 5, size() - 1.
  island.textures.push_back(band);
  Md2Node node = RippleNode(waves.quads, static_cast<uint16_t>(island.textures.size() - 1), "Ripple");
  node.parent = 0;
  node.matrix = kIdentity;
  island.nodes.push_back(std::move(node));
  const size_t r = island.nodes.size() - 1;
  RecomputeBoxes(island);
  const std::vector<uint8_t> mesh = WriteMd2(island);
  if (mesh.empty()) {
    error = std::string(recipe.lobby) + " island mesh does not fit a mesh file";
    return false;
  }
  const std::string prefix = recipe.prefix;
  out.files[folder + prefix + "_isle.md2"] = mesh;
  meshLines = prefix + "_isle.md2\r\n";
  const Md2Node& ripple = island.nodes[r];
  // The slide record addresses its node by the number in the file, which can differ from the index
  // in the model. Bytes 20 and 21 hold it low byte first, so 300 is stored as 44 and 1; without
  // this the copied record would keep the number measured in the lobby.
  const uint32_t number = FileNodeIndex(island, r);
  for (int k = 0; k < 2; ++k) {
    UvAnim anim;
    anim.animHeaderWords = waves.style.anims[k].animHeaderWords;
    anim.more = false;
    UvNodeAnim slide;
    slide.record = waves.style.records[k];
    slide.record[20] = static_cast<uint8_t>(number);
    slide.record[21] = static_cast<uint8_t>(number >> 8);
    // One track per UV corner with two keys: its own position at time 0, and that position plus
    // the drift at the end time. A corner at u 0.25 with a drift of 1 ends at 1.25. The drift is
    // the same for every corner, so the picture moves without stretching.
    for (size_t j = 0; j < ripple.us.size(); ++j) {
      slide.tracks.push_back({{0, ripple.us[j], ripple.vs[j]},
                              {waves.style.endTimes[k], ripple.us[j] + waves.style.drifts[k][0],
                               ripple.vs[j] + waves.style.drifts[k][1]}});
    }
    anim.nodeAnims.push_back(std::move(slide));
    const std::string name = prefix + "_isleM" + std::to_string(k + 1) + ".md2";
    out.files[folder + name] = WriteUvAnim(mesh, name, anim);
    meshLines += name + "\r\n";
  }
  // The band's pictures are not bound in the zone, so they are stored here and reach the quickload
  // lists through the caller's extraLines.
  out.files[folder + "textures/" + waves.stem + ".wct"] = *waves.picture;
  out.files[folder + "stexture/" + waves.stem + ".wct"] = *waves.spicture;
  return true;
}

bool BuildIsland(const BkwDisc& disc, const Recipe& recipe, int number, const Waves& waves, BkwIslandFiles& out,
                 std::string& error, const std::atomic<bool>* cancel) {
  Zone zone(recipe, out.notes, cancel);
  if (!zone.Open(disc, error)) return false;
  const std::string folder = "data/lobby/" + std::string(recipe.lobby) + "/";
  if (!BuildGate(zone, out, folder, error)) return false;
  Md2Model island = MakeSlab(recipe);
  RenameTextures(zone, island, "island", nullptr, true);
  // Each piece reads a wad of its own; a piece that cannot be read is left out, so a cancel is looked
  // at here as well as in the read.
  for (size_t k = 0; k < recipe.picks.size(); ++k) {
    // The first pick is placed even without a name; a later one without a name is an empty slot.
    if (k > 0 && !recipe.picks[k].name) continue;
    if (zone.Cancelled()) {
      error = "cancelled";
      return false;
    }
    PlacePiece(zone, island, recipe.picks[k]);
  }
  RecomputeBoxes(island);
  std::string meshLines, extraLines;
  if (waves.made) {
    if (!AddWaves(recipe, waves, island, out, folder, meshLines, error)) return false;
    extraLines = waves.stem + ".wct\r\n";
  } else {
    std::vector<uint8_t> mesh = WriteMd2(island);
    if (mesh.empty()) {
      error = std::string(recipe.lobby) + " island mesh does not fit a mesh file";
      return false;
    }
    out.files[folder + recipe.prefix + "_isle.md2"] = std::move(mesh);
  }
  // Has to follow the gate, slab and pieces, as it stores what has been bound in the zone by now.
  WriteTextures(zone, out, folder, extraLines, meshLines);
  out.files["data/lobby/" + std::string(recipe.lobby) + ".txt"] = Text(Descriptor(recipe, number));
  char note[256];
  snprintf(note, sizeof note, "island %zu nodes, %zu textures, box x %.0f..%.0f y %.0f..%.0f z %.0f..%.0f",
           island.nodes.size(), island.textures.size(), island.box[0], island.box[3], island.box[1], island.box[4],
           island.box[2], island.box[5]);
  zone.Log(note);
  return true;
}

// A key that would leave the output folder.
bool Escapes(const std::string& key) {
  // Judged part by part: "a/../b" is caught, while a name such as "a..b" passes. An empty key
  // names no file and is refused too.
  const std::filesystem::path path(key);
  if (key.empty() || key[0] == '/' || path.is_absolute() || path.has_root_name()) return true;
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

bool BuildBkwIslandFiles(const BkwDisc& disc, BkwIslandFiles& out, std::string& error,
                         const std::vector<BkwWadMember>* lobby, const std::atomic<bool>* cancel) {
  if (!disc.source) {
    error = "no source to read the copy from";
    return false;
  }
  Waves waves;
  if (lobby) {
    std::string reason;
    if (!MeasureWaves(*lobby, waves, reason)) {
      waves.made = false;
      out.notes.push_back("waves: " + reason + ", the islands have none");
    }
    std::string seaError;
    if (WriteSea(*lobby, out, seaError)) {
      out.notes.push_back("sea: carried on past the island screen's reach (data/lobby/bkwsea)");
    } else {
      out.notes.push_back("sea: " + seaError + ", the sea is the original's");
      out.seaLeft = seaError;
    }
  } else {
    out.notes.push_back("no lobby.wad: the islands have no waves and the sea is the original's");
  }
  // Islands are numbered from 4 in the order of kRecipes, so the third recipe gets 6 and
  // reordering the table renumbers them.
  int number = 4;
  for (const Recipe& recipe : kRecipes) {
    if (CancelRequested(cancel)) {
      error = "cancelled";
      return false;
    }
    const bool built = BuildIsland(disc, recipe, number++, waves, out, error, cancel);
    // A wad read that met the cancel may have been one the island goes on without (a piece): the build
    // ends as cancelled all the same.
    if (cancel != nullptr && cancel->load()) {
      error = "cancelled";
      return false;
    }
    if (!built) return false;
  }
  return true;
}

bool BuildBkwIslands(const BkwDisc& disc, const std::string& root, std::string& error,
                     const std::vector<BkwWadMember>* lobby, BkwIslandNotes* notes, const std::atomic<bool>* cancel) {
  BkwIslandFiles built;
  if (!BuildBkwIslandFiles(disc, built, error, lobby, cancel)) return false;
  if (notes != nullptr) {
    notes->notes = built.notes;
    notes->seaLeft = built.seaLeft;
  }
  // Every key is checked before the first file is written, so a refused one leaves the folder as
  // it was.
  for (const auto& [key, bytes] : built.files) {
    if (Escapes(key)) {
      error = "refusing to write " + key + " outside " + root;
      return false;
    }
  }
  for (const auto& [key, bytes] : built.files) {
    const std::filesystem::path path = std::filesystem::path(root) / key;
    // A folder that could not be made is not reported here: opening the file in it fails below and
    // gives the reason.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // A symbolic link where an island file goes is refused; a hard link there is replaced, so another
    // file is never written through it.
    const int fd = kvl::OpenReplacedFile(path.string(), O_WRONLY);
    bool ok = fd >= 0 && kvl::WriteAll(fd, bytes.data(), bytes.size());
    int reason = ok ? 0 : errno;
    // The descriptor is closed whether or not the write succeeded. A failing close counts as a
    // failed write, because a delayed write error can surface there, but it does not replace an
    // earlier reason.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      reason = errno;
    }
    if (!ok) {
      error = "could not write " + path.string() + ": " + ErrnoText(reason);
      return false;
    }
  }
  return true;
}

}  // namespace kvl::assets
