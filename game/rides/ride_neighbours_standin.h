// Until their subsystems land: what ride types use of the built-in ride names, item emitters,
// coaster types, fences, ride heads and the terrain height field. Each is the smallest thing the rides need; the world's real height field
// and ride height maps replace the ones here. Kept in their own namespace so the real ones never
// meet them.
#pragma once

#include <cstdint>

#include "engine/v3e2.h"

namespace wml::FileSystem {
class CFile;
}

struct tag_sRideAnimSet;
struct RideShape;

namespace rides_standin {

// The built-in ride names of the language's text table: none yet, so every id is unknown.
class CRideNameDB {
 public:
  // An empty text; result 1.
  int GetName(uint32_t id, char16_t* buffer, uint32_t size);
  // 0: no built-in name (buffer unchanged).
  int GetNameA(uint32_t id, char16_t* buffer, uint32_t size, int dropHyphen);
  int GetNameB(uint32_t id, char16_t* buffer, uint32_t size);
};

// An item's own emitter from its ".emt" file: a handle from 1, 0 when the file is empty.
uint32_t PAR_LoadLibEmitterFromFile(wml::FileSystem::CFile& file);
void PAR_KillLibEmitter(uint32_t handle);
int32_t ItemEmittersLive();

// A ride's height map (".hmp"): the set is not yet turned into the poses the real height maps are
// built from, so none is made.
void GetRideHeightMap(tag_sRideAnimSet* set, int32_t width, int32_t height, const char* path,
                      const RideShape* footprint, uint32_t flag);
void DestroyRideHeightMap(tag_sRideAnimSet* set);

// The height-field vertex at fractions (u, v) of the rectangle, walked in the rotation's direction.
void GetRotatedHFieldCoord(int32_t rotation, int32_t* x, int32_t* z, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                           float u, float v);

}  // namespace rides_standin
