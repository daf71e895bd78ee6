// The game mesh over a loaded model, cheap instances of it that share the master's bulky parts, and
// the switches that put a mesh into the engine's render grid and take it out again.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "engine/models/v3e2.h"
#include "engine/scene/mesh.h"

struct sDataNodeState;
struct tag_sRideAnimSet;

inline constexpr uint32_t MESH_LINKED = 0x1, MESH_NODES_BY_ID = 0x4, MESH_LOCAL_MATRIX = 0x8, MESH_UI_SPACE = 0x10;

// Instance flags: which parts an instance owns a copy of.
inline constexpr uint32_t INSTANCE_NODES = 0x1, INSTANCE_VERTICES = 0x4, INSTANCE_NORMALS = 0x8, INSTANCE_NODE_UVS = 0x10,
                          INSTANCE_FACES = 0x20, INSTANCE_FACE_TEXTURES = 0x40, INSTANCE_UVS = 0x80,
                          INSTANCE_VERTICES_MARK = 0x100, INSTANCE_TEXTURES = 0x200,
                          INSTANCE_HIDE_EXCEPT = 0x1000;

struct tag_sMesh {
  uint32_t flags;
  tag_sV3E2Header* model;
  tag_sMesh* master;  // null for a master; an instance's is always a master
  void* textureHandle;
  CMesh* engineMesh;        // null until CreateEngineMesh
  CMesh* sharedEngineMesh;  // a master's, closed when its count falls to 0
  void* block;              // an instance's one block
  sDataNodeState* dataNodes;
  tag_sMiniNode* baseNode;  // the node with flag 0x4000 met while copying nodes
  uint16_t engineMeshCount;  // a master's: engine meshes over it
  uint32_t instanceFlags;    // the parts an instance owns
  // What the rides keep with their mesh.
  sMatrix local;
  int16_t linkLow[2];  // the cell rectangle of a link over cells, z then x
  int16_t linkHigh[2];
  int32_t rotation;  // degrees, 0 to 359
  int32_t linkedOverCells;  // the engine mesh stands in the cells of the rectangle
};

// Nothing to prepare: instances are made on demand.
void InitialiseInstancing(uint32_t flags);
// A copy of the master sharing all but the parts the flags select; always 1 (0 only when memory or
// the master is missing).
int InstanceMesh(tag_sMesh* master, void* heap, uint32_t flags, tag_sMesh** out, uint32_t disableCode);
void DestroyMeshInstance(tag_sMesh* instance, void* heap, uint32_t unused);

// A master: a zero-filled mesh record from the host's global memory over the model; null for a
// null model or when memory runs out.
tag_sMesh* CreateMeshFromV3E2Header(tag_sV3E2Header* model);
// Frees the model's own memory block.
void DestroyMeshHeader(tag_sV3E2Header* model);

// Masters are zero-filled records from the host's global memory over a loaded model; destroying
// one frees its engine meshes, data-node state, model and the record itself.
void DestroyMesh(tag_sMesh* master);
int CreateEngineMesh(tag_sMesh* mesh);
void DestroyEngineMesh(tag_sMesh* mesh);

// The render-grid link class a drawn mesh was linked with.
int32_t MeshLinkClass(const tag_sMesh* mesh);
void EnableMeshDraw(tag_sMesh* mesh);
void EnableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]);
void EnableMeshDraw(tag_sMesh* mesh, const sMatrix* matrix, int ui);
void UpdateMeshLocalMatrix(tag_sMesh* mesh, const sMatrix* matrix);
inline int IsMeshDrawEnabled(const tag_sMesh* mesh) { return mesh && (mesh->flags & MESH_LINKED) ? 1 : 0; }
void DisableMeshDraw(tag_sMesh* mesh);
void DisableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]);

// A coaster pylon: its engine mesh carries the ride set, and a set linked over its cells is drawn
// from the plain list instead (lit by the first visible cell it covers).
// The rides' answer to the frame render about a pylon's set (see gRideAnimSetPylonCells): in use while
// it has its owner and is not linked in its cells; its cells as first row, first column, last row,
// last column.
bool PylonCellsOfRideSet(const tag_sRideAnimSet* set, uint16_t rect[4]);
void PortDrawCoasterPylon(tag_sRideAnimSet* set);

void SetMeshInUISpace(tag_sMesh* mesh);
void SetMeshPosition(tag_sMesh* mesh, float x, float y, float z);
void ScaleMesh(tag_sMesh* mesh, const s3DPoint& scale);
