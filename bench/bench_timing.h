// The benchmarks' timing: the best of a few runs, in seconds; and their quick mode.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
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

// A benchmark's own check of the work it timed. A failed one is named on standard error and makes the
// benchmark end non-zero (BenchStatus), so that a figure over work that did not happen, or came out
// wrong, never passes for a measurement (scripts/bench.sh quick runs every benchmark for this).
inline int& BenchFailures() {
  static int failures = 0;
  return failures;
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline bool BenchCheck(bool ok, const char* what, ...) {
  if (ok) return true;
  ++BenchFailures();
  std::fputs("bench check FAILED: ", stderr);
  va_list args;
  va_start(args, what);
  std::vfprintf(stderr, what, args);
  va_end(args);
  std::fputc('\n', stderr);
  return false;
}

// The exit status: 1 after any failed check.
inline int BenchStatus() { return BenchFailures() == 0 ? 0 : 1; }
