// Reading every member of a large zip and of a cabinet folder, against unzip -p and gcab -x on the
// same files, and a cabinet folder of 800 members of 100 KB against cabextract -p (the members of a
// folder read in order should cost one pass: at most cabextract's time). Each figure is the best of
// three runs. Usage: container_bench [MiB]
// The files are made in TMPDIR (or /tmp) with zip and gcab, and removed afterwards.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/cab.h"
#include "assets/containers/source.h"
#include "assets/containers/zip.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, double seconds, uint64_t bytes) {
  printf("%-28s %8.3f s %9.1f MiB/s\n", what, seconds, bytes / 1048576.0 / seconds);
}

bool Run(const std::string& command) { return system(command.c_str()) == 0; }

// Half text-like, half noise, so that deflate has work of both kinds.
void MakeFile(const std::filesystem::path& path, uint64_t bytes, uint32_t seed) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (uint64_t done = 0; done < bytes; done += block.size()) {
    for (size_t i = 0; i < block.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      block[i] = i % 2 ? static_cast<char>('a' + (seed >> 28)) : static_cast<char>(seed >> 24);
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), bytes - done)));
  }
}

// Reads every member to its end; returns the bytes read, or 0 on failure.
uint64_t ReadEvery(kvl::assets::Source& source) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t total = 0;
  std::string error;
  for (const kvl::assets::Entry& entry : source.Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = source.Open(entry, error);
    if (!stream) return 0;
    for (int64_t r; (r = stream->Read(buffer.data(), buffer.size(), error)) != 0;) {
      if (r < 0) {
        fprintf(stderr, "%s\n", error.c_str());
        return 0;
      }
      total += static_cast<uint64_t>(r);
    }
  }
  return total;
}

template <typename Open>
void Bench(const char* what, const std::filesystem::path& archive, uint64_t expected, Open open, const std::string& tool) {
  double best = 1e9;
  uint64_t bytes = 0;
  for (int i = 0; i < BenchRuns(kRuns); ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    std::shared_ptr<kvl::assets::Blob> blob = kvl::assets::OpenFileBlob(archive.string(), error);
    std::unique_ptr<kvl::assets::Source> source = blob ? open(blob, error) : nullptr;
    if (!BenchCheck(source != nullptr, "%s: %s", what, error.c_str())) return;
    bytes = ReadEvery(*source);
    if (!BenchCheck(bytes == expected, "%s: %llu bytes read of %llu", what, static_cast<unsigned long long>(bytes),
                    static_cast<unsigned long long>(expected)))
      return;
    best = std::min(best, Seconds(start));
  }
  Report(what, best, bytes);
  best = 1e9;
  for (int i = 0; i < BenchRuns(kRuns); ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!BenchCheck(Run(tool), "the tool failed: %s", tool.c_str())) return;
    best = std::min(best, Seconds(start));
  }
  Report(tool.substr(0, tool.find(' ', tool.find(' ') + 1)).c_str(), best, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : BenchSize<uint64_t>(256, 8);
  const char* tmp = getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(tmp ? tmp : "/tmp") / ("kvl-container-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "out");
  // Eight members; a cabinet folder holds at most 2 GiB, which the default stays well under.
  for (int i = 0; i < 8; ++i) MakeFile(dir / "in" / ("m" + std::to_string(i) + ".bin"), (mib << 20) / 8, i + 1);
  const std::string in = "cd '" + (dir / "in").string() + "' && ";
  if (!Run(in + "zip -q -1 ../big.zip m*.bin") || !Run(in + "gcab -c -z ../big.cab m*.bin")) {
    fprintf(stderr, "zip and gcab must be installed (scripts/setup.sh)\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  printf("%llu MiB in 8 members\n", static_cast<unsigned long long>(mib));
  Bench("OpenZip, every member", dir / "big.zip", (mib << 20) / 8 * 8,
        [](std::shared_ptr<kvl::assets::Blob> blob, std::string& error) {
          return kvl::assets::OpenZip(std::move(blob), error);
        },
        "unzip -p '" + (dir / "big.zip").string() + "' > /dev/null");
  Bench("OpenCab, every member", dir / "big.cab", (mib << 20) / 8 * 8,
        [](std::shared_ptr<kvl::assets::Blob> blob, std::string& error) {
          return kvl::assets::OpenCab(std::move(blob), 0, error);
        },
        "gcab -x -C '" + (dir / "out").string() + "' '" + (dir / "big.cab").string() + "'");
  std::filesystem::create_directories(dir / "many");
  const int many = BenchSize(800, 40);
  for (int i = 0; i < many; ++i) {
    char name[16];
    snprintf(name, sizeof name, "f%03d.bin", i);
    MakeFile(dir / "many" / name, 100 * 1024, i + 100);
  }
  if (!Run("cd '" + (dir / "many").string() + "' && gcab -c -z ../many.cab f*.bin")) {
    fprintf(stderr, "gcab must be installed (scripts/setup.sh)\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  printf("%d members of 100 KB in one MSZIP folder\n", many);
  Bench("OpenCab, every member", dir / "many.cab", static_cast<uint64_t>(many) * 100 * 1024,
        [](std::shared_ptr<kvl::assets::Blob> blob, std::string& error) {
          return kvl::assets::OpenCab(std::move(blob), 0, error);
        },
        "cabextract -q -p '" + (dir / "many.cab").string() + "' > /dev/null");
  std::filesystem::remove_all(dir);
  return BenchStatus();
}
