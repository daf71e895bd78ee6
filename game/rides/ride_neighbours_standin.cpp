/*
 * Supplies placeholder name lookups, emitter handles and empty height map calls, plus one working
 * calculation that maps fractions of a rectangle to a rotated vertex.
 */
#include "game/rides/ride_neighbours_standin.h"

#include "studio/FileSystem.h"

namespace rides_standin {

int CRideNameDB::GetName(uint32_t, char16_t* buffer, uint32_t size) {
  if (buffer && size) buffer[0] = 0;
  return 1;
}
int CRideNameDB::GetNameA(uint32_t, char16_t*, uint32_t, int) { return 0; }
int CRideNameDB::GetNameB(uint32_t, char16_t*, uint32_t) { return 0; }

namespace {
uint32_t gNextEmitter = 0;
int32_t gEmittersLive = 0;
}  // namespace

uint32_t PAR_LoadLibEmitterFromFile(wml::FileSystem::CFile& file) {
  if (file.GetSize() <= 0) return 0;
  // Handles count up and are not reused after a kill; the live count is kept apart from them.
  ++gEmittersLive;
  return ++gNextEmitter;
}
void PAR_KillLibEmitter(uint32_t handle) {
  if (handle) --gEmittersLive;
}
int32_t ItemEmittersLive() { return gEmittersLive; }


void GetRideHeightMap(tag_sRideAnimSet*, int32_t, int32_t, const char*, const RideShape*, uint32_t) {}
void DestroyRideHeightMap(tag_sRideAnimSet*) {}

void GetRotatedHFieldCoord(int32_t rotation, int32_t* x, int32_t* z, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                           float u, float v) {
  const float w = static_cast<float>(x1 - x0), h = static_cast<float>(z1 - z0);
  float fx, fz;
  // At 90, u runs down z and v runs up x: in the rectangle 0,0 to 2,3 the fractions (0, 0) give
  // vertex (0, 3) and (1, 0) give (0, 0). The 0.1 added before truncation keeps 2.9999 from
  // becoming 2.
  switch (rotation) {
    case 90:
      fx = x0 + v * w, fz = z1 - u * h;
      break;
    case 180:
      fx = x1 - u * w, fz = z1 - v * h;
      break;
    case 270:
      fx = x1 - v * w, fz = z0 + u * h;
      break;
    default:
      fx = x0 + u * w, fz = z0 + v * h;
      break;
  }
  *x = static_cast<int32_t>(fx + 0.1f);
  *z = static_cast<int32_t>(fz + 0.1f);
}

}  // namespace rides_standin
