// Ride meshes as the park's height queries see them: the height map of a ride type, where each
// placed ride stands, and the walkable surfaces of a ride mesh.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;
struct RideShape;
struct RidePlacement;
struct RideSurface;

// Gives a ride type's set its height map: the cached one when it fits the footprint, else one built
// by playing every animation of the type through (and cached for next time). flat: every cell at the
// model's top.
void GetRideHeightMap(tag_sRideAnimSet* set, int32_t width, int32_t depth, const char* cachePath,
                      const RideShape* footprint, uint32_t flat);
void DestroyRideHeightMap(tag_sRideAnimSet* set);
// Where a ride instance stands: its type's height map, root position and rotation; false for none.
bool RidePlacementOfInstance(uint32_t instance, RidePlacement* out);
// The walkable surfaces of a ride instance's mesh, as it stands now; null for no instance.
const RideSurface* RideSurfaceOfInstance(uint32_t instance);
