/*
 * Builds and owns a small dynamic mesh of eight vertices and four triangles over one texture. Make
 * prepares the descriptors, has the engine load the texture and create the mesh, then fills in
 * faces and vertices. Write, Show and Place work on that result and do nothing until Make has
 * succeeded.
 */
#include "game/interface/InterfaceGradientMesh.h"

#include <new>
#include <string>

#include "game/view/mesh_instancing.h"
#include "game/view/mesh_wrappers.h"

// Kept together on the heap because the descriptors point at each other and at the characters of
// the two strings, so none of them may move while the mesh exists.
struct UIGradientMesh::Parts {
  std::string folder, name;
  sDTextureName texture{};
  sDTextureSet textures{};
  sDSubMesh subMesh{};
  tag_sDMeshSet set{};
};

bool UIGradientMesh::Make(const char* folder, const char* textureName, const sMeshDescription& d) {
  Free();
  auto* parts = new (std::nothrow) Parts;
  if (!parts) return false;
  parts->folder = folder ? folder : "";
  parts->name = textureName ? textureName : "";
  parts->texture = {parts->name.c_str(), 7, 0};
  parts->textures.textureCount = 1;
  parts->textures.names = &parts->texture;
  parts->textures.folder = parts->folder.c_str();
  sDSubMesh& sub = parts->subMesh;
  sub.flags = DSUBMESH_NORMALS_UNCOUNTED;
  sub.numVertices = sub.numUVs = sub.numNormals = 8;
  sub.numFaces = 4;
  sub.numFaceSets = 1;
  sub.numTextures = 1;
  sub.tail.box = {{0, 0, 0}, {100, 100, 0}};
  parts->set.flags = DMESH_UI_SPACE;
  parts->set.numSubMeshes = 1;
  parts->set.subMeshes = &parts->subMesh;
  matrix = d.matrix;
  parts->set.matrix = &matrix;
  if (!DMLoadTextures(&parts->textures) || !DMCreateMesh(&parts->set, &parts->textures, parts->name.c_str(), DMBUILD_IDENTITY_LISTS)) {
    delete parts;
    return false;
  }
  // Set after both engine calls succeed, so a non-null mParts means a complete mesh; Write below
  // depends on it.
  mParts = parts;
  sFaceSet& faceSet = parts->subMesh.faceSets[0];
  faceSet.p_Texture = parts->set.model->p_Textures;
  faceSet.us_NumFaces = 4;
  faceSet.us_LastVertex = 7;
  sFace* faces = parts->set.faces;
  for (int t = 0; t < 4; ++t) faces[t] = {0, {d.triangles[t][0], d.triangles[t][1], d.triangles[t][2]}};
  Write(d);
  return true;
}

void UIGradientMesh::Write(const sMeshDescription& d) {
  if (!mParts) return;
  tag_sDMeshSet& set = mParts->set;
  for (int v = 0; v < 8; ++v) {
    sVertexPosnSet& block = set.positions[v / 4];
    block.x[v % 4] = d.vertices[v].x, block.y[v % 4] = d.vertices[v].y, block.z[v % 4] = d.vertices[v].z;
    // Each block of eight floats holds four u, then four v. Vertex 5 is lane 1 of block 1, so its
    // u is uvs[9] and its v is uvs[13].
    float* uv = set.uvs + (v / 4) * 8;
    uv[v % 4] = d.uvs[v][0], uv[4 + v % 4] = d.uvs[v][1];
    set.normals[v] = d.normals[v];
  }
}

void UIGradientMesh::Show(bool shown) {
  if (!mParts) return;
  if (shown)
    DMEnableMeshRender(&mParts->set);
  else
    DMDisableMeshRender(&mParts->set);
}

void UIGradientMesh::Place() {
  if (mParts) UpdateMeshLocalMatrix(mParts->set.mesh, &matrix);
}

void UIGradientMesh::Free() {
  if (!mParts) return;
  // Both calls read descriptors inside Parts, so Parts is deleted last.
  DMFreeTextures(&mParts->textures);
  DMFreeMesh(&mParts->set);
  delete mParts;
  mParts = nullptr;
}

const tag_sDMeshSet* UIGradientMesh::Set() const { return mParts ? &mParts->set : nullptr; }
