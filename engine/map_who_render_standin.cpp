// Stand-in for the frame render that walks the scene index, until it is built: draws nothing.
#include "engine/map_who.h"

int CMapWho::Render() { return 0; }
