#include "game/camera_neighbours_standin.h"

tag_sRideAnimSet* gHighlightedRide = nullptr;
tag_sRideAnimSet* gHighlightCandidateStandin = nullptr;
int32_t gUnhighlightCallsStandin = 0;
int32_t gHighlightCallsStandin = 0;
bool gPointerOverParkStandin = true;
void* gCurrentPanelStandin = nullptr;

void SetPotentiallyHighlightedRide(tag_sRideAnimSet* set) { gHighlightCandidateStandin = set; }
void HighlightRide() {
  ++gHighlightCallsStandin;
  if (gHighlightCandidateStandin) gHighlightedRide = gHighlightCandidateStandin;
}
void UnhighlightRide() {
  ++gUnhighlightCallsStandin;
  gHighlightedRide = nullptr;
}
const uint32_t* GetPylonFromBraceMesh(uint32_t, int32_t* count) {
  if (count) *count = 0;
  return nullptr;
}
uint32_t GetNthBraceMesh(const uint32_t* braces, int32_t n) { return braces ? braces[n] : 0; }
