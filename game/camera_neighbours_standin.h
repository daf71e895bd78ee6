// Until the coasters land: what the camera, the pointer picking and the first-person views ask of
// them. Each records what it was told so tests can read it; the answers are what a test puts here.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;

// Coaster pylons: no pylon lookups yet.
const uint32_t* GetPylonFromBraceMesh(uint32_t instance, int32_t* count);
uint32_t GetNthBraceMesh(const uint32_t* braces, int32_t n);

