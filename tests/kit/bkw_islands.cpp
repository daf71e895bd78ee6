/*
 * Makes the meshes, pictures and animations of the islands as bytes and packs them into wads. For
 * a world, BkwIslandWorld looks up the recipe and adds or replaces files in the caller's copy, so
 * the pictures and pieces follow the names the recipe holds. For the lobby, BkwLobbyMembers builds
 * the sea and the island and returns the wad's members unpacked, which lets a caller change them
 * before packing. Animations are derived from the same geometry as their mesh, since they hold one
 * track per UV-vertex.
 */
#include "tests/kit/bkw_islands.h"

#include <cmath>
#include <cstring>

#include "assets/bkw_land/bkw_island_recipes.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/bkw_uv_anim.h"
#include "tests/kit/bkw_fsh.h"
#include "tests/kit/models.h"

namespace kvl::kit {
namespace {

namespace island = assets::bkw_island;
using island::Vec3;

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Matches the folder name exactly, case included, and throws for an unknown world, so a mistyped
// name stops the caller instead of giving an empty island.
const island::Recipe& RecipeOf(const std::string& world) {
  for (const island::Recipe& recipe : island::kRecipes) {
    if (world == recipe.levelFolder) return recipe;
  }
  throw std::invalid_argument("kit: no island recipe for " + world);
}

// A texture-slide animation of every UV-vertex of the model's geometry node at index.
std::vector<uint8_t> Slides(const island::Md2Model& model, const std::vector<uint8_t>& mesh, size_t node,
                            const std::vector<std::array<float, 3>>& keys, const std::string& name) {
  island::UvAnim anim;
  island::UvNodeAnim slide;
  slide.record[6] = 1;
  // The animation refers to the node by its number in the file, which FileNodeIndex works out from
  // the index in the model; it goes into bytes 20 and 21, low byte first.
  const uint32_t number = island::FileNodeIndex(model, node);
  slide.record[20] = static_cast<uint8_t>(number);
  slide.record[21] = static_cast<uint8_t>(number >> 8);
  const island::Md2Node& n = model.nodes[node];
  for (size_t j = 0; j < n.us.size(); ++j) {
    std::vector<island::UvKey> track;
    // A key holds a time and an offset in u and v, but the track stores absolute coordinates, so
    // the vertex's own u and v are added. With the key {100, 0.25, 0} a vertex at u = 0.5 is at u
    // = 0.75 at time 100. The time loses its fraction in the cast.
    for (const auto& key : keys) track.push_back({static_cast<uint16_t>(key[0]), n.us[j] + key[1], n.vs[j] + key[2]});
    slide.tracks.push_back(std::move(track));
  }
  anim.nodeAnims.push_back(std::move(slide));
  return island::WriteUvAnim(mesh, name, anim);
}

// Shared by BkwGateMesh and BkwGateSlides, so that mesh and animation agree on the node "gate" and
// its vertices when both get the same corners.
Mesh GateKitMesh(Vec3 lo, Vec3 hi) {
  Mesh mesh("gates");
  const uint16_t texture = mesh.Texture({"Gate_A.TGA"});
  mesh.Node("gate").Box("gate", lo, hi, 1, texture);
  return mesh;
}

}  // namespace

std::vector<uint8_t> BkwTga(uint16_t width, uint16_t height, std::array<uint8_t, 4> bgra) {
  // The 18-byte TGA header, with no image id and no colour map: type 2 is uncompressed true
  // colour, the sizes are stored low byte first (a width of 300 becomes 44, 1), followed by 32
  // bits a pixel with 8 of them alpha.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(width);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 32;
  out[17] = 8;
  for (size_t i = 0; i < size_t{width} * height; ++i) out.insert(out.end(), bgra.begin(), bgra.end());
  return out;
}

std::vector<uint8_t> BkwGateMesh(Vec3 lo, Vec3 hi, const island::Matrix& root) {
  island::Md2Model model = GateKitMesh(lo, hi).Model();
  // The kit's mesh is turned into a model first because the root's matrix is set there; every
  // other part stays as GateKitMesh made it.
  model.nodes[0].matrix = root;
  return island::WriteMd2(model);
}

std::vector<uint8_t> BkwGateSlides(Vec3 lo, Vec3 hi, const std::string& name) {
  const Mesh mesh = GateKitMesh(lo, hi);
  return SlideAnimation(mesh, {"gate"}, {{0, 0, 0}, {50, 0, 1}}, name);
}

std::vector<uint8_t> BkwPieceMesh(const std::string& name, Vec3 size, bool sign) {
  Mesh mesh(name);
  const uint16_t texture = mesh.Texture({name + ".tga"});
  // Centred on the origin in x and z with its foot at y = 0: the size {4, 8, 4} spans -2 to 2, 0
  // to 8 and -2 to 2.
  mesh.Node(name).Box(name, {-size.x / 2, 0, -size.z / 2}, {size.x / 2, size.y, size.z / 2}, 1, texture);
  if (sign) {
    const uint16_t board = mesh.Texture({"Sign.tga"});
    // The board is a child node moved up by the box's height, so it stands on top of the box
    // whatever the size.
    mesh.Node("board", name, {0, size.y, 0}).Quad("board", {-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}, board);
  }
  return mesh.Bytes();
}

std::vector<uint8_t> BkwPieceWad(const std::string& name, Vec3 size) {
  return assets::BuildBkwWad({{name + ".md2", BkwPieceMesh(name, size)},
                              {"textures/" + name + ".tga", BkwTga(4, 4, {40, 80, 120, 255})}});
}

BkwCopy& BkwIslandWorld(BkwCopy& copy, const std::string& world, const BkwIslandWorldSpec& spec,
                        const std::string& data) {
  const island::Recipe& recipe = RecipeOf(world);
  const std::string folder = data + "levels/" + world + "/";
  std::vector<assets::BkwWadMember> terrain = {
      {"terrain/" + world + ".md2", TerrainModel(FlatTerrain(2, 2))}};
  // The grey rises by 30 for each texture in the list, so the pictures can be told apart: 10 for
  // the first, 40 for the second. The rock takes a step too, though its own picture has a fixed
  // colour.
  uint8_t shade = 10;
  for (const char* stem : {recipe.topTexture, recipe.cliffTexture, recipe.rockTexture, recipe.postTexture}) {
    std::string upper = stem;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == recipe.rockTexture) {
      terrain.push_back({"Textures/" + upper + ".FSH", BkwFshSolid(2, 2, 0xFF102030)});
    } else {
      terrain.push_back({"Textures/" + upper + ".TGA", BkwTga(2, 2, {shade, shade, shade, 255})});
    }
    shade = static_cast<uint8_t>(shade + 30);
  }
  const std::string terrainPath = folder + "terrain.wad";
  bool replaced = false;
  // A terrain.wad already in the copy is overwritten in place rather than added again, which would
  // leave two files with one path.
  for (BkwCopyFile& file : copy.files) {
    if (file.path == terrainPath) {
      file.bytes = Text(assets::BuildBkwWad(terrain));
      replaced = true;
    }
  }
  if (!replaced) copy.File(terrainPath, Text(assets::BuildBkwWad(terrain)));
  if (spec.sharetex) {
    // Holds the top texture under the same stem as terrain.wad but in another colour, so a result
    // shows which of the two pictures was used.
    copy.File(folder + "sharetex.wad",
              Text(assets::BuildBkwWad({{"textures/" + std::string(recipe.topTexture) + ".tga",
                                         BkwTga(2, 2, {200, 100, 50, 255})}})));
  }
  if (spec.gates) {
    std::vector<assets::BkwWadMember> gates = {{"gates.md2", BkwGateMesh(spec.gateLo, spec.gateHi)},
                                               {"textures/gate_a.tga", BkwTga(2, 2, {1, 2, 3, 255})}};
    if (spec.gateAnimations) {
      gates.push_back({"gatesm1.md2", BkwGateSlides(spec.gateLo, spec.gateHi, "gatesm1")});
      gates.push_back({"gatesm2.md2", BkwGateSlides(spec.gateLo, spec.gateHi, "gatesm2")});
    }
    if (spec.gateSign) gates.push_back({"gates.sgn", Bytes("SIGN 1\r\n")});
    copy.File(folder + "Features/Gates.wad", Text(assets::BuildBkwWad(gates)));
  }
  if (spec.pieces) {
    // Picks without a name are skipped, and a piece wad that the copy already has is kept, so a
    // caller can add its own piece before this call.
    for (const island::Pick& pick : recipe.picks) {
      if (!pick.name) continue;
      const std::string path = folder + "Features/" + pick.name + ".wad";
      bool present = false;
      for (const BkwCopyFile& file : copy.files) present = present || file.path == path;
      if (!present) copy.File(path, Text(BkwPieceWad(pick.name, {4, 8, 4})));
    }
  }
  return copy;
}

BkwCopy BkwIslandCopy() {
  BkwCopy copy = BkwCopy::Complete();
  for (const char* world : {"arabian", "water", "science"}) BkwIslandWorld(copy, world);
  return copy;
}

// With a height grid the record is written byte by byte in the order described below, so a change
// to one field moves all that follow. The disc itself is the same with or without the grid.
island::Md2Model BkwSeaModel(float radius, const std::string& frame, bool heightGrid) {
  island::Md2Model model;
  if (heightGrid) {
    // The height field record (corner and quad counts, origin, quad size, quads across and down)
    // followed by the corners' heights and each quad's flags and texture words.
    constexpr uint32_t kAcross = 2;
    // Appends the lowest bytes of v, low byte first, whatever the byte order of the machine;
    // putFloat sends a float's bits through the same path.
    const auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) model.heightField.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto putFloat = [&](float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      put(v, 4);
    };
    put(0, 4);
    // With two quads each way there are 9 corners and 4 quads. The grid starts at -radius and each
    // quad is radius wide, so it covers -radius to radius in x and z.
    put((kAcross + 1) * (kAcross + 1), 2);
    put(kAcross * kAcross, 2);
    putFloat(-radius);
    putFloat(-radius);
    putFloat(radius);
    putFloat(radius);
    put(kAcross, 4);
    put(kAcross, 4);
    for (int i = 0; i < 4; ++i) put(0, 4);
    for (uint32_t c = 0; c < (kAcross + 1) * (kAcross + 1); ++c) putFloat(0);
    for (uint32_t q = 0; q < kAcross * kAcross; ++q) put(0, 4);
    model.flags |= island::kMd2HeightFieldFlag;  // marked for the engine, as a lobby's sea is
  }
  model.name = "base";
  island::Md2Texture water;
  water.word0 = 49;
  water.frames = {frame};
  model.textures.push_back(water);
  island::NodeBuilder builder;
  constexpr int kCorners = 8;
  const Vec3 centre = {0, 0, 0};
  std::vector<Vec3> ring;
  for (int i = 0; i < kCorners; ++i) {
    const double a = 2 * M_PI * i / kCorners;
    ring.push_back({static_cast<float>(std::cos(a) * radius), 0, static_cast<float>(std::sin(a) * radius)});
  }
  for (int i = 0; i < kCorners; ++i) {
    const Vec3& p = ring[i];
    const Vec3& q = ring[(i + 1) % kCorners];
    // The corner order centre, q, p makes the face point up; swapping p and q would turn the sea
    // upside down. The modulo above closes the ring, joining corner 7 to corner 0.
    builder.Triangle(centre, q, p, 0, 0, q.x / 200, q.z / 200, p.x / 200, p.z / 200, 0);
  }
  island::Md2Node node = builder.Build("sea");
  node.parent = -1;
  model.nodes.push_back(std::move(node));
  island::RecomputeBoxes(model);
  return model;
}

std::vector<uint8_t> BkwSeaMesh(float radius, uint16_t records, const std::string& frame, bool heightGrid) {
  std::vector<uint8_t> mesh = island::WriteMd2(BkwSeaModel(radius, frame, heightGrid));
  // Without records the file stays exactly as WriteMd2 wrote it, with neither padding nor header
  // changes.
  if (records == 0) return mesh;
  while (mesh.size() % 4) mesh.push_back(0);
  // Taken after the padding and before the records go in, so it is the offset of the first record,
  // on a multiple of 4.
  const size_t at = mesh.size();
  for (uint16_t r = 0; r < records; ++r) {
    std::vector<uint8_t> record(20, 0);
    record[0] = static_cast<uint8_t>(0x10 + r);
    record[4] = 0xAB;
    record[8] = static_cast<uint8_t>(r);
    mesh.insert(mesh.end(), record.begin(), record.end());
  }
  // The header must be brought in line with the added bytes: the record count at 72, the records'
  // offset at 124 and, at 44, the file's length less 4. All are stored low byte first, and the
  // length can only be taken once the last record is in.
  mesh[72] = static_cast<uint8_t>(records);
  mesh[73] = static_cast<uint8_t>(records >> 8);
  for (int i = 0; i < 4; ++i) mesh[124 + i] = static_cast<uint8_t>(at >> (8 * i));
  const size_t length = mesh.size() - 4;
  for (int i = 0; i < 4; ++i) mesh[44 + i] = static_cast<uint8_t>(length >> (8 * i));
  return mesh;
}

std::vector<uint8_t> BkwSeaSlides(float radius) {
  // The grid is left out here, which does not matter to the slide: the node's vertices, and so the
  // number of tracks, are the same.
  const island::Md2Model model = BkwSeaModel(radius, "Sea01.TGA", false);
  return Slides(model, island::WriteMd2(model), 0, {{0, 0, 0}, {100, 0.25f, 0}}, "basem1");
}

std::vector<assets::BkwWadMember> BkwLobbyMembers(const BkwLobbySpec& spec) {
  std::vector<assets::BkwWadMember> members;
  if (spec.sea) {
    // The picture's name follows the frame's: "Sea01.TGA" gives "sea01". A frame without a dot is
    // used whole.
    std::string stem = spec.seaFrame.substr(0, spec.seaFrame.rfind('.'));
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<uint8_t> sea = BkwSeaMesh(spec.seaRadius, spec.seaRecords, spec.seaFrame, spec.seaHeightGrid);
    // Clears only the flag in the written header, so the grid's data stays in the file unmarked.
    if (!spec.seaGridMarked) sea[48] &= static_cast<uint8_t>(~island::kMd2HeightFieldFlag);
    members.push_back({"Terrain\\Base.MD2", sea});
    members.push_back({"Terrain\\BaseM1.MD2", BkwSeaSlides(spec.seaRadius)});
    members.push_back({"terrain/textures/" + stem + ".wct", Bytes("WCT sea picture")});
    members.push_back({"terrain/stexture/" + stem + ".wct", Bytes("WCT small sea picture")});
  }
  if (spec.island) {
    // The sibling game's own island: a sand square and, along its south side, a band of eight quads
    // mapped 0 to 1 along (u) and across (v).
    island::Md2Model model;
    model.name = "jun_isle";
    island::Md2Texture sand, band;
    sand.word0 = 49;
    sand.frames = {"Sand.TGA"};
    band.word0 = 51;
    band.frames = {"Ripple01.TGA"};
    model.textures = {sand, band};
    island::NodeBuilder builder;
    const float w = spec.waveWidth, l = spec.waveLength;
    // The sand lies at height 5 and is 8 wave lengths long, 96 units by default. Its last argument
    // picks texture 0, the band's quads below pick texture 1.
    builder.Quad({0, 5, 0}, {0, 5, 40}, {8 * l, 5, 40}, {8 * l, 5, 0}, 0, 0, 0, 1, 1, 1, 1, 0, 0);
    for (int i = 0; i < 8; ++i) {
      // Each quad repeats the picture once along x; v is 0 at the sand's edge (z = 0) and 1 at z =
      // -w.
      builder.Quad({i * l, 2, 0}, {(i + 1) * l, 2, 0}, {(i + 1) * l, 2, -w}, {i * l, 2, -w}, 0, 0, 1, 0, 1, 1, 0, 1,
                   1);
    }
    island::Md2Node node = builder.Build("jun_isle");
    node.parent = -1;
    model.nodes.push_back(std::move(node));
    island::RecomputeBoxes(model);
    const std::vector<uint8_t> mesh = island::WriteMd2(model);
    members.push_back({"terrain/Jun_isle.MD2", mesh});
    // Three keys, with half the drift at half the time: by default v moves 0.25 by time 30 and 0.5
    // by time 60. The slide covers the whole node, so the sand's vertices get tracks as well as
    // the band's.
    members.push_back({"terrain/Jun_isleM1.MD2",
                       Slides(model, mesh, 0, {{0, 0, 0}, {spec.endTime1 / 2.0f, 0, spec.drift1 / 2}, {float(spec.endTime1), 0, spec.drift1}}, "jun_islem1")});
    members.push_back(
        {"terrain/Jun_isleM2.MD2", Slides(model, mesh, 0, {{0, 0, 0}, {float(spec.endTime2), 0, spec.drift2}}, "jun_islem2")});
  }
  // The band's pictures depend on their own switches, not on the island, so a wad can hold the
  // pictures without the mesh or the mesh without them.
  if (spec.bandPictures) members.push_back({"terrain/textures/ripple01.wct", Bytes("WCT ripple picture")});
  if (spec.bandSPicture) members.push_back({"terrain/stexture/ripple01.wct", Bytes("WCT small ripple picture")});
  return members;
}

std::vector<uint8_t> BkwLobbyWad(const BkwLobbySpec& spec) { return assets::BuildBkwWad(BkwLobbyMembers(spec)); }

}  // namespace kvl::kit
