/*
 * Edits Md2Model meshes in memory: it composes node transforms, recomputes boxes, bakes scale or
 * the root's rotation into the data, attaches one mesh to another and builds new nodes from
 * triangles. Points are row vectors, so a world matrix is the node's matrix times its parent's
 * world matrix, and Worlds supplies these to WorldMatrices and GeometryBox. AttachPiece leaves the
 * boxes of the island as they were, so RecomputeBoxes has to follow when they must cover the new
 * nodes. NodeBuilder collects triangles through Triangle, Quad and Box, and Build turns them into
 * a node with the normal order that the file format uses.
 */
#include "assets/formats/bkw_mesh_ops.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace kvl::assets::bkw_island {
namespace {

constexpr Matrix kZero = {};

// A parent index outside the node list counts as no parent, so the callers can index with it once
// this returns true.
bool HasParent(const Md2Model& model, const Md2Node& node) {
  return node.parent >= 0 && static_cast<size_t>(node.parent) < model.nodes.size();
}

// Each node computed once: it is marked before its parents, so a parent loop ends with zeros on it.
std::vector<Matrix> Worlds(const Md2Model& model, bool withRoot) {
  const size_t n = model.nodes.size();
  std::vector<Matrix> world(n, kZero);
  std::vector<uint8_t> done(n, 0);
  std::vector<size_t> chain;
  for (size_t i = 0; i < n; ++i) {
    if (done[i]) continue;
    chain.clear();
    for (size_t at = i;;) {
      done[at] = 1;
      chain.push_back(at);
      if (!HasParent(model, model.nodes[at])) break;
      const size_t parent = static_cast<size_t>(model.nodes[at].parent);
      if (done[parent]) break;
      at = parent;
    }
    // The chain runs from child to ancestor, so it is walked backwards to have a parent's world
    // matrix ready before its children need it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Md2Node& node = model.nodes[*it];
      if (!HasParent(model, node)) {
        // Without the root's own matrix the results are relative to the root's frame.
        world[*it] = withRoot ? node.matrix : kIdentity;
      } else {
        world[*it] = Multiply(node.matrix, world[static_cast<size_t>(node.parent)]);
      }
    }
  }
  return world;
}

// The first point sets both corners. Merging it into a zeroed box would wrongly keep the origin
// inside: the single point (5, 5, 5) would give a box from 0 to 5.
void Grow(Box& box, const Vec3& p, bool first) {
  if (first) {
    box = {p.x, p.y, p.z, p.x, p.y, p.z};
    return;
  }
  box[0] = std::min(box[0], p.x);
  box[1] = std::min(box[1], p.y);
  box[2] = std::min(box[2], p.z);
  box[3] = std::max(box[3], p.x);
  box[4] = std::max(box[4], p.y);
  box[5] = std::max(box[5], p.z);
}

// v.x r0 + v.y r1 + v.z r2 over the first three columns.
Vec3 Rotate(const Vec3& v, const Matrix& r) {
  return {v.x * r[0] + v.y * r[4] + v.z * r[8], v.x * r[1] + v.y * r[5] + v.z * r[9],
          v.x * r[2] + v.y * r[6] + v.z * r[10]};
}

std::string Lower(const std::string& text) {
  std::string out = text;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Frame names are compared without regard to case, in order. infoWord8 takes no part, so textures
// that differ only there count as the same.
bool SameTexture(const Md2Texture& a, const Md2Texture& b) {
  if (a.word0 != b.word0 || a.word1 != b.word1 || a.infoWord0 != b.infoWord0) return false;
  if (a.frames.size() != b.frames.size()) return false;
  for (size_t i = 0; i < a.frames.size(); ++i) {
    if (Lower(a.frames[i]) != Lower(b.frames[i])) return false;
  }
  return true;
}

}  // namespace

Matrix IdentityMatrix() { return kIdentity; }

Matrix Translation(float x, float y, float z) {
  Matrix m = kIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// For row vectors, a quarter turn takes +x to -z and +z to +x.
Matrix RotationY(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// With row vectors the left matrix applies first, so Multiply(local, parent) goes from the node's
// space through its parent's.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      m[4 * i + j] = sum;
    }
  }
  return m;
}

Vec3 Transform(const Vec3& p, const Matrix& m) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

std::vector<Matrix> WorldMatrices(const Md2Model& model) { return Worlds(model, true); }

// Measures all vertices in the root's frame, without the root's own matrix. Returns false and
// leaves box untouched when the model has no vertices.
bool GeometryBox(const Md2Model& model, Box& box) {
  const std::vector<Matrix> world = Worlds(model, false);
  bool any = false;
  Box found{};
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    for (const Vec3& v : model.nodes[i].vertices) {
      Grow(found, Transform(v, world[i]), !any);
      any = true;
    }
  }
  if (any) box = found;
  return any;
}

// Node boxes are in each node's own space, while the model box is in the root's frame. A node
// without vertices gets a zero box, and a model without any vertices keeps its old model box.
void RecomputeBoxes(Md2Model& model) {
  for (Md2Node& node : model.nodes) {
    node.box = {};
    for (size_t k = 0; k < node.vertices.size(); ++k) Grow(node.box, node.vertices[k], k == 0);
  }
  Box box;
  if (GeometryBox(model, box)) model.box = box;
}

void BakeScale(Md2Model& model, float s) {
  for (Md2Node& node : model.nodes) {
    for (Vec3& v : node.vertices) v = {v.x * s, v.y * s, v.z * s};
    // Only the translation is scaled, because the vertices already carry the factor through the
    // rotation part. With a vertex at 2, an offset of 3 and s = 10, the result is 20 + 30 = 50,
    // ten times the former 5.
    for (int k = 12; k < 15; ++k) node.matrix[k] *= s;
    for (float& f : node.box) f *= s;
  }
  for (float& f : model.box) f *= s;
}

// Moves the root's rotation part into its vertices, normals and direct children, then makes its
// matrix the identity. The root's translation is dropped in both branches.
void BakeRoot(Md2Model& model) {
  if (model.nodes.empty()) return;
  Md2Node& root = model.nodes[0];
  const Matrix r = root.matrix;
  const bool plain = r[0] == 1 && r[1] == 0 && r[2] == 0 && r[3] == 0 && r[4] == 0 && r[5] == 1 && r[6] == 0 &&
                     r[7] == 0 && r[8] == 0 && r[9] == 0 && r[10] == 1 && r[11] == 0;
  if (plain) {
    root.matrix = kIdentity;
    return;
  }
  for (Vec3& v : root.vertices) v = Rotate(v, r);
  for (Vec3& n : root.normals) n = Rotate(n, r);
  Matrix rotation = r;
  rotation[12] = 0;
  rotation[13] = 0;
  rotation[14] = 0;
  rotation[15] = 1;
  for (size_t i = 1; i < model.nodes.size(); ++i) {
    // Deeper nodes need no change, as they inherit the rotation through these children.
    if (model.nodes[i].parent == 0) model.nodes[i].matrix = Multiply(model.nodes[i].matrix, rotation);
  }
  root.matrix = kIdentity;
  RecomputeBoxes(model);
}

// Adds the piece's nodes below the island's root, with placement in place of the piece root's own
// matrix. Both checks come before the first change, so a failure leaves the island as it was.
bool AttachPiece(Md2Model& island, const Md2Model& piece, const Matrix& placement, std::string& error) {
  if (piece.nodes.empty() || piece.nodes[0].parent >= 0 || piece.nodes[0].mini) {
    error = "piece whose root is not a geometry node";
    return false;
  }
  if (island.nodes.empty() || island.nodes[0].parent >= 0) {
    error = "island mesh without a root node";
    return false;
  }
  const size_t n = piece.nodes.size();
  // Marks geometry nodes and their ancestors. Mini nodes that lead to no geometry stay unmarked
  // and are not copied.
  std::vector<uint8_t> kept(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (piece.nodes[i].mini) continue;
    // At most one step per node, so a parent loop cannot hold the walk.
    size_t at = i;
    for (size_t steps = 0; steps <= n; ++steps) {
      kept[at] = 1;
      if (!HasParent(piece, piece.nodes[at])) break;
      at = static_cast<size_t>(piece.nodes[at].parent);
    }
  }
  std::vector<int32_t> textureMap;
  for (const Md2Texture& texture : piece.textures) {
    const auto same = std::find_if(island.textures.begin(), island.textures.end(),
                                   [&](const Md2Texture& t) { return SameTexture(t, texture); });
    if (same != island.textures.end()) {
      textureMap.push_back(static_cast<int32_t>(same - island.textures.begin()));
    } else {
      textureMap.push_back(static_cast<int32_t>(island.textures.size()));
      // The search covers textures added in this loop too, so equal textures within the piece also
      // end up as one.
      island.textures.push_back(texture);
    }
  }
  // New indices are assigned in a pass of their own, since a child may come before its parent.
  // With 10 island nodes and the middle one of three piece nodes dropped, they become 10, -1 and
  // 11.
  std::vector<int32_t> newIndex(n, -1);
  int32_t next = static_cast<int32_t>(island.nodes.size());
  for (size_t i = 0; i < n; ++i) {
    if (kept[i]) newIndex[i] = next++;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!kept[i]) continue;
    Md2Node node = piece.nodes[i];
    if (!HasParent(piece, node)) {
      node.parent = 0;
      node.matrix = placement;
    } else {
      // Never -1 here, because the ancestors of a kept node are kept as well.
      node.parent = newIndex[static_cast<size_t>(node.parent)];
    }
    for (Md2FaceSet& set : node.faceSets) {
      if (set.texture >= 0 && static_cast<size_t>(set.texture) < textureMap.size()) {
        set.texture = textureMap[static_cast<size_t>(set.texture)];
      }
    }
    island.nodes.push_back(std::move(node));
  }
  return true;
}

void NodeBuilder::Triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, float u0, float v0, float u1, float v1,
                           float u2, float v2, uint16_t texture) {
  tris_.push_back({{p0, p1, p2}, {u0, u1, u2}, {v0, v1, v2}, texture});
}

// Splits along the diagonal from p0 to p2, so the corners must be given in order around the edge.
void NodeBuilder::Quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u0, float v0, float u1,
                       float v1, float u2, float v2, float u3, float v3, uint16_t texture) {
  Triangle(p0, p1, p2, u0, v0, u1, v1, u2, v2, texture);
  Triangle(p0, p2, p3, u0, v0, u2, v2, u3, v3, texture);
}

// Texture coordinates are the corner's position divided by k, so the texture repeats every k
// units: with k = 4, a corner at x = 8 gets u = 2. k must not be zero.
void NodeBuilder::Box(const Vec3& lo, const Vec3& hi, float k, uint16_t texture) {
  // Per face: the four corners (0 picks lo, 1 picks hi, per axis) and which two axes give u and v.
  struct Face {
    std::array<std::array<int, 3>, 4> corners;
    int u, v;
  };
  // The corner order makes the normals computed in Build point outward, provided lo is below hi on
  // each axis.
  static constexpr std::array<Face, 6> kFaces = {{
      {{{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}}, 0, 2},
      {{{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, 0, 2},
      {{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, 0, 1},
      {{{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}, 0, 1},
      {{{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}}, 2, 1},
      {{{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}, 2, 1},
  }};
  for (const Face& face : kFaces) {
    std::array<Vec3, 4> p;
    std::array<float, 4> u, v;
    for (int c = 0; c < 4; ++c) {
      const auto& pick = face.corners[c];
      p[c] = {pick[0] ? hi.x : lo.x, pick[1] ? hi.y : lo.y, pick[2] ? hi.z : lo.z};
      const float axis[3] = {p[c].x, p[c].y, p[c].z};
      u[c] = axis[face.u] / k;
      v[c] = axis[face.v] / k;
    }
    Quad(p[0], p[1], p[2], p[3], u[0], v[0], u[1], v[1], u[2], v[2], u[3], v[3], texture);
  }
}

// Joins equal positions into one vertex but gives each triangle corner its own UV-vertex. A single
// Box yields 12 faces, 8 vertices, 36 UV-vertices and 36 + 12 = 48 normals.
Md2Node NodeBuilder::Build(const std::string& name) const {
  Md2Node node;
  node.name = name;
  // The set yields each texture once in ascending order, and each gets one face set with a
  // continuous run of faces and UV-vertices.
  std::set<uint16_t> textures;
  for (const Tri& tri : tris_) textures.insert(tri.texture);
  std::map<std::tuple<float, float, float>, uint16_t> positions;
  std::vector<Vec3> faceNormals;
  for (uint16_t texture : textures) {
    Md2FaceSet set;
    set.texture = texture;
    set.firstFace = static_cast<uint16_t>(node.faces.size());
    set.firstUv = static_cast<uint16_t>(node.uvVertex.size());
    for (const Tri& tri : tris_) {
      if (tri.texture != texture) continue;
      const Vec3 a = {tri.corner[1].x - tri.corner[0].x, tri.corner[1].y - tri.corner[0].y,
                      tri.corner[1].z - tri.corner[0].z};
      const Vec3 b = {tri.corner[2].x - tri.corner[0].x, tri.corner[2].y - tri.corner[0].y,
                      tri.corner[2].z - tri.corner[0].z};
      Vec3 n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
      const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
      // A triangle with almost no area has no usable direction, so it gets an upward normal and
      // the division by zero is avoided.
      if (length > 1e-12) {
        n = {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
      } else {
        n = {0, 1, 0};
      }
      Md2Face face;
      for (int c = 0; c < 3; ++c) {
        const Vec3& p = tri.corner[c];
        // An existing position keeps its first index; the size passed in is used only when the
        // position is new.
        const auto [at, added] = positions.try_emplace({p.x, p.y, p.z}, static_cast<uint16_t>(node.vertices.size()));
        if (added) node.vertices.push_back(p);
        face.uv[c] = static_cast<uint16_t>(node.uvVertex.size());
        node.uvVertex.push_back(at->second);
        node.us.push_back(tri.us[c]);
        node.vs.push_back(tri.vs[c]);
        node.normals.push_back(n);
      }
      faceNormals.push_back(n);
      node.faces.push_back(face);
    }
    set.faceCount = static_cast<uint16_t>(node.faces.size() - set.firstFace);
    // lastUv is inclusive. The subtraction cannot go below zero, as each texture in the set comes
    // from at least one triangle.
    set.lastUv = static_cast<uint16_t>(node.uvVertex.size() - 1);
    node.faceSets.push_back(set);
  }
  const size_t uvCount = node.uvVertex.size();
  // Face normals go after all UV-vertex normals, so face i uses index uvCount + i. These indices
  // can be set only now, once the final UV count is known.
  node.normals.insert(node.normals.end(), faceNormals.begin(), faceNormals.end());
  for (size_t i = 0; i < node.faces.size(); ++i) node.faces[i].normal = static_cast<uint16_t>(uvCount + i);
  for (size_t k = 0; k < node.vertices.size(); ++k) Grow(node.box, node.vertices[k], k == 0);
  return node;
}

}  // namespace kvl::assets::bkw_island
