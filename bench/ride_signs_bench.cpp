// Two hundred ride signs drawn as a loaded park redraws them: each with its own renderer, settings
// file (bevel, blur, a shadow and a plain background) and two lines, into 128 x 128 32-bit pictures.
// Reports the time per sign and for all of them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/rides/sign_render.h"
#include "tests/kit/sign_files.h"

int main() {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "kvl_ride_signs_bench.sgn";
  kvl::kit::SignSettings s;
  s.texture1 = kvl::kit::SolidSignPicture(32, 64, 255, 220, 60, 40);
  s.texture2 = kvl::kit::SolidSignPicture(32, 64, 255, 40, 200, 60);
  s.shadow1Mode = 1;
  s.shadow1.grow = 2;
  s.shadow1.blur = 2;
  s.shadow1.dx = 3;
  s.shadow1.dy = 3;
  s.background = true;
  s.backgroundPicture = kvl::kit::SolidSignPicture(256, 256, 255, 90, 90, 120);
  const std::vector<uint8_t> bytes = kvl::kit::SignFile(s);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const int kSigns = BenchSize(200, 10);
  std::vector<uint32_t> first(128 * 128), second(128 * 128);
  const double all = BestOf(3, [&] {
    for (int i = 0; i < kSigns; ++i) {
      SignRenderer renderer;
      renderer.sign_load_settings(path.c_str());
      const std::u16string name = u"Ride " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      sign_renderer_options o;
      o.line1 = u"Big Wheel";
      o.line2 = name.c_str();
      o.destination1 = first.data();
      o.destination2 = second.data();
      NS_Tessel::InternalHandle* dc = NS_Tessel::GetDC(nullptr);
      renderer.sign_render(dc, o);
      NS_Tessel::ReleaseDC(nullptr, dc);
    }
  });
  // The signs were drawn: the last one's first picture holds painted pixels.
  size_t painted = 0;
  for (uint32_t pixel : first) painted += pixel != 0;
  if (painted == 0) {
    std::fprintf(stderr, "ride_signs_bench: the signs were not drawn\n");
    return 1;
  }
  std::printf("ride signs: %d signs in %.3f s, %.2f ms a sign\n", kSigns, all, all * 1000 / kSigns);
  std::filesystem::remove(path);
  return 0;
}
