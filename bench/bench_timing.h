// The benchmarks' timing: the best of a few runs, in seconds.
#pragma once

#include <algorithm>
#include <chrono>

template <typename F>
double BestOf(int runs, F run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
