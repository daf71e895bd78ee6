// Stand-in for the frame render that walks the scene index, until it is built: draws nothing, but
// still runs the game's after-culling callback, as every render does.
#include "engine/map_who.h"

int CMapWho::Render() {
  if (mp_FinalCallback) mp_FinalCallback();
  return 0;
}
