// SHA-256 throughput of both engines against sha256sum and openssl on one file (1 GiB by default).
// Each figure is the best of three runs. Usage: sha256_bench [MiB]   The file is made in TMPDIR (or /tmp) and removed afterwards.
// The file is one block of 256 KiB over and over: the in-memory lines hash that block as many times,
// so they measure the hash on data in the processor's cache rather than the speed of memory, and
// every line must give the same digest (it fails otherwise).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/containers/source.h"
#include "assets/containers/wad.h"
#include "bench/bench_timing.h"

using kvl::assets::Sha256Engine;

namespace {

constexpr int kRuns = 3;
constexpr uint64_t kBlock = 256 << 10;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, double seconds, uint64_t bytes, const std::string& hex) {
  printf("%-36s %8.3f s %9.1f MiB/s  %s\n", what, seconds, bytes / 1048576.0 / seconds, hex.c_str());
}

// The word of 64 hexadecimal digits the command prints.
std::string RunTool(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "(could not run)";
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0) return "(failed)";
  std::istringstream words(out);
  // One string kept and returned: returning the loop's own word made GCC 12 report a bounds fault
  // inside the string's inlined move, which is none.
  std::string digest = "(no digest)";
  for (std::string word; words >> word;) {
    if (word.size() == 64 && word.find_first_not_of("0123456789abcdef") == std::string::npos) {
      digest = word;
      break;
    }
  }
  return digest;
}

// The best of a few runs: the machine is shared, so the fastest run is the fairest figure.
// Returns the digest, which every line must share.
template <typename Run>
std::string Best(const std::string& what, uint64_t bytes, Run run) {
  double best = 1e30;
  std::string hex;
  for (int i = 0; i < BenchRuns(kRuns); ++i) {
    const auto start = std::chrono::steady_clock::now();
    hex = run();
    best = std::min(best, Seconds(start));
  }
  Report(what.c_str(), best, bytes, hex);
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : BenchSize<uint64_t>(1024, 16);
  if (mib == 0) {
    fprintf(stderr, "usage: sha256_bench [MiB, at least 1]\n");
    return 2;
  }
  const uint64_t bytes = mib << 20;
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sha256_bench.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    perror("mkstemp");
    return 1;
  }

  std::vector<uint8_t> data(kBlock);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (uint64_t i = 0; i + 8 <= kBlock; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (int k = 0; k < 8; ++k) data[i + k] = static_cast<uint8_t>(x >> (8 * k));
  }
  for (uint64_t done = 0; done < bytes;) {
    const uint64_t at = done % kBlock;
    const ssize_t n = write(fd, data.data() + at, kBlock - at);
    if (n <= 0) {
      perror("write");
      close(fd);
      unlink(path.c_str());
      return 1;
    }
    done += static_cast<uint64_t>(n);
  }
  close(fd);
  printf("%llu MiB, file %s (in the page cache after writing)\n", static_cast<unsigned long long>(mib), path.c_str());

  std::vector<std::string> digests;
  for (Sha256Engine engine : {Sha256Engine::Portable, Sha256Engine::ShaExtensions}) {
    const char* name = engine == Sha256Engine::Portable ? "portable" : "SHA extensions";
    if (!kvl::assets::UseSha256Engine(engine)) {
      printf("%-36s not available on this processor\n", name);
      continue;
    }
    digests.push_back(Best(std::string(name) + ", in memory (256 KiB block)", bytes, [&] {
      kvl::assets::Sha256 hasher;
      for (uint64_t done = 0; done < bytes; done += kBlock) hasher.Update(data.data(), kBlock);
      return hasher.Final().Hex();
    }));
    digests.push_back(Best(std::string(name) + ", file via HashStream", bytes, [&]() -> std::string {
      std::string error;
      auto blob = kvl::assets::OpenFileBlob(path, error);
      if (!blob) return error;
      kvl::assets::RangeStream stream(blob, {{0, bytes}}, bytes);
      kvl::assets::Sha256Digest digest;
      if (!kvl::assets::HashStream(stream, digest, error)) return error;
      return digest.Hex();
    }));
  }

  for (const char* tool : {"sha256sum", "openssl dgst -sha256"}) {
    const std::string digest = Best(tool, bytes, [&] { return RunTool(std::string(tool) + " '" + path + "'"); });
    // A tool that is not installed says so on its line; it does not fail the benchmark.
    if (digest.size() == 64) digests.push_back(digest);
  }
  unlink(path.c_str());
  for (const std::string& digest : digests) {
    if (digest != digests.front()) {
      fprintf(stderr, "sha256_bench: the digests differ (%s against %s)\n", digest.c_str(), digests.front().c_str());
      return 1;
    }
  }
  return 0;
}
