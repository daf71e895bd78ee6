// Until the per-depth render classes and engines are built, their operations are empty except
// Pixel, which writes one unblended pixel. Each engine operation the function front reaches is
// counted here, so its dispatch can be watched.
#pragma once

#include <cstdint>

namespace kvl::draw {

struct StandinEngineCalls {
  uint32_t count = 0;
  const char* last = nullptr;  // the operation's name
  uint32_t depth = 0;          // of the engine reached
};

StandinEngineCalls& EngineCalls();

}  // namespace kvl::draw
