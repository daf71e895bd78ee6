// Placing a ride's model on the park map: the corner of its rotated footprint and the vertex it
// turns about, the base height over uneven terrain, rotating and moving the root node, the cell
// range it covers on the terrain height field, moving a placed model; and the clean-up of texture
// wrapping that base blending and signs rely on.
#pragma once

#include <cstdint>

#include "game/rides/ride_types.h"

struct sAlignedBox;

void CorrectRidePosnForRotation(int32_t* pivotX, int32_t* pivotZ, int32_t rotation, int32_t* cornerX,
                                int32_t* cornerZ, int32_t width, int32_t height);
float GetRideRequiredYOffset(int32_t cornerX, int32_t cornerZ, const RideShape* footprint, int32_t width,
                             int32_t height, uint32_t instanceFlags, int32_t rotation);
float SetRidePositionAndRotation(tag_sRideAnimSet* set, int32_t cornerX, int32_t cornerZ, int32_t pivotX,
                                 int32_t pivotZ, int32_t rotation, float height, uint32_t instanceFlags,
                                 int32_t width, int32_t height2);
void MoveRide(tag_sRideAnimSet* set, int32_t pivotX, int32_t pivotZ, const RideShape* footprint, int32_t width,
              int32_t height, uint32_t instanceFlags);
// The world box of a placed ride instance with a height map: 1, or 0 without the instance or its map.
int GetRideMasterBoundArea(uint32_t instance, sAlignedBox* box);

// 1 when the footprint cell is a ride cell (its mode has any of the bits 0xF).
int CellIsRide(const RideShape* footprint, int32_t column, int32_t row);

void StripRideWrapping(tag_sRideAnimSet* set, tag_sNode* node, float tolerance, const uint8_t* baseMap,
                       const float* positions);
void StripNodeWrapping(tag_sV3E2Header* model, tag_sNode* node, float tolerance, const uint8_t* baseMap,
                       const float* positions, int* errorShown);
