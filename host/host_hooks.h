// What the host layer asks of the floors above it, through hooks they install when they start: the
// window back end installs the first three when it starts its start-up, makes its window and runs
// its loop, and the start-up installs the pass pump. A hook not installed answers as a run without a
// window, a loop or an online connection does.
#pragma once

#include <cstdint>

namespace kvl::host_hooks {

// The game window's top-left corner on its display; 0, 0 when none is installed.
extern void (*gWindowOrigin)(int& x, int& y);
// The main-loop pass in progress, from 1; 1 when none is installed.
extern int (*gCurrentPass)();
// Counts bytes the game has read towards the start-up's progress; nothing when none is installed.
extern void (*gStartupRead)(uint64_t n);
// The work of the floors above that runs once a pass of the main loop and whenever the game yields
// (the online replies reach the game there); nothing when none is installed.
extern void (*gPassPump)();

void WindowOrigin(int& x, int& y);
int CurrentPass();
void StartupRead(uint64_t n);
void PassPump();

}  // namespace kvl::host_hooks
