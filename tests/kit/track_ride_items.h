// Track-ride items: arena, kart and boat rides whose supplemental car meshes carry seat (128) and
// effect (256) data nodes, so cars can seat riders and start effects. Test support only; never
// part of the program.
//
//   kvl::kit::AddRideItem(data, "data:levels:jungle:Rides", kvl::kit::TrackRideItem("Karts", 610, -4));
#pragma once

#include <cstdint>
#include <string>

#include "tests/kit/models.h"
#include "tests/kit/ride_items.h"

namespace kvl::kit {

// A car: a body box with seat nodes 1 to `seats` and effect nodes 1 and 2, all tracked, the seats
// along the body from the front. The body is `half` units to each side, half as high, and painted
// with the texture file named.
Mesh TrackCarMesh(const std::string& name, uint32_t seats, float half = 1, const std::string& texture = "paint.tga");

// A ride item of the type id whose "Bumper.BumperType" is `kind` (-1 arena, -4 karts, -5 boats...),
// with a plain base model and one supplemental car mesh "<name>Car.md2" of three seats.
RideItem TrackRideItem(const std::string& name, uint16_t typeId, int32_t kind);

}  // namespace kvl::kit
