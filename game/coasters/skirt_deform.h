// Ride skirts: the lower edge of a ride model's base bent onto the uneven terrain under it, so that
// rides, pylon stacks and coaster braces meet the ground without gaps, and the base's ground texture
// continues the terrain's. A type's skirt is prepared once when it loads; every placed copy is bent
// again, from the undeformed vertices, whenever it moves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/v3e2.h"

struct tag_sRideAnimSet;
struct tag_sMesh;
struct RideShape;

inline constexpr int32_t kSkirtEdge = 20;
// Edge flags of a footprint cell: the edge toward the previous row, previous column, next row and
// next column is an outer edge.
inline constexpr uint32_t SKIRT_PREV_ROW = 1, SKIRT_PREV_COLUMN = 2, SKIRT_NEXT_ROW = 4, SKIRT_NEXT_COLUMN = 8;
// Model flags.
inline constexpr uint32_t SKIRTMODEL_PROCEDURAL = 0x8, SKIRTMODEL_WHOLE = 0x80, SKIRTMODEL_ALL_POINTS = 0x100,
                          SKIRTMODEL_DEFORMED = 0x40000, SKIRTMODEL_CONSOLE_GROUND = 0x40000000;
// Node flags.
inline constexpr uint32_t SKIRTNODE_ALONE = 0x200, SKIRTNODE_HAS_SKIRT = 0x1000, SKIRTNODE_BASE = 0x4000,
                          SKIRTNODE_FOLLOWS = 0x20000, SKIRTNODE_OWN_LIST = 0x40, SKIRTNODE_DEFORMED = 0x10000;
// Walk options.
inline constexpr uint32_t SKIRTOPT_ALL_POINTS = 1, SKIRTOPT_NO_ORDINARY = 2, SKIRTOPT_NO_FOLLOWING = 4;
// Material flag: the face blends with the ground.
inline constexpr uint16_t SKIRTMAT_BLEND = 0x800;
// The texture table's entry of a cell without a usable face (code 1, material 10000).
inline constexpr uint32_t kSkirtNoFace = 0x27100001;

extern uint32_t gSkirtCellFlags[kSkirtEdge * kSkirtEdge];
extern int32_t gSkirtColumns, gSkirtRows;

// What a type's model keeps of its skirt.
struct SkirtNodeList {
  uint32_t node;                  // node number
  std::vector<uint16_t> indices;  // vertex indices in node order
};
struct SkirtData {
  std::vector<SkirtNodeList> skirt;  // the skirt list, node by node in walk order
  uint32_t count = 0;                // vertices in the skirt list
  int32_t baseNode = -1;
  std::vector<SkirtNodeList> ownLists;  // nodes flagged 0x40 other than the base node
  std::vector<uint32_t> textureTable;   // one entry per footprint cell, rows in order
};
// The prepared skirt of a model, null when it has none.
const SkirtData* SkirtOf(const tag_sV3E2Header* model);

int CellIsRide(uint32_t cellMode);
void DecideRideShapeDeformEdges(const RideShape* footprint, int32_t columns, int32_t rows);
void CalculateSkirtVertices(tag_sRideAnimSet* set, tag_sV3E2Header* terrain, const RideShape* footprint,
                            int32_t columns, int32_t rows);
void DoMeshSkirtDeform(tag_sMesh* mesh, tag_sV3E2Header* terrain, uint32_t options, float heightOffset);
// A placed ride set on the level's terrain.
void DoMeshSkirtDeform(tag_sRideAnimSet* set, float heightOffset);
void CalcSkirtTextureDirnFlags(tag_sRideAnimSet* set, const RideShape* footprint, int32_t columns, int32_t rows,
                               int wholeFootprint);
void SetBaseBlendFlags(tag_sMesh* mesh, tag_sMiniNode* node, int on);
void DestroySkirtVertices(tag_sRideAnimSet* set);

// The texture direction code of a base quad from its corners' texture coordinates: A (low x, low z),
// B (low x, high z), C (high x, high z), D (high x, low z), each (u, v).
uint32_t SkirtTextureCode(const float (&uv)[4][2]);
