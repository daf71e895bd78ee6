// Until ride instances build the walkable surfaces of their meshes: the surface the track-ride cars
// are set on. None is known, so the cars keep the height they were last drawn at; tests put their
// own surfaces here.
#include "game/rides/bumper_rides.h"

const RideSurface* (*gBumpSurfaceOf)(uint32_t instance) = [](uint32_t) -> const RideSurface* { return nullptr; };
