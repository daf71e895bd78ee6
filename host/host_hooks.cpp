// The host layer's hooks into the floors above it; see the header.
#include "host/host_hooks.h"

namespace kvl::host_hooks {

void (*gWindowOrigin)(int& x, int& y) = nullptr;
int (*gCurrentPass)() = nullptr;
void (*gStartupRead)(uint64_t n) = nullptr;
void (*gPassPump)() = nullptr;

void WindowOrigin(int& x, int& y) {
  if (gWindowOrigin) {
    gWindowOrigin(x, y);
    return;
  }
  x = y = 0;
}

int CurrentPass() { return gCurrentPass ? gCurrentPass() : 1; }

void StartupRead(uint64_t n) {
  if (gStartupRead) gStartupRead(n);
}

void PassPump() {
  if (gPassPump) gPassPump();
}

}  // namespace kvl::host_hooks
