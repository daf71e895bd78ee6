// Stand-ins for what the game frame calls of the online side, not built yet: generated placeholders
// that answer zero and are counted in the placeholder report. Each is replaced by the online
// system's own call when that lands.
#pragma once

namespace frame_callee {

void COnlineControl_Update();

}  // namespace frame_callee
