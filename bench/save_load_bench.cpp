// Saving and loading: a full park (a full thing table) through the save file, and a 200 MB module
// stream through the save's deflate, inflate and early-build scan against zlib alone on the same
// bytes. Each line gives the best of three runs and the peak resident memory of that step.
// Usage: save_load_bench.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/save/save_load.h"
#include "game/sprites/sprite_script.h"
#include "tests/game/world/counting_walker.h"
#include "game/world/world.h"
#include "base/config.h"
#include "studio/QdZLib.h"

namespace {

// Peak resident memory since the last reset, in MiB.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
long PeakMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

template <typename F>
void Report(const char* what, F run) {
  ResetPeak();
  const double seconds = BestOf(3, run);
  std::printf("%-34s %8.3f s  peak %5ld MiB\n", what, seconds, PeakMiB());
}

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvl-save-bench";
  std::filesystem::create_directories(folder);
  kvl::config().userFolder = folder;

  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  for (int i = 1; i < kThingArraySize; ++i)
    MakeThing<kvl::test::CCountingWalker>(static_cast<MapId>(1 + i % 16384), i % 5 == 0 ? CThing::MODEL_HANDYMAN : CThing::MODEL_ADVISOR);
  SCR_InitScriptSystem();
  int saved = 0, loaded = 0;
  Report("full park: save", [&] { saved = gSaveLoad.Save("bench.kvls", nullptr, CSaveLoad::eLoadFullGame); });
  Report("full park: load", [&] { loaded = gSaveLoad.Load("bench.kvls", nullptr, CSaveLoad::eLoadFullGame); });
  if (!saved || !loaded) std::printf("the full park did not go through (code %d)\n", gSaveLoad.mLastError);

  // A stream that packs about as well as a park's: runs of small words with some noise.
  const uint32_t size = 200u << 20;
  std::vector<uint8_t> stream(size);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    stream[i] = (i % 4 == 0) ? static_cast<uint8_t>(seed >> 28) : 0;
  }
  std::vector<uint8_t> block(size);
  uint32_t packed = 0;
  Report("200 MB: save deflate", [&] { packed = QdZLib_MemCompress(stream.data(), block.data(), size, nullptr); });
  std::vector<uint8_t> back(size);
  Report("200 MB: save inflate", [&] { QdZLib_PortMemDecompressChecked(block.data(), packed, back.data(), size); });
  Report("200 MB: early-build scan", [&] { PortIsEarlySave(stream.data(), size); });
  std::vector<uint8_t> zblock(compressBound(size));
  uLongf zsize = 0;
  Report("200 MB: zlib compress2 alone", [&] {
    zsize = zblock.size();
    compress2(zblock.data(), &zsize, stream.data(), size, Z_DEFAULT_COMPRESSION);
  });
  Report("200 MB: zlib uncompress alone", [&] {
    uLongf out = size;
    uncompress(back.data(), &out, zblock.data(), zsize);
  });
  std::filesystem::remove_all(folder);
  return 0;
}
