// The animated models of pylons and cars: reading a pylon model's nodes and animations into its
// control, posing its five channels, the world matrix of one of its data nodes, and a bending car's
// enlarged bounds.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

struct tag_sRideAnimSet;
struct tag_sV3E2Header;
struct sFixedRideParams;

// The animation slot and variant that drives each pylon channel.
struct sPylonAnimSlot {
  uint32_t slot, index, flag;
};
extern const sPylonAnimSlot kPylonAnimSlots[PANIM_COUNT];

// Data node kinds of pylon, car and station models.
inline constexpr uint32_t NODEKIND_SEAT = 0x80, NODEKIND_SPECIAL = 0x80000, NODEKIND_TOP = 0x100000,
                          NODEKIND_CONTROL = 0x400000, NODEKIND_END = 0x800000, NODEKIND_TRACK = 0x1000000,
                          NODEKIND_EXTRA = 0x2000000;

tag_sV3E2Header* RideTypeModel(uint32_t rideType);
tag_sV3E2Header* RideSetModel(const tag_sRideAnimSet* set);
// The identifier (parameter) of a model's data node record.
uint32_t DataNodeParameter(const tag_sV3E2Header* model, uint32_t record);

void SetupPylonData(tag_sCoasterType* type, sPylonControl* control);
void BendCarModel(sCarType* car, tag_sV3E2Header* model);

// Starts the pylon animations the model has, one per channel.
void StartPylonAnims(tag_sRideAnimSet* set, const sPylonControl* control);
// Holds a channel at a fraction (0 to 1) of its animation's length.
void PosePylonChannel(tag_sRideAnimSet* set, uint32_t channel, float fraction);
// The world matrix of a data node of a posed set; 0 when the set does not track it.
int NodeWorldMatrix(tag_sRideAnimSet* set, uint32_t record, sMatrix* out);

// One shared placement record for pylon models over width x length cells (the next call overwrites it).
const sFixedRideParams* GetTempFixedRideParams(int32_t width, int32_t length, int32_t a, int32_t b);

// Stands the model's root at a height.
void PlaceModelAtHeight(tag_sRideAnimSet* set, float y);
// Shows or hides the model's base node, or the node of a data record.
void ShowBaseNode(tag_sRideAnimSet* set, int show);
void ShowDataNode(tag_sRideAnimSet* set, int32_t record, int show);
