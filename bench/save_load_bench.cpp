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

#include "base/config.h"
#include "bench/bench_park.h"
#include "bench/bench_timing.h"
#include "game/people/staff.h"
#include "game/save/save_load.h"
#include "game/sprites/sprite_script.h"
#include "game/world/world.h"
#include "host/code_pages.h"
#include "host/game_paths.h"
#include "studio/QdZLib.h"
#include "tests/kit/park_harness.h"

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

int CountThings(const CWorld& world) {
  int count = 0;
  for (ThingId id = world.GetUsedThingHead(); id; id = world.GetNextUsedThing(GetThing(id))) ++count;
  return count;
}

template <typename F>
void Report(const std::string& what, F run) {
  ResetPeak();
  const double seconds = BestOf(3, run);
  std::printf("%-34s %8.3f s  peak %5ld MiB\n", what.c_str(), seconds, PeakMiB());
}

}  // namespace

int main() {
  setenv("KVL_SOUND_NO_DEVICE", "1", 1);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvl-save-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "user" / "save");
  std::filesystem::create_directories(folder / "game");
  kvl::config().userFolder = folder / "user";
  kvl::config().gameFolder = folder / "game";
  kvl::PackDirs().clear();
  kvl::SetGameCodePage(0);

  // The kit's level loaded as the program loads it (every module of the save has its system), its
  // thing table then filled with real things: visitors, and every fifth a handyman, on the path grid.
  kvl::kit::WriteParkGame(kvl::config().gameFolder, true);
  kvl::kit::ParkRun run;
  CWorld* world = kvl::kit::OpenLevel("data:levels:jungle", 1234, run);
  if (!world) {
    std::fprintf(stderr, "the level did not open: %s\n", run.error.c_str());
    return 1;
  }
  LayBenchPathGrid(*world);
  for (int i = 0; i < kThingArraySize; ++i) {
    const MapId cell = CMap::IdOf(10 + i % 100, 20 + (i / 100) % 80);
    if (!(i % 5 == 0 ? static_cast<CThing*>(STAFF_MakeGeneric(CThing::MODEL_HANDYMAN, cell))
                     : static_cast<CThing*>(MakeThing<CPerson>(cell))))
      break;
  }
  const int things = CountThings(*world);
  // A game path, as the game names its saves: "save:" is the user folder's save folder.
  int saved = 0, loaded = 0;
  Report("full park: save", [&] { saved = gSaveLoad.Save("save:bench.kvls", nullptr, CSaveLoad::eLoadFullGame); });
  if (!saved) {
    std::fprintf(stderr, "the full park was not saved (code %d)\n", gSaveLoad.mLastError);
    return 1;
  }
  Report("full park: load", [&] { loaded = gSaveLoad.Load("save:bench.kvls", nullptr, CSaveLoad::eLoadFullGame); });
  if (!loaded || CountThings(*world) != things) {
    std::fprintf(stderr, "the full park was not loaded (code %d; %d things saved, %d loaded)\n", gSaveLoad.mLastError,
                 things, CountThings(*world));
    return 1;
  }
  std::printf("full park: %d things\n", things);
  kvl::kit::ClosePark();

  // A stream that packs about as well as a park's: runs of small words with some noise.
  const uint32_t size = BenchSize(200u, 8u) << 20;
  const std::string mb = std::to_string(size >> 20) + " MB: ";
  std::vector<uint8_t> stream(size);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    stream[i] = (i % 4 == 0) ? static_cast<uint8_t>(seed >> 28) : 0;
  }
  std::vector<uint8_t> block(size);
  uint32_t packed = 0;
  Report(mb + "save deflate", [&] { packed = QdZLib_MemCompress(stream.data(), block.data(), size, nullptr); });
  BenchCheck(packed > 0 && packed < size, "the save's deflate packed %u bytes into %u", size, packed);
  std::vector<uint8_t> back(size);
  uint32_t unpacked = 0;
  Report(mb + "save inflate", [&] { unpacked = QdZLib_PortMemDecompressChecked(block.data(), packed, back.data(), size); });
  BenchCheck(unpacked == size && back == stream, "the save's inflate did not give the stream back (%u bytes)", unpacked);
  bool early = true;
  Report(mb + "early-build scan", [&] { early = PortIsEarlySave(stream.data(), size); });
  BenchCheck(!early, "the early-build scan took a stream with no early-build module for one");
  std::vector<uint8_t> zblock(compressBound(size));
  uLongf zsize = 0;
  Report(mb + "zlib compress2 alone", [&] {
    zsize = zblock.size();
    compress2(zblock.data(), &zsize, stream.data(), size, Z_DEFAULT_COMPRESSION);
  });
  BenchCheck(zsize > 0 && zsize < size, "zlib's compress2 packed %u bytes into %lu", size, static_cast<unsigned long>(zsize));
  std::fill(back.begin(), back.end(), 0);
  int unpackedByZlib = Z_DATA_ERROR;
  Report(mb + "zlib uncompress alone", [&] {
    uLongf out = size;
    unpackedByZlib = uncompress(back.data(), &out, zblock.data(), zsize) == Z_OK && out == size ? Z_OK : Z_DATA_ERROR;
  });
  BenchCheck(unpackedByZlib == Z_OK && back == stream, "zlib's uncompress did not give the stream back");
  std::filesystem::remove_all(folder);
  return BenchStatus();
}
