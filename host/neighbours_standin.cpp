// Stand-ins until the main loop, the game window and the online client are built: no pass has
// ended, there is no window, and the online client has nothing queued.
#include "host/neighbours_standin.h"

namespace kvl {

int CurrentPass() { return 1; }

void WindowOrigin(int& x, int& y) { x = y = 0; }

namespace online::loom {
void Pump() {}
}

}  // namespace kvl
