// Steps shared by the track and fence walks: cells two apart, corners turned, the start block ahead.
#pragma once

#include <cstdint>

class CObject;
class CTrackCell;
struct tag_sRideAnimSet;

namespace track_walk {

// The track cell at (x, y); null off the map or without a world.
CTrackCell* At(int x, int y);
// Moves (x, y) two cells along one side direction; false for anything else.
bool Step(uint8_t d, int* x, int* y);
// The block two cells along d; null off the map.
CTrackCell* Ahead(int x, int y, uint8_t d);
// The direction after a corner with these links, travelling in d.
uint8_t Turn(uint8_t d, uint8_t links);
// The block ahead is a start block of the piece's ride whose links point back at it.
bool StartBlockPointingBack(const CTrackCell* piece, int x, int y, uint8_t d);
// The ride object standing on a cell (the park gates on the entrance row), or null.
CObject* RideOn(int x, int y);
// The ride instance's animation set, or null for none.
tag_sRideAnimSet* InstanceSet(uint32_t instance);
// A track piece's animation: slot 5 (running) when on, 12 (stopped) when off.
void SetPieceAnim(uint32_t instance, bool on);

}  // namespace track_walk
