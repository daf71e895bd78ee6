/*
 * Lock grants each request at once, so Unlock has nothing to undo.
 */
#include "studio/QdSemaphore.h"

int32_t _QdSemaLock::Lock(int32_t) { return 1; }

void _QdSemaLock::Unlock() {}
