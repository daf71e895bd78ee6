// Until the shell's mesh wrappers and data nodes land: the game mesh the rides hold (a loaded model
// with its draw link, local matrix and embedded data), and the wrapper calls the rides make on it.
// Kept in its own namespace so the real wrappers never meet it.
#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "engine/mesh_standin.h"
#include "engine/v3e2.h"

namespace ride_glue_standin {

inline constexpr uint32_t MESH_LINKED = 0x1, MESH_NODES_BY_ID = 0x4;

struct tag_sMesh {
  uint32_t flags;
  tag_sV3E2Header* model;
  sMeshRecord* record;  // the engine's mesh record of the model
  sMatrix local;
  int16_t linkLow[2];   // the height-field cell range of a link over cells, z then x
  int16_t linkHigh[2];
  int32_t rotation;  // degrees, 0 to 359
  uint32_t embeddedReady;  // set by KVInitialiseEmbeddedData
  uint32_t embeddedUpdates;  // counts KVProcessEmbeddedData calls that did work
};

// Loads the model as a game mesh (mode 6 with secondMode); null when it cannot be read.
tag_sMesh* LoadMesh(const char* path, void* heap, int noEngineMesh, int detailBit, int secondMode);
void DestroyMesh(tag_sMesh* mesh);
int CreateMeshTypeEngineMesh(tag_sMesh* mesh);

void EnableMeshDraw(tag_sMesh* mesh);
void EnableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]);
void EnableMeshDraw(tag_sMesh* mesh, const sMatrix* matrix, int flag);
void DisableMeshDraw(tag_sMesh* mesh);
void DisableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]);
inline int IsMeshDrawEnabled(const tag_sMesh* mesh) { return mesh && (mesh->flags & MESH_LINKED) ? 1 : 0; }

void KVInitialiseEmbeddedData(tag_sMesh* mesh);
// Recomputes the data nodes' transforms; only while the mesh is linked for drawing.
void KVProcessEmbeddedData(tag_sMesh* mesh);

}  // namespace ride_glue_standin
