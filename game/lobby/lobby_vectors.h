// The few vector steps the lobby's meshes and view share.
#pragma once

#include <cmath>

#include "engine/core/maths.h"

namespace lobby_vectors {

// Scales v to unit length; false (v untouched) when it has no length.
inline bool Unit(s3DPoint& v) {
  const double length = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
  if (!(length > 0) || !std::isfinite(length)) return false;
  v = {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
  return true;
}

inline s3DPoint Cross(const s3DPoint& a, const s3DPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace lobby_vectors
