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

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/bkw_md2.h"
#include "assets/bkw_mesh_ops.h"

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

class Mesh {
 public:
  explicit Mesh(std::string name = "kit");

  // A texture of one frame, or of several shown in turn; its index for Quad and Box.
  uint16_t Texture(std::vector<std::string> frames);
  // A geometry node placed at `at` in its parent; the first node is the root and has no parent.
  Mesh& Node(const std::string& name, const std::string& parent = "", Vec3 at = {});
  // A bare transform node without geometry; the model lists mini nodes after the geometry nodes.
  Mesh& Mini(const std::string& name, const std::string& parent, Vec3 at = {});
  // Texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) at p0 to p3.
  Mesh& Quad(const std::string& node, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, uint16_t texture);
  Mesh& Box(const std::string& node, Vec3 lo, Vec3 hi, float textureScale, uint16_t texture);
  // The height field, and a geometry node "terrain" under the root with one quad per grid quad.
  Mesh& Land(const Terrain& terrain);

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
};

// One key of a texture slide: at `time` every UV-vertex sits at its own coordinates plus (du, dv).
struct Slide {
  uint16_t time = 0;
  float du = 0;
  float dv = 0;
};

// A texture-slide animation file for the mesh: each named geometry node slides through the keys.
std::vector<uint8_t> SlideAnimation(const Mesh& mesh, const std::vector<std::string>& nodes,
                                    const std::vector<Slide>& keys, const std::string& name = "slide");

}  // namespace kvl::kit
