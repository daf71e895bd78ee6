// Two hundred ride signs drawn as a loaded park redraws them: each with its own renderer, settings
// file (bevel, blur, a shadow and a plain background) and two lines, into 128 x 128 32-bit pictures.
// Reports the time per sign and for all of them, twice: with the settings file read as this
// benchmark always read it (big-endian, so its 64-pixel height comes out as the largest a face may
// have and the lines fall below the sign), and read little-endian as the launcher's start-up has
// the game read them (the lines drawn 64 pixels high and seen on the sign).
// Every run's signs are digested and compared with the digest of the signs as they were made before
// the renderer was made faster: a sign that was not drawn, or drawn differently, fails the benchmark.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/game_switches.h"
#include "bench/bench_timing.h"
#include "game/rides/sign_render.h"
#include "tests/kit/sign_files.h"

namespace {

// FNV-1a over the pictures' 32-bit pixels.
void Digest(uint64_t& digest, const std::vector<uint32_t>& pixels) {
  for (uint32_t pixel : pixels) {
    digest ^= pixel;
    digest *= 0x100000001B3ull;
  }
}

struct Run {
  const char* name;
  uint8_t signText;       // gPortSignText while the signs are made
  uint64_t expected[2];   // the digest of the full run and of the quick run
};

}  // namespace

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
  const Run runs[] = {{"ride signs", 0, {0xba429eb883962325ull, 0xca25ac194f252325ull}},
                      {"ride signs as the game reads them", 1, {0xd88cd04e63fdd7e7ull, 0x1866dbaa2a1b6b3eull}}};
  int failed = 0;
  for (const Run& run : runs) {
    gPortSignText = run.signText;
    std::vector<uint32_t> first(128 * 128), second(128 * 128);
    std::vector<uint64_t> digests;
    const double all = BestOf(3, [&] {
      uint64_t digest = 0xCBF29CE484222325ull;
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
        Digest(digest, first);
        Digest(digest, second);
        std::fill(first.begin(), first.end(), 0);
        std::fill(second.begin(), second.end(), 0);
      }
      digests.push_back(digest);
    });
    const uint64_t expected = run.expected[BenchQuick() ? 1 : 0];
    for (uint64_t d : digests) {
      if (d != expected) {
        std::fprintf(stderr, "%s: the signs' digest is %016llx, not %016llx: they were not drawn as before\n",
                     run.name, static_cast<unsigned long long>(d), static_cast<unsigned long long>(expected));
        ++failed;
        break;
      }
    }
    std::printf("%s: %d signs in %.3f s, %.2f ms a sign\n", run.name, kSigns, all, all * 1000 / kSigns);
  }
  gPortSignText = 0;
  std::filesystem::remove(path);
  return failed ? 1 : 0;
}
