// Moving geometry inside a V3E2 mesh model: the matrix kit, world matrices, boxes, scaling, baking
// the root's transform and attaching one model under another's root.
#pragma once

#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"

namespace kvl::assets::bkw_island {

Matrix IdentityMatrix();
Matrix Translation(float x, float y, float z);
// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
Matrix RotationY(float angle);
// Transforming by A x B is transforming by A, then by B.
Matrix Multiply(const Matrix& a, const Matrix& b);
Vec3 Transform(const Vec3& p, const Matrix& m);

// One world matrix per node, the root's own matrix included. Nodes on a parent loop get zeros.
std::vector<Matrix> WorldMatrices(const Md2Model& model);
// The box of every vertex in the root's frame; false, box untouched, without vertices.
bool GeometryBox(const Md2Model& model, Box& box);
// Node boxes from their own vertices (zeros without any), then the model box when it has vertices.
void RecomputeBoxes(Md2Model& model);
// Vertices, node translations and boxes times s; normals and boxExtra kept.
void BakeScale(Md2Model& model, float s);
// Folds the root's rotation and scale into its geometry and its children; the root gets the identity.
void BakeRoot(Md2Model& model);
// Copies the piece's geometry nodes and their ancestors under the island's root, placed by
// placement, reusing the island's equal textures. On failure the island is unchanged.
bool AttachPiece(Md2Model& island, const Md2Model& piece, const Matrix& placement, std::string& error);

// New geometry from triangles, quads and boxes: shared positions, one UV-vertex per corner, flat
// normals and one face set per texture.
class NodeBuilder {
 public:
  struct Tri {
    std::array<Vec3, 3> corner;
    std::array<float, 3> us = {0, 0, 0};
    std::array<float, 3> vs = {0, 0, 0};
    uint16_t texture = 0;
  };

  void Triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, float u0, float v0, float u1, float v1, float u2,
                float v2, uint16_t texture);
  // The triangles (p0, p1, p2) and (p0, p2, p3).
  void Quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u0, float v0, float u1, float v1,
            float u2, float v2, float u3, float v3, uint16_t texture);
  // Six outward faces; texture coordinates are the in-plane coordinates divided by scale.
  void Box(const Vec3& lo, const Vec3& hi, float scale, uint16_t texture);
  Md2Node Build(const std::string& name) const;

  const std::vector<Tri>& Tris() const { return tris_; }

 private:
  std::vector<Tri> tris_;
};

}  // namespace kvl::assets::bkw_island
