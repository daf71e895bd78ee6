// The benchmarks' timing: the best of a few runs, in seconds; and their quick mode.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

// KVL_BENCH_QUICK=1 (scripts/bench.sh quick) runs a benchmark once on a small size: it shows that the
// benchmark still builds, runs and checks its work, in a few seconds; its figures then mean little.
inline bool BenchQuick() {
  static const bool quick = [] {
    const char* value = std::getenv("KVL_BENCH_QUICK");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return quick;
}

// The full size, or the quick one in quick mode.
template <typename T>
T BenchSize(T full, T quick) {
  return BenchQuick() ? quick : full;
}

// In quick mode a single run.
inline int BenchRuns(int runs) { return BenchQuick() ? 1 : runs; }

template <typename F>
double BestOf(int runs, F run) {
  double best = 1e9;
  runs = BenchRuns(runs);
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
