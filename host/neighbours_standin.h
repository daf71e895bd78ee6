// Stand-in declarations of the main loop, the game window and the online client until they are built.
#pragma once

namespace kvl {

// The main-loop pass in progress, from 1.
int CurrentPass();
// The game window's position on its display; 0, 0 before the window exists.
void WindowOrigin(int& x, int& y);

namespace online::loom {
void Pump();
}

}  // namespace kvl
