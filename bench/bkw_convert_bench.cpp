// Converting a whole sibling-game copy: three worlds of 150 items each, every world with a 128 x 128
// terrain and 50 obstacles baked into it, against copying the same bytes with cp -r.
// Each figure is one run (the conversion replaces its previous output); the peak memory of the
// conversion is the process's own, that of cp its child's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "launcher/startup.h"
#include "tests/kit/bkw_donors.h"
#include "tests/kit/bkw_world_copy.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl;

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs cp -r from to under GNU time, which tells cp's own peak RSS (a child of this process would
// count this process's pages as its own); -1 when time is not there.
bool CopyTree(const fs::path& from, const fs::path& to, const fs::path& note, long& peakKiB) {
  const bool timed = fs::exists("/usr/bin/time");
  std::vector<std::string> args;
  if (timed) args = {"/usr/bin/time", "-f", "%M", "-o", note.string()};
  for (const std::string& a : {std::string("cp"), std::string("-r"), from.string(), to.string()}) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  peakKiB = -1;
  if (timed) {
    std::FILE* f = std::fopen(note.c_str(), "r");
    if (f && std::fscanf(f, "%ld", &peakKiB) != 1) peakKiB = -1;
    if (f) std::fclose(f);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t Bytes(const fs::path& folder) {
  uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bkw_convert_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path copy = dir / "copy", data = dir / "data";

  // 8 fixed items a world besides the extra rides.
  kit::BkwConvertibleCopy({.terrainSide = 128, .obstacles = 50, .extraRides = 142}).WriteFolder(copy);
  RegisterSamTables();
  kit::WriteBkwDonorEditions(data);
  const uint64_t copyBytes = Bytes(copy);

  assets::BkwDisc disc;
  std::string message;
  if (assets::RecogniseBkwPath(copy.string(), assets::SniffOptions(), disc, message) != assets::kBkwCopy) {
    std::fprintf(stderr, "the kit copy is not recognised: %s\n", message.c_str());
    return 1;
  }
  disc.path = copy.string();

  const long before = PeakKiB();
  auto start = std::chrono::steady_clock::now();
  std::string error;
  const bool converted = assets::ConvertBkw(disc, data, error, nullptr);
  const double convert = Since(start);
  const long afterConvert = PeakKiB();

  start = std::chrono::steady_clock::now();
  long cpPeak = 0;
  const bool copied = CopyTree(copy, dir / "plain", dir / "cp-peak.txt", cpPeak);
  const double plain = Since(start);

  const fs::path bkw = data / "assets" / "bkw";
  const std::string report = converted ? [&] {
    std::FILE* f = std::fopen((bkw / "converted.txt").c_str(), "rb");
    std::string text;
    char buffer[4096];
    for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    if (f) std::fclose(f);
    return text;
  }() : std::string();
  bool ok = converted && copied && report.find("items converted: 450,") != std::string::npos;
  for (const char* world : {"arabian", "water", "science"}) {
    ok = ok && fs::exists(bkw / "data" / "levels" / world / "terrain.wad") &&
         report.find("    obstacle rock49: ") != std::string::npos;
  }
  const uint64_t written = converted ? Bytes(bkw) : 0;

  std::printf("copy: 3 worlds x 150 items, 128 x 128 terrain, 50 obstacles each; %.1f MB\n", copyBytes / 1048576.0);
  std::printf("ConvertBkw: %.3f s, %.1f MB written, peak RSS %ld KiB (%ld KiB before)\n", convert,
              written / 1048576.0, afterConvert, before);
  std::printf("cp -r:      %.3f s, peak RSS %ld KiB\n", plain, cpPeak);
  if (!ok) std::fprintf(stderr, "the conversion did not do its work: %s\n", error.c_str());
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
