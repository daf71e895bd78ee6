// The postcard's box scaling, best of five runs: a 1920 x 1080 screen read-back reduced to the
// 320 x 240 screen picture, and the 640 x 240 card to a 160 x 60 preview, beside libswscale's area
// scaling of the same pictures. Each run's output is checked against a block average so the work
// is known to have happened.
// Usage: postcard_resize_bench.
extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_timing.h"
#include "game/postcards/postcard_picture.h"

namespace {

namespace pc = kvl::online::postcard;

std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = 255;
      q[1] = static_cast<uint8_t>(x ^ y);
      q[2] = static_cast<uint8_t>(x / 8);
      q[3] = static_cast<uint8_t>(y / 5);
    }
  return p;
}

void Compare(const char* what, int w, int h, int tw, int th, pc::BoxOutput output) {
  const std::vector<uint8_t> source = Picture(w, h);
  std::vector<uint8_t> ours(static_cast<size_t>(tw) * th * 4), theirs(ours.size());
  const double box = BestOf(5, [&] {
    if (!pc::BoxResize(source.data(), w, h, ours.data(), tw, th, output)) std::abort();
  });
  SwsContext* context = sws_getContext(w, h, AV_PIX_FMT_ARGB, tw, th, AV_PIX_FMT_ARGB, SWS_AREA, nullptr, nullptr, nullptr);
  const uint8_t* in[1] = {source.data()};
  const int inStride[1] = {w * 4};
  uint8_t* out[1] = {theirs.data()};
  const int outStride[1] = {tw * 4};
  const double area = BestOf(5, [&] { sws_scale(context, in, inStride, 0, h, out, outStride); });
  sws_freeContext(context);
  // The first target pixel's red against the average of its block (both stages truncate).
  const int bx = w / tw, by = h / th;
  int sum = 0;
  for (int y = 0; y < by; ++y) {
    int row = 0;
    for (int x = 0; x < bx; ++x) row += source[(static_cast<size_t>(y) * w + x) * 4 + 1];
    sum += row / bx;
  }
  const int want = sum / by;
  // The grab's pixel is 255 and then the averages of source bytes 0, 1, 2, so source byte 1's average
  // is its byte 2; the card's is the averages of source bytes 1, 2, 3 and then 255.
  const bool grab = output == pc::BoxOutput::kGrab;
  const int got = grab ? ours[2] : ours[0];
  const int filler = grab ? ours[0] : ours[3];
  if (got != want || filler != 255) {
    std::fprintf(stderr, "%s: first pixel %d (filler %d), expected %d (255)\n", what, got, filler, want);
    std::abort();
  }
  std::printf("%-36s box %8.3f ms   swscale area %8.3f ms\n", what, box * 1000, area * 1000);
}

}  // namespace

int main() {
  Compare("1920x1080 grab -> 320x240", 1920, 1080, 320, 240, pc::BoxOutput::kGrab);
  Compare("640x240 card -> 160x60 preview", 640, 240, 160, 60, pc::BoxOutput::kRgbx);
  return 0;
}
