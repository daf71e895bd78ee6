// The 3D engine as the interface's draw objects call it, until the engine and the shell's mesh
// wrappers land: game meshes as arena records, the engine mesh calls, sprite
// textures, sprite lists and the map-who link. Every call is logged to the recorder when one is
// set, which is how tests see what the engine was asked to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths.h"
#include "studio/draw/XnPixFormat.h"

// Everything here lives in its own namespace, so the engine's classes of the same names never meet it.
namespace ui_engine_standin {

// A node of a game mesh: one frame of an interface model.
struct tag_sNode {
  uint32_t flags;
  uint32_t parent;  // arena offset, 0 for none
  uint32_t next;    // arena offset, 0 for none
  sMatrix local;
  float boxMin[3];
  float boxMax[3];
  uint32_t vertices;  // arena offset of blocks of four x, four y and four z floats
  uint32_t vertexCount;
};

struct tag_sV3E2Header {
  uint32_t flags;
  uint16_t nodeCount;
  uint16_t pad;
  uint32_t firstNode;  // arena offset
  char name[32];
};

struct tag_sMesh {
  tag_sV3E2Header* header;
  void* engineMesh;
};



// Each engine call the interface makes, as a line; null for no recording.
extern std::vector<std::string>* gEngineRecorder;

// Arena helpers for game meshes.
tag_sNode* MeshNode(uint32_t offset);
float* NodeVertices(const tag_sNode* node);
// A vertex's coordinate c (0 x, 1 y, 2 z) in the blocks of four.
float& NodeVertex(const tag_sNode* node, uint32_t vertex, int c);

// The shell's mesh wrappers.
void CreateEngineMesh(tag_sMesh* mesh);
void DestroyEngineMesh(tag_sMesh* mesh);
void EnableMeshDraw(tag_sMesh* mesh, const sMatrix* local, int32_t flags);
void DisableMeshDraw(tag_sMesh* mesh);
void UpdateMeshLocalMatrix(tag_sMesh* mesh, const sMatrix* local);
// Modes: 1 copies the node records and shares the vertices, 4 copies the vertices too.
int32_t InstanceMesh(tag_sMesh* mesh, void* heap, int32_t mode, tag_sMesh** out, int32_t flags);
void DestroyMeshInstance(tag_sMesh* instance, void* heap, int32_t flags);
extern void* gUIHeap;

// The engine.
void CMesh_SetLocalMatrix(tag_sMesh* mesh, int32_t node, const sMatrix* local);
void EngineRequestRedraw();
extern uint32_t gei_SystemFlags;
extern int32_t gEngineScreenWidth;
// sin and cos through the engine's sine table.
float EngineSin(float angle);
float EngineCos(float angle);
void MatrixIdentity(sMatrix* m);
// a := a then b (row vectors).
void MatrixCombine(sMatrix* a, const sMatrix* b);
void MatrixTransform(const sMatrix* m, s3DPoint* p);


// Sprites.
struct SSpriteEngineData {
  SSpriteEngineData() = default;
  SSpriteEngineData(const SSpriteEngineData&) = delete;
  SSpriteEngineData& operator=(const SSpriteEngineData&) = delete;
  ~SSpriteEngineData();
  int32_t Init(int32_t width, int32_t height);
  int32_t PortResize(int32_t width, int32_t height);
  void RefreshPartialTexture();
  uint8_t* pixels = nullptr;  // in the arena
  int32_t width = 0, height = 0;
  int32_t uploads = 0;
};
struct SSpriteGameData {
  void SetUsedPosition(int32_t x, int32_t y);
  void SetUsedSize(int32_t w, int32_t h);
  int32_t usedX = 0, usedY = 0, usedW = 0, usedH = 0;
  uint32_t flags = 0;
  float scale = 1.0f;
  float anchorX = 0, anchorY = 0;
  float depth = 0;
  uint32_t tint = 0;
  SSpriteEngineData* engine = nullptr;
};
struct CSpriteList {
  CSpriteList() = default;
  CSpriteList(const CSpriteList&) = delete;
  CSpriteList& operator=(const CSpriteList&) = delete;
  ~CSpriteList();
  SSpriteGameData** Init(int32_t capacity);
  SSpriteGameData* slot = nullptr;
  int32_t linkCode = 0;
};
void CMapWho_Link(CSpriteList* list, int32_t code);
void CMapWho_Unlink(CSpriteList* list, int32_t code);
// The pixel format of textures; 32-bit ARGB unless a test changes it.
extern XnPixFormat gei_TextureFormat;

}  // namespace ui_engine_standin

// The engine has real classes of some of these names: the recorder keeps its own apart.
using namespace ui_engine_standin;
