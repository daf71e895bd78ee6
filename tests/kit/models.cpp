#include "tests/kit/models.h"

#include <cstring>
#include <stdexcept>

#include "assets/bkw_uv_anim.h"

namespace kvl::kit {

namespace island = assets::bkw_island;

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  Put32(out, bits);
}

}  // namespace

Mesh::Mesh(std::string name) : name_(std::move(name)) {
  if (name_.size() > 19) throw std::invalid_argument("kit: model name longer than 19 characters: " + name_);
}

uint16_t Mesh::Texture(std::vector<std::string> frames) {
  if (frames.empty() || frames.size() > 64) throw std::invalid_argument("kit: a texture takes 1 to 64 frames");
  for (const std::string& frame : frames) {
    if (frame.empty() || frame.size() > 19) throw std::invalid_argument("kit: frame name of 1 to 19 characters");
  }
  island::Md2Texture texture;
  texture.infoWord0 = frames.size() > 1 ? 1 : 0;  // bit 0: frames shown in turn
  texture.frames = std::move(frames);
  textures_.push_back(std::move(texture));
  return static_cast<uint16_t>(textures_.size() - 1);
}

Mesh::Item& Mesh::Find(const std::string& name) {
  for (Item& part : items_) {
    if (part.name == name) return part;
  }
  throw std::invalid_argument("kit: no node " + name);
}

Mesh& Mesh::Node(const std::string& name, const std::string& parent, Vec3 at) {
  if (items_.empty() != parent.empty()) throw std::invalid_argument("kit: the first node, and only it, is the root");
  if (!parent.empty()) Find(parent);
  for (const Item& part : items_) {
    if (part.name == name) throw std::invalid_argument("kit: second node " + name);
  }
  Item part;
  part.name = name;
  part.parent = parent;
  part.at = at;
  items_.push_back(std::move(part));
  return *this;
}

Mesh& Mesh::Mini(const std::string& name, const std::string& parent, Vec3 at) {
  if (parent.empty()) throw std::invalid_argument("kit: a mini node needs a parent");
  Node(name, parent, at);
  items_.back().mini = true;
  return *this;
}

Mesh& Mesh::Quad(const std::string& node, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, uint16_t texture) {
  Item& part = Find(node);
  if (part.mini) throw std::invalid_argument("kit: mini node " + node + " holds no geometry");
  part.builder.Quad(p0, p1, p2, p3, 0, 0, 1, 0, 1, 1, 0, 1, texture);
  return *this;
}

Mesh& Mesh::Box(const std::string& node, Vec3 lo, Vec3 hi, float textureScale, uint16_t texture) {
  Item& part = Find(node);
  if (part.mini) throw std::invalid_argument("kit: mini node " + node + " holds no geometry");
  part.builder.Box(lo, hi, textureScale, texture);
  return *this;
}

Mesh& Mesh::Land(const Terrain& t) {
  const uint64_t quads = uint64_t{t.across} * t.down;
  const uint64_t corners = uint64_t{t.across + 1} * (t.down + 1);
  if (t.across < 1 || t.down < 1 || corners > 0xffff || !(t.quadSize > 0)) {
    throw std::invalid_argument("kit: a land grid of 1 or more quads a side, at most 65535 heights");
  }
  if ((!t.heights.empty() && t.heights.size() != corners) || (!t.quadFlags.empty() && t.quadFlags.size() != quads) ||
      (!t.quadTextures.empty() && t.quadTextures.size() != quads)) {
    throw std::invalid_argument("kit: a land grid's lists do not match its size");
  }
  auto height = [&](uint32_t c, uint32_t r) { return t.heights.empty() ? 0.0f : t.heights[r * (t.across + 1) + c]; };
  std::vector<uint8_t>& hf = heightField_;
  hf.clear();
  Put32(hf, 0);
  Put16(hf, static_cast<uint32_t>(corners));
  Put16(hf, static_cast<uint32_t>(quads));
  PutF32(hf, t.originX);
  PutF32(hf, t.originZ);
  PutF32(hf, t.quadSize);
  PutF32(hf, t.quadSize);
  Put32(hf, t.across);
  Put32(hf, t.down);
  Put32(hf, 0);
  Put32(hf, 0);
  Put32(hf, 0);  // the writer links both arrays
  Put32(hf, 0);
  for (uint32_t r = 0; r <= t.down; ++r) {
    for (uint32_t c = 0; c <= t.across; ++c) PutF32(hf, height(c, r));
  }
  for (uint64_t q = 0; q < quads; ++q) {
    Put16(hf, t.quadFlags.empty() ? 0 : t.quadFlags[q]);
    Put16(hf, t.quadTextures.empty() ? 0 : t.quadTextures[q]);
  }
  if (items_.empty()) throw std::invalid_argument("kit: land needs a root node first");
  bool made = false;
  for (const Item& part : items_) made = made || part.name == "terrain";
  if (!made) Node("terrain", items_.front().name);
  Item& land = Find("terrain");
  for (uint32_t r = 0; r < t.down; ++r) {
    for (uint32_t c = 0; c < t.across; ++c) {
      const float x0 = t.originX + c * t.quadSize, x1 = x0 + t.quadSize;
      const float z0 = t.originZ + r * t.quadSize, z1 = z0 + t.quadSize;
      const uint16_t texture = t.quadTextures.empty() ? 0 : t.quadTextures[r * t.across + c];
      land.builder.Quad({x0, height(c, r), z0}, {x0, height(c, r + 1), z1}, {x1, height(c + 1, r + 1), z1},
                        {x1, height(c + 1, r), z0}, 0, 0, 0, 1, 1, 1, 1, 0, texture);
    }
  }
  return *this;
}

island::Md2Model Mesh::Model() const {
  if (items_.empty()) throw std::invalid_argument("kit: a model needs a root node");
  island::Md2Model model;
  model.name = name_;
  model.textures = textures_;
  model.heightField = heightField_;
  // Geometry nodes first, then mini nodes: the order in which the file keeps and reads them.
  std::vector<const Item*> order;
  for (const Item& part : items_) {
    if (!part.mini) order.push_back(&part);
  }
  for (const Item& part : items_) {
    if (part.mini) order.push_back(&part);
  }
  std::map<std::string, int32_t> index;
  for (size_t i = 0; i < order.size(); ++i) index[order[i]->name] = static_cast<int32_t>(i);
  for (const Item* each : order) {
    const Item& part = *each;
    island::Md2Node node = part.builder.Build(part.name);
    node.mini = part.mini;
    node.parent = part.parent.empty() ? -1 : index.at(part.parent);
    node.matrix = island::Translation(part.at.x, part.at.y, part.at.z);
    for (const island::Md2FaceSet& set : node.faceSets) {
      if (set.texture >= static_cast<int32_t>(textures_.size())) {
        throw std::invalid_argument("kit: node " + part.name + " names a texture the model lacks");
      }
    }
    model.nodes.push_back(std::move(node));
  }
  island::RecomputeBoxes(model);
  return model;
}

std::vector<uint8_t> Mesh::Bytes() const {
  std::vector<uint8_t> bytes = island::WriteMd2(Model());
  if (bytes.empty()) throw std::invalid_argument("kit: model " + name_ + " does not fit a V3E2 file");
  return bytes;
}

std::vector<uint8_t> SlideAnimation(const Mesh& mesh, const std::vector<std::string>& nodes,
                                    const std::vector<Slide>& keys, const std::string& name) {
  const island::Md2Model model = mesh.Model();
  island::UvAnim anim;
  for (const std::string& wanted : nodes) {
    size_t at = 0;
    while (at < model.nodes.size() && (model.nodes[at].name != wanted || model.nodes[at].mini)) ++at;
    if (at == model.nodes.size()) throw std::invalid_argument("kit: no geometry node " + wanted);
    const island::Md2Node& node = model.nodes[at];
    island::UvNodeAnim slide;
    slide.record[6] = 1;
    const uint32_t number = island::FileNodeIndex(model, at);
    slide.record[20] = static_cast<uint8_t>(number);
    slide.record[21] = static_cast<uint8_t>(number >> 8);
    for (size_t k = 0; k < node.us.size(); ++k) {
      std::vector<island::UvKey> track;
      for (const Slide& key : keys) track.push_back({key.time, node.us[k] + key.du, node.vs[k] + key.dv});
      slide.tracks.push_back(std::move(track));
    }
    anim.nodeAnims.push_back(std::move(slide));
  }
  return island::WriteUvAnim(mesh.Bytes(), name, anim);
}

}  // namespace kvl::kit
