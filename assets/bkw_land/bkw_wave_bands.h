// The wave band around a lobby island: measured once on the sibling game's own island, then laid
// around any closed outline as a strip of quads whose texture slides outward.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"
#include "assets/formats/bkw_uv_anim.h"

namespace kvl::assets::bkw_island {

struct RippleStyle {
  float width = 0;   // outer edge to inner edge
  float length = 0;  // one quad along the inner edge
  std::array<uint16_t, 2> endTimes = {0, 0};
  std::array<std::array<float, 2>, 2> drifts = {};  // per animation: u, v from first key to last
  std::string textureName;  // the band texture's first frame, as stored
  std::array<UvAnim, 2> anims;  // only animHeaderWords filled
  std::array<std::array<uint8_t, 64>, 2> records = {};
};

// Corners inner start, inner end, outer end, outer start; u 0, 1, 1, 0; v 0, 0, 1, 1.
struct RippleQuad {
  std::array<Vec3, 4> corners;
  std::array<float, 4> us = {0, 1, 1, 0};
  std::array<float, 4> vs = {0, 0, 1, 1};
};

bool MeasureRipple(const std::vector<uint8_t>& island, const std::vector<uint8_t>& anim1,
                   const std::vector<uint8_t>& anim2, RippleStyle& style, std::string& error);
// The most quads a band may have: RippleNode gives each six UV-vertices and two faces, and a mesh
// node holds 32768 of the two together.
inline constexpr size_t kMostRippleQuads = 4096;
// Empty for a degenerate outline, and for quads so short that the band would have more than
// kMostRippleQuads (counted before any is made).
std::vector<RippleQuad> RippleRing(const std::vector<Vec3>& outline, float width, float length);
Md2Node RippleNode(const std::vector<RippleQuad>& quads, uint16_t texture, const std::string& name);

}  // namespace kvl::assets::bkw_island
