// WCT 256 x 256 load and decode per megapixel beside zlib inflating the same block, and the texture
// cache's Execute with 4,000 prepared entries against a 16.7 ms frame. Best of three runs, each
// doing the whole work again.
// Usage: engine_texture_bench. The picture is made in a temporary folder and removed afterwards.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/wavelet.h"
#include "platform/gamework.h"
#include "tests/engine/texture_fakes.h"
#include "tests/kit/pictures.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("texbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<kvl::kit::Rgba> pixels(256 * 256);
  for (int i = 0; i < 256 * 256; ++i)
    pixels[i] = {static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i / 256), static_cast<uint8_t>((i * 7) % 256), 255};
  kvl::kit::WctOptions options;
  options.version = 18;
  options.qY = 4;
  const std::vector<uint8_t> file = kvl::kit::Wct(256, 256, pixels, options);
  const auto path = folder / "bench.WCT";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  InitWaveLoad();
  constexpr int kRounds = 50;
  double best = 1e9, bestInflate = 1e9;
  std::vector<uint16_t> out(256 * 256);
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      CWaveLoad load;
      load.LoadTexture(path.c_str());
      SUnpackDestination d = {out.data(), 256, 256, 512};
      load.Decompress(&d);
    }
    best = std::min(best, Seconds(start));
    CWaveLoad load;
    load.LoadTexture(path.c_str());
    std::vector<uint8_t> unpacked(kWaveletWorkspaceBytes);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      uLongf size = unpacked.size();
      uncompress(unpacked.data(), &size, load.mColour + 28, load.ms_Header.colourSize - 28);
    }
    bestInflate = std::min(bestInflate, Seconds(start));
  }
  BenchCheck(std::any_of(out.begin(), out.end(), [](uint16_t p) { return p != 0; }), "the WCT texture decoded to nothing");
  const double megapixels = kRounds * 65536 / 1e6;
  std::printf("WCT 256x256 load+decode: %.2f ms/MP; zlib inflate of the colour block: %.2f ms/MP\n",
              best * 1000 / megapixels, bestInflate * 1000 / megapixels);

  // Each run packs 4,000 new entries into a new cache: once placed, entries would cost a later
  // Execute nothing, and its time would say nothing.
  FakeRenderScope pages;
  double bestFrame = 1e9;
  uint32_t packed = 0;
  for (int run = 0; run < 3; ++run) {
    auto cache = std::make_unique<CTextureCache>();
    cache->mFormat = 4;
    cache->DecidePages(128);
    cache->AutoCreateSurfaces();
    cache->md_Flags |= CACHEFLAG_INITIALISED;
    std::vector<CTextureEntry> entries(4000);
    for (size_t i = 0; i < entries.size(); ++i) {
      const int side = 8 << (i % 4);
      entries[i].SetSize(side, side);
      entries[i].md_Flags |= 3 << 6;
    }
    ++gei_Display.md_FrameCounter;
    cache->Refresh();
    for (size_t i = 0; i < entries.size(); ++i) cache->Prepare(&entries[i], static_cast<float>(i % 100) / 100);
    const uint32_t packedBefore = kvl_probe::gCounters[kProbeTexPack];
    const auto start = std::chrono::steady_clock::now();
    cache->Execute();
    bestFrame = std::min(bestFrame, Seconds(start));
    packed = kvl_probe::gCounters[kProbeTexPack] - packedBefore;
    if (packed == 0) {
      std::fprintf(stderr, "engine_texture_bench: Execute packed no entry in run %d\n", run + 1);
      std::filesystem::remove_all(folder);
      return 1;
    }
  }
  std::printf("Execute with 4000 prepared entries: %.2f ms, %u entries packed a run (frame 16.7 ms)\n",
              bestFrame * 1000, packed);
  std::filesystem::remove_all(folder);
  return BenchStatus();
}
