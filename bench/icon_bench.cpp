// The icon's two costs on the main thread and the import thread: drawing the stand-in icon (each window
// made while the data folder has no icon.png) and decoding a 16 MiB Windows program holding hundreds of
// icon images. Each figure is the best of five runs. Usage: icon_bench
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/formats/icon.h"
#include "bench/bench_timing.h"
#include "launcher/app_icon.h"
#include "tests/kit/icon_sources.h"

int main() {
  kvl::assets::IconImage drawn;
  const double draw = BestOf(5, [&] { drawn = kvl::launcher::StandInAppIcon(); });
  if (drawn.width != 256 || drawn.pixels.size() != 256u * 256 * 4) {
    std::fprintf(stderr, "icon_bench: the stand-in icon was not drawn\n");
    return 1;
  }
  std::printf("%-44s %8.2f ms\n", "StandInAppIcon (256 x 256)", draw * 1000);

  // 500 images of 16 to 128 pixels (bitmaps of up to 66 KiB), the largest 128 x 128, padded to 16 MiB.
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < 500; ++i) {
    const int edge = i == 250 ? 128 : 16 + (i % 7) * 16;
    images.push_back(kvl::kit::DibOf(kvl::kit::IconPicture(edge, edge, static_cast<uint8_t>(i))).Bytes());
  }
  std::vector<uint8_t> program = kvl::kit::WindowsProgram(images);
  program.resize(16u << 20, 0);
  kvl::assets::IconImage best;
  const double decode = BestOf(5, [&] {
    best = {};
    kvl::assets::DecodeIcon(kvl::assets::IconFile::Exe, program.data(), program.size(), best);
  });
  if (best.width != 128) {
    std::fprintf(stderr, "icon_bench: the program's largest icon was not found\n");
    return 1;
  }
  std::printf("%-44s %8.2f ms\n", "DecodeIcon of a 16 MiB program, 500 images", decode * 1000);
  return 0;
}
