// Until the coaster building panel lands: what the track and the editor call of it. Calls are
// counted so tests can see them.
#pragma once

namespace coaster_standin {

struct Calls {
  int panelEnds = 0, placeMouseModes = 0;
};
extern Calls gCalls;

// The coaster panel: the track was ended; the pylon-placing mouse mode becomes current.
void CoasterPanelEndTrack();
void CoasterPlaceMouseMode();

}  // namespace coaster_standin

using namespace coaster_standin;
