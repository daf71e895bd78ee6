// The game installs the engine's memory callbacks at start-up; these test programs install a plain
// zero-filled heap before any test runs.
#include <cstdlib>

#include "engine/core/engine_util.h"

namespace {

void* HeapAllocate(uint32_t bytes) { return std::calloc(1, bytes); }
void HeapRelease(void*& block) {
  std::free(block);
  block = nullptr;
}

const bool kInstalled = [] {
  gMalloc = HeapAllocate;
  gFree = HeapRelease;
  return true;
}();

}  // namespace
