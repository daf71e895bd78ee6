// The three meshes rebuilt every frame: the blueprint of placements under the pointer, the park's
// water patch and the entrance flags. Faces gather in one list during a frame and are poured into
// the meshes once, after the scene is culled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/maths.h"
#include "engine/models/dynamic_mesh_set.h"

enum DYN_Type : int32_t { DYN_BLUEPRINT = 0, DYN_WATER = 1, DYN_FLAGS = 3 };

constexpr int32_t kDynamicFaceCapacity = 2054;
constexpr int32_t kDynamicTextures = 20;

#pragma pack(push, 4)
struct DynamicFace {
  union {
    float corners[12];  // a polygon's four corners
    struct {
      float x, y, z;
      uint8_t shape;  // 0 flat, or 1, 4, 16, 64: an upright wall on that side
      uint8_t pad13[3];
      int32_t direction;
      float stored20;
      int32_t block;
      uint8_t stored28;
      uint8_t pad29[19];
    } square;
  };
  float uv[12];       // u, v and a spare word a corner
  float normals[12];  // x, y, z a corner
  int32_t type;
  int32_t isSquare;
  int32_t noGlide;
  uint8_t kind;
  uint8_t pad157[3];
};
#pragma pack(pop)
static_assert(sizeof(DynamicFace) == 160 && offsetof(DynamicFace, type) == 144 && offsetof(DynamicFace, kind) == 156);

// A group of faces of one kind: its first triangle, triangle count and vertex range.
struct DynamicGroup {
  int32_t firstTriangle, triangles, firstVertex, lastVertex;
};

// One engine mesh of one type over the dynamic texture set, built at its capacity when the level
// starts; every frame rewrites its vertices, faces and texture groups in place.
struct CDynamicMesh {
  DYN_Type type;
  const char* name;
  int32_t capacity;
  int32_t cursor;
  int32_t triangles, vertices;
  DynamicGroup groups[kDynamicTextures];
  tag_sDMeshSet set;
  sDSubMesh subMesh;
  float boxMin[3], boxMax[3];
  bool rendering;  // built and drawn
  void DrawAll();
  void DC_CreateSquareFace(const DynamicFace& face);
  void DC_CreatePolyFace(const DynamicFace& face);
  // Vertex v of the set: position, texture coordinate and normal.
  void PutVertex(int32_t v, const float p[3], float u, float w, const float n[3]);
  void PutFaces(int32_t face, const uint16_t corners[6]);
};

extern DynamicFace gDynamicFaces[kDynamicFaceCapacity];
extern uint32_t gDynamicFaceKeys[kDynamicFaceCapacity];
extern int32_t gDynamicCellFBDBC;  // faces in the list
extern int32_t gDynamicCellsReady;
extern CDynamicMesh* gBlueprintMesh;
extern CDynamicMesh* gWaterMesh;
extern CDynamicMesh* gFlagsMesh;
extern uint8_t gDynamicCellFlag;  // the blink switch: red previews show while on
extern int32_t gDynamicCellF9D94;  // the blink counter
extern float gDynamicCellF9BC4, gDynamicCellF9BC0;  // the glide position, x and z
extern float gDynamicCellF9DA0, gDynamicCellF9D98, gDynamicCellF9D9C;  // bobbing, water and flag phases
extern float gWaterStartPos[3];
extern const char* const kDynamicTextureNames[kDynamicTextures];
extern sDTextureSet gDynamicTextureSet;

void DC_SetupDynamicCellMeshes();
void DC_FreeDynamicCellMeshes();
void DC_AddSquareFaceToList(float x, float y, float z, uint8_t shape, int kind, int direction, float stored20, int block,
                            uint8_t stored28, int noGlide, DYN_Type type);
void DC_AddPolyFaceToList(const s3DPoint* positions, int kind, const s3DPoint* uvs, const s3DPoint* normals,
                          DYN_Type type);
void DC_ResetSquareFaceListPtr();
void DC_TickDynamicCellMeshes();
void HDZ_RotatePointZ(s3DPoint* points, float angle);
