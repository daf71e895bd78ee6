// Ride types for the attraction status panels: a timed ride with a queue, a ride of one capacity,
// a coaster, a shop with a special ingredient, winnable and non-winnable sideshows, a toilet, a
// staff room and a placed upgrade, each with the category and add-on keys the panels read.
#pragma once

#include <string>

#include "tests/kit/economy_sam.h"
#include "tests/kit/sam_text.h"

namespace kvl::kit {

struct AttractionSam {
  RideTypeSam type;
  SamText::Fields research, bumper, addOn;
  SamText Sam() const;
};

// Speed 10 to 110 (red lines 60, 80, 100), capacity 2 to 22 (red lines 10, 15, 20), duration 1 to
// 30 in unit 1, a queue, category 0.
AttractionSam TimedRide();
// Capacity 8 to 8, speed 50 to 50, no duration unit.
AttractionSam OneCapacityRide();
// Track type 3.
AttractionSam CoasterRide();
// Category 1 with ingredient 2 (salt); the same without an ingredient when `ingredient` is 0.
AttractionSam IngredientShop(int ingredient = 2);
// Category 2, winnable or not.
AttractionSam PrizeSideshow(bool winnable);
// Category 3 with the toilet flag (ProvidesRelief), the staff-room flag (ChillsYouOut), or plain.
AttractionSam ToiletFeature();
AttractionSam StaffRoomFeature();
AttractionSam PlainFeature();
// Category 0, upgrading the given type with upgrade kind 2.
AttractionSam PlacedUpgrade(int upgradesId);

}  // namespace kvl::kit
