// Until the ride highlighting, the coasters and the interface's window tracking land: what the
// camera, the pointer picking and the first-person views ask of them. Each records what it was
// told so tests can read it; the answers are what a test puts here.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;

// Ride highlighting: the highlighted ride and the candidate under the pointer.
extern tag_sRideAnimSet* gHighlightedRide;
extern tag_sRideAnimSet* gHighlightCandidateStandin;
extern int32_t gUnhighlightCallsStandin;
extern int32_t gHighlightCallsStandin;
void SetPotentiallyHighlightedRide(tag_sRideAnimSet* set);
// Lights the candidate under the pointer.
void HighlightRide();
void UnhighlightRide();

// Coaster pylons: no pylon lookups yet.
const uint32_t* GetPylonFromBraceMesh(uint32_t instance, int32_t* count);
uint32_t GetNthBraceMesh(const uint32_t* braces, int32_t n);

// The interface: the first-person window, the window under the pointer and the current panel.
extern bool gPointerOverParkStandin;  // the captured or pointed window is the game view
extern void* gCurrentPanelStandin;    // the interface's current panel window, null for none

