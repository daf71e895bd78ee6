// Replaying recorded coaster edits (actions 55 to 69), the value setters the save module shares, and
// the coaster speed setting with its replay lock.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

void SetPlaceNormalPylon();
void SetPlaceSpecialPylon();
void LayoutSetLoftPylon(float loft, uint16_t brace);
void LayoutSetRotatePylon(float rotation, uint16_t brace);
void LayoutSetWobblePylon(float first, float second, uint16_t brace);
uint8_t LayoutSetMovePylon(uint16_t a, uint16_t b, uint16_t brace);
void LayoutStackPylonUp(uint16_t brace);
void LayoutStackPylonDown(uint16_t brace);
void LayoutDeleteMultiPylons(uint16_t first, uint16_t second);
void LayoutRegenerateTrack();
void LayoutRegenerateTrack(uint16_t coaster);
void LayoutDeleteLastTrackBrace();
void LayoutSetCoasterEditOld(uint16_t entrance);
void LayoutSetCoasterEdit(uint16_t coaster);
void LayoutRecordCoasterSpeed(tag_sCoasterInstance* coaster, uint32_t speed);
tag_sCoasterInstance* LayoutReplayCoasterSpeed(uint16_t coaster, uint16_t speed);

// The setters without the existence walk (the edited coaster's brace by number); the last int skips
// the collision update around the brace.
void SetLoftPylon(float value, uint32_t brace, int unused, int noCollisionMarks);
// The same for a brace in hand (a new brace's neighbour while it is placed).
void SetLoftPylon(tag_sTrackBrace* brace, float value, int unused, int noCollisionMarks);
void SetRotatePylon(float value, uint32_t brace, int holdDirection, int noCollisionMarks);
void SetWobblePylon(float a, float b, uint32_t brace, int holdPitchBank, int noCollisionMarks);

// The ride script's and the replay's entry: ignored while a replay has locked the coaster's speed.
void CoasterSetSpeed(uint32_t instanceId, uint32_t speed);
void CoasterSetSpeed(tag_sCoasterInstance* coaster, uint32_t speed, int doNotRecord);
