// The dynamic mesh behind an interface gradient: one sub-mesh of eight vertices and four triangles
// over one texture of the interface's texture folder, drawn with the gradient's matrix.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

// What a gradient draws: its triangles, vertices, texture coordinates and normals.
struct sMeshDescription {
  int32_t triangleCount, vertexCount, uvCount, textureCount;
  s3DPoint vertices[8];
  float uvs[8][2];
  s3DPoint normals[8];
  uint16_t triangles[4][3];
  sMatrix matrix;
};

struct tag_sDMeshSet;

class UIGradientMesh {
 public:
  UIGradientMesh() = default;
  UIGradientMesh(const UIGradientMesh&) = delete;
  UIGradientMesh& operator=(const UIGradientMesh&) = delete;
  ~UIGradientMesh() { Free(); }

  // Loads the texture and builds the mesh from the description; false when it cannot be built.
  bool Make(const char* folder, const char* textureName, const sMeshDescription& description);
  // Rewrites the vertices, texture coordinates and normals in place.
  void Write(const sMeshDescription& description);
  void Show(bool shown);
  // Hands the matrix to the engine mesh.
  void Place();
  void Free();
  const tag_sDMeshSet* Set() const;

  sMatrix matrix{};

 private:
  struct Parts;
  Parts* mParts = nullptr;
};
