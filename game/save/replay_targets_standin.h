// Until the cell-editing tools, the coaster editor, the swear filter, ride signs and the ride-script
// engine land: the operations a replay drives. Each notes its call in gReplayCalls (name and
// arguments as text) so tests can read what a replay did; the mode and illegal-placement answers
// are settable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern std::vector<std::string> gReplayCalls;
extern int32_t gReplayCurrentMode;  // what LLCC_SystemIsMode compares with

void LLCC_SystemSetMode(uint16_t mode, bool record);
void LLCC_SystemSetModeNR(uint16_t mode, bool record);
bool LLCC_SystemIsMode(int32_t mode);
void LLCC_SystemSetRide(uint16_t id, uint8_t byte);
void LLCC_SetRideRotation(uint16_t rotation, bool record);
void LLCC_SystemSetRideTrack(uint16_t value);
void LLCC_SystemSetRideQueue(uint16_t value);
void LLCM_LeftMouseButtonDown(uint8_t x, uint8_t y, uint16_t modifier, int flag);
void LLCM_LeftMouseButtonUp(uint8_t x, uint8_t y, uint16_t modifier, int flag);
void LLCM_SetCurrentObject(bool record);
void LLCM_SetIllegalPlacement(int32_t on);  // the map tools stand-in's

void SetPlaceNormalPylon();
void SetPlaceSpecialPylon();
void LayoutSetLoftPylon(float loft, uint16_t brace);
void LayoutSetRotatePylon(float rotation, uint16_t brace);
void LayoutSetWobblePylon(float first, float second, uint16_t brace);
void LayoutSetMovePylon(uint16_t a, uint16_t b, uint16_t brace);
void LayoutStackPylonUp(uint16_t brace);
void LayoutStackPylonDown(uint16_t brace);
void LayoutDeleteMultiPylons(uint16_t first, uint16_t last);
void LayoutRegenerateTrack();
void LayoutRegenerateTrack(uint16_t coaster);
void LayoutDeleteLastTrackBrace();
void LayoutSetCoasterEditOld(uint16_t entrance);
void LayoutSetCoasterEdit(uint16_t coaster);
void LayoutReplayCoasterSpeed(uint16_t coaster, uint16_t speed);
void LayoutStartAllCoasterSounds();

// The master save's swear filter: masks nothing yet.
void SwearFilter_Filter(char16_t* text, bool mask);
// Redraws an attraction's sign with its two lines.
void RegenerateRideSign(uint16_t thing, const char16_t* first, const char16_t* second);
