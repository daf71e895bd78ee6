// An island's mesh from its recipe: the rock slab with its fence, and the world's own pieces set
// down on it.
#pragma once

#include <string>

#include "assets/bkw_land/bkw_island_recipes.h"
#include "assets/bkw_land/bkw_island_zones.h"
#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_mesh_ops.h"

namespace kvl::assets::bkw_island {

// Point i of the slab's outline scaled by k about (0, -9) at height h, for i = 0..16 (the last one
// computed again at 2 pi, not copied).
std::vector<Vec3> SlabRing(float k, float h);
Md2Model MakeSlab(const Recipe& recipe);
// Adds the pick's piece to the island, or leaves it out with a note.
void PlacePiece(Zone& zone, Md2Model& island, const Pick& pick);
// A quad wound to face away from reference; a and b get v = 0.
void QuadOut(NodeBuilder& builder, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float u0, float u1,
             float u2, float u3, float v2, float v3, uint16_t texture, const Vec3& reference);

}  // namespace kvl::assets::bkw_island
