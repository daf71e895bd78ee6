// V3E2 models and texture-slide animation files made by tests, through the program's own node
// builder and mesh writer. Test support only; never part of the program.
//
//   kvl::kit::Mesh mesh("hut");
//   const uint16_t wood = mesh.Texture({"wood.tga"});
//   mesh.Node("hut").Box("hut", {0, 0, 0}, {2, 1, 2}, 1, wood);
//   mesh.Mini("door", "hut", {1, 0, 0});
//   data.Model("data:lobby:hut.md2", mesh);
//
// The same calls always give the same bytes. A name or value the file cannot hold throws
// std::invalid_argument.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::kit {

using assets::bkw_island::Vec3;

// A land grid: across x down quads from (originX, originZ), heights per grid vertex row after row
// along z, and per quad its flags (bit 0 hides it) and texture.
struct Terrain {
  float originX = 0;
  float originZ = 0;
  float quadSize = 1;
  uint32_t across = 1;
  uint32_t down = 1;
  std::vector<float> heights;  // (across + 1) x (down + 1); empty: all 0
  std::vector<uint16_t> quadFlags;  // across x down; empty: all 0
  std::vector<uint16_t> quadTextures;  // across x down; empty: all 0
};

// A path of points with index pairs, as the model's and the animation block's shape tables hold.
struct Shape {
  std::vector<Vec3> points;
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  uint32_t flags = 0;  // 0x1 closed, 0x2 Bezier, 0x8 linear, else Catmull-Rom
};

// Data attached to the model: an attachment (two words, a point) and six floats. An extended one
// (flag bit 18) keeps four more words just before its attachment.
struct Embedded {
  uint32_t flags = 0;
  uint16_t word = 0;
  Vec3 at;
  std::array<float, 6> floats{};
  std::array<uint32_t, 4> extension{};
  // A data node's record: its identifier and disable code (the record's second and third words).
  uint32_t identifier = 0;
  uint32_t disableCode = 0;
};

// One record of the model's texture table. flags is the record's flag word: 0x10 and 0x20 wrap in U
// and V, 0x1000, 0x2000 and 0x4000 load options 2, 4 and 8. A made (blank) texture has no picture
// file: flag 0x80 is added and its side goes big-endian into bytes 6 and 7 of the first frame record,
// so its one frame name is cut to 5 characters.
struct TextureRecord {
  std::vector<std::string> frames;
  uint16_t flags = 0;
  uint16_t madeSide = 0;  // 0: frames are picture files
};

class Mesh {
 public:
  explicit Mesh(std::string name = "kit");

  // A texture of one frame, or of several shown in turn; its index for Quad and Box.
  uint16_t Texture(std::vector<std::string> frames);
  uint16_t Texture(const TextureRecord& record);
  // A geometry node placed at `at` in its parent; the first node is the root and has no parent.
  Mesh& Node(const std::string& name, const std::string& parent = "", Vec3 at = {});
  // A bare transform node without geometry; the model lists mini nodes after the geometry nodes.
  Mesh& Mini(const std::string& name, const std::string& parent, Vec3 at = {});
  // Texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) at p0 to p3.
  Mesh& Quad(const std::string& node, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, uint16_t texture);
  Mesh& Box(const std::string& node, Vec3 lo, Vec3 hi, float textureScale, uint16_t texture);
  // The height field, and (with groundNode) a geometry node "terrain" under the root with one quad
  // per grid quad. The engine draws the ground from the grid itself; the node is for callers that
  // walk geometry, and cannot hold more than about 100 x 100 quads.
  Mesh& Land(const Terrain& terrain, bool groundNode = true);
  // Header flag bits set on top of the writer's own (0x2 marks a level's terrain model).
  Mesh& HeaderFlags(uint32_t flags);

  // Tables the mesh writer does not make; Bytes adds them behind what it writes.
  Mesh& AddShape(Shape shape);
  Mesh& AddEmbedded(Embedded data);
  // The node number of the first embedded record's node; the others follow in order.
  Mesh& FirstDataNode(uint16_t number);

  assets::bkw_island::Md2Model Model() const;
  std::vector<uint8_t> Bytes() const;

 private:
  struct Item {
    std::string name;
    std::string parent;
    Vec3 at;
    bool mini = false;
    assets::bkw_island::NodeBuilder builder;
  };
  Item& Find(const std::string& name);

  std::string name_;
  std::vector<assets::bkw_island::Md2Texture> textures_;
  std::vector<Item> items_;
  std::vector<uint8_t> heightField_;
  std::vector<Shape> shapes_;
  std::vector<Embedded> embedded_;
  uint16_t firstDataNode_ = 0;
  uint32_t headerFlags_ = 0;
};

// A level's terrain model: "Base" with the height grid and its ground node, cells of 10 units from
// the origin. Flat: every sample at `height`; sloped: each sample `rise` higher per cell along x and
// `riseZ` per cell along z. Cell flags (bit 0 not buildable, bit 2 the other diagonal) as given.
Terrain FlatTerrain(uint32_t across, uint32_t down, float height = 0);
Terrain SlopedTerrain(uint32_t across, uint32_t down, float rise, float riseZ = 0);
std::vector<uint8_t> TerrainModel(const Terrain& terrain);

// A terrain model whose listed cells (column, row) are ride bases: cell flags 0x80 | 0x200 and the
// model's second texture "ridebase.tga" (the first is the ground's "grass.tga").
std::vector<uint8_t> RideBaseTerrainModel(uint32_t across, uint32_t down,
                                          const std::vector<std::pair<uint32_t, uint32_t>>& cells);

// A small ride model: one box node of the given size standing on the origin.
std::vector<uint8_t> BoxRideModel(Vec3 size);

// One key of a texture slide: at `time` every UV-vertex sits at its own coordinates plus (du, dv).
struct Slide {
  uint16_t time = 0;
  float du = 0;
  float dv = 0;
};

// A texture-slide animation file for the mesh: each named geometry node slides through the keys.
std::vector<uint8_t> SlideAnimation(const Mesh& mesh, const std::vector<std::string>& nodes,
                                    const std::vector<Slide>& keys, const std::string& name = "slide");

// An animation block. Flags the records' contents imply (shape, keys, path, morph, enable list)
// are set by the writer on top of `flags`.
struct QuatKey {
  uint16_t frame = 0;
  uint16_t record = 0xFFFF;  // one of the node's 8-byte records, 0xFFFF for none
  std::array<float, 4> quat{0, 0, 0, 1};
};
struct ScaleKey {
  uint16_t frame = 0;
  Vec3 scale{1, 1, 1};
};
// One morph key record: k frames, m moved positions and k x m packed positions in the file's form
// (x in bits 0-9, y 10-19, z 20-29).
struct MorphKey {
  std::vector<uint16_t> frames;
  std::vector<uint16_t> moved;
  std::vector<uint32_t> words;
};
struct LongMorph {
  std::vector<MorphKey> keys;
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  std::array<float, 3> offset{};
  std::array<float, 3> scale{1, 1, 1};
};
struct UvAnimation {
  std::vector<std::pair<uint16_t, uint16_t>> a;
  std::vector<uint16_t> b;
  std::vector<std::pair<uint32_t, uint32_t>> bPairs;  // one per entry of b
};
struct NodeAnimation {
  uint32_t flags = 0;
  uint16_t target = 0;  // the node it drives: its number, or its identifier in meshes that name nodes so
  int32_t shape = -1;  // index into Animation::shapes
  std::vector<QuatKey> quatKeys;
  std::vector<ScaleKey> scaleKeys;
  uint32_t quatRecords = 0;  // 8-byte records the rotation keys name
  std::vector<uint8_t> easeTables;  // their bytes; empty: 0, 1, 2, ...
  std::vector<int16_t> enable;
  std::optional<std::pair<uint32_t, std::vector<float>>> path;  // first frame, values
  std::optional<LongMorph> morph;
  std::optional<std::vector<Vec3>> shortMorph;
  std::optional<UvAnimation> uv;
};
struct Animation {
  uint32_t version = 203;
  uint32_t flags = 0;
  uint32_t firstFrame = 0;
  uint32_t lastFrame = 0;
  std::vector<Shape> shapes;
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> textures;  // animated textures
  std::vector<NodeAnimation> nodes;
  std::vector<uint16_t> disabled;
};

// An animation file: the mesh's file with the block behind it and the block's version.
std::vector<uint8_t> AnimationFile(const Mesh& mesh, const Animation& animation);

}  // namespace kvl::kit
