/*
 * Each call only adds one to its counter in gCalls.
 */
#include "game/coasters/coaster_standin.h"

namespace coaster_standin {

Calls gCalls;

void CoasterPanelEndTrack() { ++gCalls.panelEnds; }
void CoasterPlaceMouseMode() { ++gCalls.placeMouseModes; }

}  // namespace coaster_standin
