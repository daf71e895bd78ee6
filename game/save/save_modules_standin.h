// Until their owners land: the save modules of the message centre, rides, track
// rides, flying rides, ride scripts, camera, coasters, advisor, advisor scoring and the
// interface tags (each moves nothing and answers as its owner's rule counts success), the ride
// checks of a save's head and stream, and the steps of the pre-load reset and post-load fix-ups
// that belong to subsystems not built yet (each counts its calls).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Modules that move nothing yet; each answers success.
bool StandinModuleSave(void* file);
bool StandinModuleLoad(void* file);

// True when this game has every downloaded ride the set names (full: a full load asks).
bool CWorld_DoIHaveTheseRides(const uint8_t* required, bool full);
// A ride type (low 32 bits) and the placed ride using it (high 32 bits) that the stream needs and
// this game has not got; 0 when none.
uint64_t PortMissingSavedRideType(const uint8_t* stream, uint32_t length);

// The calls of the reset and the fix-ups that have no owner yet, by name.
extern std::map<std::string, int> gSaveStandinCalls;
void SaveStandinCall(const char* name);
