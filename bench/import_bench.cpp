// An import of a synthetic 700 MiB disc, as a folder and as an ISO image, against sha256sum and cp of
// the same files; a second drop of each must read the input once more and write nothing.
// Usage: import_bench. The files are made in TMPDIR (or /tmp) and removed afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/importer.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::ImportReport;

constexpr uint64_t kMiB = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bytes import_bench.tsv describes.
std::string Block(int k, uint64_t n) {
  std::string bytes(n, '\0');
  for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + k * 17 + (i >> 11)) & 0xFF);
  return bytes;
}

void MakeDisc(const fs::path& disc) {
  fs::create_directories(disc / "data" / "levels");
  fs::create_directories(disc / "data" / "text");
  for (int k = 0; k < 7; ++k) {
    const std::string block = Block(k, kMiB);
    std::ofstream out(disc / "data" / "levels" / ("world" + std::to_string(k) + ".wad"), std::ios::binary);
    for (int i = 0; i < 100; ++i) out << block;
  }
  for (int k = 0; k < 20; ++k) {
    char name[16];
    snprintf(name, sizeof name, "t%02d.txt", k);
    std::ofstream(disc / "data" / "text" / name, std::ios::binary) << Block(100 + k, 4096);
  }
}

void Line(const char* what, double seconds, const ImportReport* report) {
  if (report == nullptr) {
    printf("%-34s %8.2f s\n", what, seconds);
    return;
  }
  printf("%-34s %8.2f s  read %6.1f MiB in %3llu files, %3llu written, %3llu in place, %zu errors\n", what, seconds,
         report->bytesRead / double(kMiB), static_cast<unsigned long long>(report->filesRead),
         static_cast<unsigned long long>(report->written), static_cast<unsigned long long>(report->alreadyInPlace),
         report->errors.size());
}

void ImportTwice(const char* what, const fs::path& work, const std::string& dropped) {
  fs::remove_all(work / "data");
  kvl::assets::ImporterConfig config;
  config.dataFolder = (work / "data").string();
  kvl::assets::Importer importer(std::move(config));
  std::string error;
  if (!importer.Open(error)) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(1);
  }
  for (const char* round : {"first drop", "second drop"}) {
    const auto start = std::chrono::steady_clock::now();
    const ImportReport report = importer.Import({dropped});
    const std::string label = std::string(what) + ", " + round;
    Line(label.c_str(), Seconds(start), &report);
  }
}

}  // namespace

int main() {
  const char* tmp = getenv("TMPDIR");
  fs::path work = fs::path(tmp != nullptr ? tmp : "/tmp") / ("kvl-import-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  MakeDisc(work / "DISC");
  const std::string iso = (work / "disc.iso").string();
  if (system(("genisoimage -quiet -R -J -o '" + iso + "' '" + (work / "DISC").string() + "'").c_str()) != 0) {
    fprintf(stderr, "genisoimage failed\n");
    return 1;
  }
  system("sync");

  auto start = std::chrono::steady_clock::now();
  system(("cd '" + (work / "DISC").string() + "' && find . -type f -exec sha256sum {} + > /dev/null").c_str());
  Line("sha256sum of the folder", Seconds(start), nullptr);
  start = std::chrono::steady_clock::now();
  system(("cp -r '" + (work / "DISC").string() + "' '" + (work / "copy").string() + "'").c_str());
  Line("cp -r of the folder", Seconds(start), nullptr);
  fs::remove_all(work / "copy");

  ImportTwice("import of the folder", work, (work / "DISC").string());
  ImportTwice("import of the ISO image", work, iso);
  fs::remove_all(work);
  return 0;
}
