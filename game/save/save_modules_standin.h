// Until their owners land: the ride check of a save's head, and the steps of the pre-load
// reset and post-load fix-ups that belong to subsystems not built yet (each counts its calls).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// True when this game has every downloaded ride the set names (full: a full load asks).
bool CWorld_DoIHaveTheseRides(const uint8_t* required, bool full);

// The calls of the reset and the fix-ups that have no owner yet, by name.
extern std::map<std::string, int> gSaveStandinCalls;
void SaveStandinCall(const char* name);
