// Until the coaster editor and the swear filter land: the operations of theirs a replay
// drives. Each notes its call in gReplayCalls (name and arguments as text) so tests can read what a
// replay did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern std::vector<std::string> gReplayCalls;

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
