// Fills and copies 1024 x 768 surfaces of the DirectDraw emulation through the drawing library at
// 16 and 32 bits, beside memset and memcpy of the same bytes, in ms per megapixel; then builds a
// ghost table and loads it back from its cache file. Best of five runs.
// Usage: draw_bench. The cache file goes to a temporary folder, removed afterwards.
// The emulation's fast blit copies nothing, so QdSurface_Blt shows the cost of the call alone;
// QdSurface_StretchBlt of equal sizes is the copy.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "platform/ddraw.h"
#include "studio/QdApp.h"
#include "studio/QdFile.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/QdSurface.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

template <typename F>
double Best(F run) {
  return BestOf(5, run);
}

void Row(const char* what, double seconds) {
  std::printf("%-34s %8.3f ms/Mpixel\n", what, seconds * 1000 / kMegapixels);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  IDirectDraw* draw = nullptr;
  DirectDrawCreate(nullptr, &draw, nullptr);
  QdSurface_RegisterDirectDraw(draw);
  for (uint32_t depth : {16u, 32u}) {
    kvl::gMode.depth = depth;
    XnSurface a, b;
    if (QdSurface_Create(kWidth, kHeight, 0, &a) != 0 || QdSurface_Create(kWidth, kHeight, 0, &b) != 0) {
      std::fprintf(stderr, "cannot make the surfaces\n");
      return 1;
    }
    const size_t bytes = size_t{kWidth} * kHeight * depth / 8;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    std::printf("%u bits\n", depth);
    const XnColour red{255, 255, 0, 0, 0};
    Row("  QdSurface_ClearRect", Best([&] { QdSurface_ClearRect(&a, nullptr, red, 0); }));
    Row("  memset", Best([&] {
          std::memset(to.data(), static_cast<int>(to[0] + 1), bytes);
          asm volatile("" : : "r"(to.data()) : "memory");
        }));
    Row("  QdSurface_StretchBlt (a copy)", Best([&] { QdSurface_StretchBlt(&b, nullptr, &a, nullptr, 0); }));
    Row("  QdSurface_Blt (the call alone)", Best([&] { QdSurface_Blt(&b, 0, 0, &a, nullptr, 0); }));
    Row("  memcpy", Best([&] {
          std::memcpy(to.data(), from.data(), bytes);
          asm volatile("" : : "r"(to.data()) : "memory");
        }));
    QdSurface_Delete(&a);
    QdSurface_Delete(&b);
  }
  QdSurface_RegisterDirectDraw(nullptr);
  draw->Release();

  const fs::path folder = fs::temp_directory_path() / ("kvl-draw-bench-" + std::to_string(getpid()));
  fs::create_directories(folder / "user" / "data");
  kvl::config().gameFolder = folder;
  kvl::config().userFolder = folder / "user";
  QdFile_SetProjectDir("KVL:Korvo Data:");
  XnPalette palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11), static_cast<uint8_t>(255 - i), 0};
  uint8_t* table = static_cast<uint8_t*>(QdMem_Alloc(kQdGhostTableSize));
  const double build = Best([&] {
    QdFile_Delete("data:ghost.tab");
    QdPalette_GenerateGhostTable(&table, palette, 50, "data:ghost.tab");
  });
  const double load = Best([&] { QdPalette_GenerateGhostTable(&table, palette, 50, "data:ghost.tab"); });
  BenchCheck(table && std::any_of(table + 1, table + kQdGhostTableSize, [&](uint8_t b) { return b != table[0]; }),
             "the ghost table was not made");
  std::printf("%-34s %8.3f ms\n%-34s %8.3f ms\n", "ghost table built and saved", build * 1000, "ghost table loaded",
              load * 1000);
  QdMem_Free(table);
  fs::remove_all(folder);
  return BenchStatus();
}
