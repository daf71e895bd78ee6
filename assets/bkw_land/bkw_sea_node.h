// Growing a flat sea node outward in rings, its water texture continued as the same plane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"

namespace kvl::assets::bkw_island {

// One planned ring of new geometry around the node's origin.
struct SeaRing {
  float radius = 0;
  int32_t corners = 0;
};

// u = u0 + ux x + uz z, v = v0 + vx x + vz z in the node's own frame.
struct UvPlane {
  double u0 = 0, ux = 0, uz = 0;
  double v0 = 0, vx = 0, vz = 0;
};

// Widens the node to the radius; on failure it stays as it was and error holds one message.
bool ExtendSeaNode(Md2Node& node, float radius, UvPlane& plane, uint32_t& firstNew, std::string& error);
// Rings every step from the inner radius until the first at or beyond the outer one; the corner count
// doubles whenever a ring's side would be longer than longestSide.
std::vector<SeaRing> SeaRingPlan(float inner, int32_t corners, float outer, float step, float longestSide);
// Gaussian elimination with partial pivoting; overwrites m and rhs. False when singular.
bool Solve3(double m[3][3], double rhs[3], double out[3]);

}  // namespace kvl::assets::bkw_island
