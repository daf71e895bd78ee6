// Tour-ride items: a flying ride whose model carries the walk node (2048) with id 99 where its
// cars land, and one supplemental car mesh with seat nodes (128) 1 to `seats` and particle node
// (256) 1. Test support only; never part of the program.
//
//   kvl::kit::AddRideItem(data, "data:levels:jungle:Rides", kvl::kit::TourRideItem("Planes", 700));
#pragma once

#include <cstdint>
#include <string>

#include "tests/kit/models.h"
#include "tests/kit/ride_items.h"

namespace kvl::kit {

// A ride model: a pad box of the given size with the landing point (walk node 99) at `landing`
// above the pad.
Mesh TourBaseMesh(const std::string& name, Vec3 landing, Vec3 pad = {6, 0.5f, 6});
// A car: a fuselage box with seat nodes 1 to `seats` along it and particle node 1 at its tail, all
// `scale` times the plain car's size.
Mesh TourCarMesh(const std::string& name, uint32_t seats, float scale = 1);

// A ride item of the type id with the base model and the car mesh "<name>Car.md2" as its first
// supplemental mesh.
RideItem TourRideItem(const std::string& name, uint16_t typeId, Vec3 landing = {2, 1, 3}, uint32_t seats = 4);

}  // namespace kvl::kit
