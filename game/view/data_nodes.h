// Data nodes embedded in ride and coaster models: the lookups by identifier, disable code, order and
// type, and the frame a ride head shows for the direction it is seen from.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

struct tag_sV3E2Header;
struct tag_sMesh;
struct tag_sMiniNode;
struct sNodeLightParams;

// Per-node state of a mesh's data nodes, one per embedded record.
inline constexpr uint32_t DNODE_TRACKED = 0x1, DNODE_HEAD_ON = 0x2, DNODE_MIRRORED = 0x10, DNODE_LEAF = 0x20;
struct sDataNodeEntry {
  uint32_t flags;
  sMatrix* world;  // tracked nodes: the node's world matrix
  sNodeLightParams* light;  // light data nodes; null for the others
  int32_t script;  // the head's sprite script, -1 for none
};

// Flags: 0x1 some node is tracked, 0x2 the mesh has ride heads, 0x4 a head is on, 0x8 a type 0x2 record.
struct sDataNodeState {
  uint32_t flags;
  sDataNodeEntry* entries;
  uint32_t enabledHeads;
  uint32_t trackedCount;
  sMatrix* matrices;
};

// Gives the mesh its data-node state (none without embedded records), marks the tracked nodes and
// the subtrees the transform walk may skip, and makes a light for each light data node.
void KVInitialiseEmbeddedData(tag_sMesh* mesh);
// 1 when the subtree holds no tracked data node.
int KVSetupEmbeddedHeirarchy(tag_sMesh* mesh, tag_sMiniNode* node, tag_sV3E2Header* model);
void KVDestroyEmbeddedData(tag_sMesh* mesh);
// Recomputes the tracked nodes' world matrices of a drawn mesh, and puts its lights where their
// nodes stand.
void KVProcessEmbeddedData(tag_sMesh* mesh);
void DoWorldTransformsForEmbeddedData(tag_sMiniNode* node, tag_sV3E2Header* model, const sMatrix* parent,
                                      sDataNodeEntry* entries, const sMatrix* accumulated);
// The orientation of a node riding on a morphing track face: rows (N x u, N, u) turned by the morph
// data's angles; the translation stays.
void CalculateOrientFromTrackMorph(const s3DPoint& corner, const s3DPoint& point, const s3DPoint& normal,
                                   uint32_t morphData, sMatrix* matrix);
// The handle of a light data node of a mesh; null when it has none.
sNodeLightParams* DataNodeLightHandle(const tag_sMesh* mesh, uint32_t record);
// A mesh instance's lights are its own: gives each light node of the copied state a new light of the
// same colour (the copy names the master's until then).
void KVInstanceDataNodeLights(tag_sMesh* mesh);
// Takes a mesh's lights out of the park (its mesh is no longer drawn there), and frees those of an
// instance that is going.
void KVUnlinkDataNodeLights(tag_sMesh* mesh);
void KVDestroyDataNodeLights(tag_sMesh* mesh);

// Ride heads: heads are hidden until enabled, then drawn as sprites turned to the camera.
void SetupRideHeads(tag_sMesh* mesh);
int32_t EnableRideHead(tag_sMesh* mesh, uint32_t record, int32_t thingId);
void DisableRideHead(tag_sMesh* mesh, uint32_t record);
void TickRideHeads(tag_sMesh* mesh);

// Record indexes, 0xFFFFFFFF when none. The ride animation set's lookups ask its mesh's model.
uint32_t FindDataNodeIndexByID(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t identifier);
uint32_t FindDataNodeIndexByDisableCode(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t code);
uint32_t FindNthDataNodeIndex(const tag_sV3E2Header* model, uint32_t typeMask, uint32_t n);
uint32_t CountDataNodesByType(const tag_sV3E2Header* model, uint32_t typeMask);

// The advisor's nodes by name (any case): the number of the first full node named "bug head" for
// kind -1, or "mouth - normal", "mouth - aah", "mouth - eee", "mouth - ooh", "mouth - sss" for kinds
// 1 to 5; 0 when none matches or for any other kind.
uint32_t FindDataNodeIndexByIDAdvisorTempHack(const tag_sV3E2Header* model, uint32_t unused, int32_t kind);

// The node of node number k: a full node below the full node count, else a short one.
tag_sMiniNode* ModelNodeByNumber(const tag_sV3E2Header* model, uint32_t number);
// The node an embedded record belongs to.
tag_sMiniNode* DataNodeOfRecord(const tag_sV3E2Header* model, uint32_t record);

// Hides data nodes from drawing: those whose disable code shares a bit with the mask, or those
// whose disable code differs from the code.
void DisableDataNodesRender(tag_sV3E2Header* model, uint32_t mask);
void DisableDataNodesRenderExcept(tag_sV3E2Header* model, uint32_t code);

// The head sprite's frame for the camera direction v seen from the head: 0 from straight above,
// 48 from below, else 8 x row + column of the best of 7 x 8 directions.
int32_t RideHeadFrame(const s3DPoint& v);
// The row and column of that best direction.
void RideHeadDirection(const s3DPoint& v, int32_t& row, int32_t& column);
