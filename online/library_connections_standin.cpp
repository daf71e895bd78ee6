/*
 * Passes the connection classes' calls on through shared helpers, which ask loom::Active on each
 * call whether the protocol client answers or a fixed empty reply does. Each object's own address
 * is the key, so it must stay in place while its connection is in use.
 */
#include "online/library_connections_standin.h"

#include "online/loom_lines.h"
#include "online/loom_lists.h"

namespace {

namespace loom = kvl::online::loom;

int32_t CurrentMessage(const void* key, int32_t which) {
  if (loom::Active()) return static_cast<int32_t>(loom::GetCurrentMessage(key, which));
  // Without a server the lists handed over are swept here, as the frame's poll does.
  if (which == 0) kvl::online::lists::SweepHeldLists();
  return 0;
}

// The return value is 0 either way; without a server both counts are set to 0, and either pointer
// may be null.
int32_t Monitor(const void* key, uint32_t request, int32_t* done, int32_t* total) {
  if (loom::Active()) {
    loom::MonitorMessage(key, request, done, total);
    return 0;
  }
  if (done) *done = 0;
  if (total) *total = 0;
  return 0;
}

}  // namespace

// The address is the key, so it is given up before another object can occupy it.
Auth::~Auth() { Release(); }
void Auth::Release() { loom::Release(this); }

News::~News() { Release(); }
void News::Release() { loom::Release(this); }
int32_t News::GetCurrentMessage(int32_t which) { return CurrentMessage(this, which); }
int32_t News::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return Monitor(this, request, done, total);
}

City::~City() { Release(); }
void City::Release() { loom::Release(this); }
int32_t City::GetCurrentMessage(int32_t which) { return CurrentMessage(this, which); }
int32_t City::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return Monitor(this, request, done, total);
}

// Upload declares no destructor, so destroying one does not release it; that takes this call.
void Upload::Release() { loom::Release(this); }
int32_t Upload::GetCurrentMessage(int32_t which) { return CurrentMessage(this, which); }
int32_t Upload::MonitorMessage(uint32_t request, int32_t* done, int32_t* total) {
  return Monitor(this, request, done, total);
}
