// Dynamic mesh sets: models that game code fills at run time (water, blueprints, track, interface
// gradients), built from a list of sub-mesh descriptors over a texture set of named textures. The
// engine reads them to choose their texture folders; the game builds, instances and frees them.
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"

struct tag_sMesh;

inline constexpr uint32_t DTEXTURES_LOADED = 0x1;

// One named texture of a set: its file name, texture flags and scroll rate.
struct sDTextureName {
  const char* name;
  uint32_t flags;
  float scrollRate;
};

struct sDTextureSet {
  uint32_t flags;  // DTEXTURES_LOADED
  uint32_t textureCount;
  const sDTextureName* names;
  sTextureInfo* records;  // the texture records every mesh over the set shares, null until built
  int32_t useCount;       // meshes built over the records
  const char* folder;        // where the textures are looked for first
  const char* sharedFolder;  // then here
};

inline constexpr uint32_t DSUBMESH_NORMALS_UNCOUNTED = 0x4;

// The 32 bytes a sub-mesh's node takes from its descriptor: its box and area.
struct sDSubMeshTail {
  sAlignedBox box;
  int8_t area[4];
  uint32_t spare;
};
static_assert(sizeof(sDSubMeshTail) == 32);

// One node of a dynamic mesh set: its capacities, and once built the node and face sets it fills.
struct sDSubMesh {
  uint32_t flags;        // DSUBMESH_NORMALS_UNCOUNTED: no normal per vertex
  uint32_t numFaces;     // 8-byte face records
  uint32_t numVertices;  // positions, in blocks of four
  uint32_t numUVs;       // texture coordinates, in blocks of four
  uint32_t numFaceSets;  // 16-byte face sets
  uint32_t numNormals;   // normals besides one per vertex
  sDSubMeshTail tail;
  uint32_t numTextures;
  tag_sNode* node;     // in the built model
  sFaceSet* faceSets;  // the node's
};

inline constexpr uint32_t DMESH_IDENTITY_LISTS = 0x8, DMESH_UI_SPACE = 0x1000, DMESH_BUILT = 0x2000,
                          DMESH_RENDERING = 0x4000, DMESH_OWNS_TEXTURES = 0x8000;
// Build flags of DMCreateMesh.
inline constexpr uint32_t DMBUILD_IDENTITY_LISTS = 0x1, DMBUILD_DRAW_LATE = 0x2;

struct tag_sDMeshSet {
  uint32_t flags;
  uint32_t numSubMeshes;
  sDSubMesh* subMeshes;
  sMatrix* matrix;  // drawn with this local matrix when set
  tag_sV3E2Header* model;
  tag_sMesh* mesh;
  uint32_t numTextures;
  sDTextureSet* textures;
  // Views of the built model's pools.
  sVertexPosnSet* positions;
  s3DPoint* normals;
  float* uvs;  // blocks of four u then four v
  sFace* faces;
  // The cell rectangle it is drawn over (z then x), while DMESH_RENDERING came with one.
  int16_t cellLow[2], cellHigh[2];
  int32_t overCells;
  tag_sDMeshSet* next;  // lists of sets kept by their owners
};
