/*
 * Packs an obstacle's cell rectangle and behaviour into one line of space-separated text for use
 * as a node name. The shut and gate names start from the same rectangle text, and the gate name
 * adds eight decimals kept short by trimming. Input that cannot be written in full gives an empty
 * string, not a shortened name.
 */
#include "assets/bkw_land/bkw_obstacle_names.h"

#include <cmath>
#include <cstdio>

namespace kvl::assets {
namespace {

std::string Rectangle(const char* prefix, int32_t x, int32_t y, int32_t width, int32_t height) {
  return std::string(prefix) + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
         std::to_string(height);
}

// "%.4f" without trailing zeros or point; false for a value the 32-byte field cannot hold.
bool Component(float value, std::string& out) {
  if (!std::isfinite(value)) return false;
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(value));
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return false;
  // Trimming zeros stops at the point, so "100.0000" becomes "100" and "1.5000" becomes "1.5".
  out = buffer;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  // A tiny negative such as -0.00001 prints as "-0.0000" and trims down to "-0".
  if (out == "-0") out = "0";
  return true;
}

}  // namespace

std::string BkwShutName(int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<bool>* mask) {
  std::string s = Rectangle("bkwshut ", x, y, width, height);
  if (!mask) return s;
  if (mask->size() > 252) return {};
  s += ' ';
  for (size_t k = 0; k < mask->size(); k += 4) {
    int digit = 0;
    // Cells 1,0,1,1,1 give 1+4+8 = 13 and then 1, written "d1"; a short last group leaves its
    // upper bits zero.
    for (size_t b = 0; b < 4 && k + b < mask->size(); ++b) digit |= (*mask)[k + b] ? 1 << b : 0;
    s += "0123456789abcdef"[digit];
  }
  return s;
}

std::string BkwGateLeafName(int32_t x, int32_t y, int32_t width, int32_t height, const std::array<float, 4>& from,
                            const std::array<float, 4>& to) {
  std::string s = Rectangle("bkwgate ", x, y, width, height);
  for (const std::array<float, 4>* q : {&from, &to}) {
    for (float value : *q) {
      std::string text;
      if (!Component(value, text)) return {};
      s += ' ';
      s += text;
    }
  }
  return s.size() <= 63 ? s : std::string();
}

std::string BkwTopName(int32_t offX, int32_t offY, int32_t shapeWidth, int32_t shapeHeight, int32_t x0, int32_t z0,
                       int32_t w, int32_t d, float height, uint64_t hiddenMask, uint64_t topMask) {
  if (!std::isfinite(height)) return {};
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, "bkwtop %d %d %d %d %d %d %d %d %.4g %llx %llx", offX, offY,
                              shapeWidth, shapeHeight, x0, z0, w, d, static_cast<double>(height),
                              static_cast<unsigned long long>(hiddenMask), static_cast<unsigned long long>(topMask));
  // snprintf returns the length it needed, so 128 or more means the text was cut.
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};
  return buffer;
}

}  // namespace kvl::assets
