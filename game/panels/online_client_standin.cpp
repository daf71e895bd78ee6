/*
 * Hands out as many true answers as an atomic counter holds, and a table pointer.
 */
#include "game/panels/online_client_standin.h"

#include "launcher/log.h"

namespace kvl::online::loom {

std::atomic<int32_t> gUnreachableCount{1};
const XnITable* gUnreachableTable = nullptr;

bool TakeUnreachable() {
  int32_t count = gUnreachableCount.load();
  while (count > 0) {
    // A failed exchange reloads count, so the loop retests it against zero.
    if (gUnreachableCount.compare_exchange_weak(count, count - 1)) {
      kvl::LogRawF("online: the player is told the online server cannot be reached");
      return true;
    }
  }
  return false;
}

const XnITable* UnreachableTable() { return gUnreachableTable; }

}  // namespace kvl::online::loom
