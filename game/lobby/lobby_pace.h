// A frame pacer: per-frame effects advance in fixed 31 ms steps at any frame rate.
#pragma once

#include <cstdint>

struct PortFramePace {
  uint64_t last = 0;
  double fraction = 0;
  bool started = false;
  // Whole steps since the last call: one on the first call, after the clock went back or after more
  // than 250 ms; otherwise the elapsed steps with the remainder carried (maybe 0).
  int Steps();
  // The same, at a time the caller read from its own clock.
  int Steps(uint64_t now);
};
