// The node names through which a converted terrain tells the game about its obstacles: a shut
// obstacle ("bkwshut "), a gate leaf ("bkwgate ") and a tunnel top ("bkwtop "). An empty name means
// the name cannot be given, and the caller adds no such behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::assets {

// "bkwshut x y width height", with a mask of at most 252 cells as lower-case hexadecimal digits, bit 0
// of each digit first.
std::string BkwShutName(int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<bool>* mask = nullptr);
// "bkwgate x y width height" and the two rotations x, y, z, w; at most 63 characters.
std::string BkwGateLeafName(int32_t x, int32_t y, int32_t width, int32_t height, const std::array<float, 4>& from,
                            const std::array<float, 4>& to);
// "bkwtop" and the shape's rectangle, the top's rectangle, its height and its two cell masks; empty
// when it does not fit 127 characters or the height is not a number.
std::string BkwTopName(int32_t offX, int32_t offY, int32_t shapeWidth, int32_t shapeHeight, int32_t x0, int32_t z0,
                       int32_t w, int32_t d, float height, uint64_t hiddenMask, uint64_t topMask);

}  // namespace kvl::assets
