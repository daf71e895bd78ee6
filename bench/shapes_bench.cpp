// Filled rectangles, horizontal runs and sprites at every depth on a 1024 x 768 area through both
// drawing fronts, solid and blended, in ms per megapixel beside memset (solid) and memcpy
// (blended, sprites) of the same bytes. Best of five runs.
// Usage: shapes_bench. Blended means the span rule for the render classes and the ghost table for
// the 8-bit engine; the engines above 8 bits do not blend.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

template <typename F>
double Best(F run) {
  return BestOf(5, run);
}

void Row(const char* what, int bits, double seconds) {
  std::printf("%-36s %2d bits %8.3f ms/Mpixel\n", what, bits, seconds * 1000 / kMegapixels);
}

// A drawing's row, after a check that it drew: the area starts as a value no drawing here writes
// everywhere, and some byte must have changed.
template <typename F>
void DrawnRow(const char* what, int bits, std::vector<uint8_t>& memory, F run) {
  std::fill(memory.begin(), memory.end(), 0xA5);
  const double seconds = Best(run);
  BenchCheck(std::any_of(memory.begin(), memory.end(), [](uint8_t b) { return b != 0xA5; }), "%s at %d bits drew nothing",
             what, bits);
  Row(what, bits, seconds);
}

// A sprite as wide as the area: one opaque run of 127 pixels after another.
std::vector<uint8_t> SpriteRows() {
  std::vector<uint8_t> rows;
  for (int y = 0; y < kHeight; ++y) {
    for (int left = kWidth; left > 0; left -= 127) {
      const int n = left < 127 ? left : 127;
      rows.push_back(static_cast<uint8_t>(n));
      for (int i = 0; i < n; ++i) rows.push_back(static_cast<uint8_t>(i));
    }
    rows.push_back(0);
  }
  return rows;
}

}  // namespace

int main() {
  const XnPixFormat class8{0xE0, 0x1C, 0x03, 0, 8, 0};
  const struct {
    int bits;
    const XnPixFormat* engineFormat;
    const XnPixFormat* classFormat;
  } depths[] = {{8, &XnPixFormat8, &class8},
                {16, &gColourFormatRGB565, &gColourFormatRGB565},
                {24, &gColourFormatBGR888, &gColourFormatBGR888},
                {32, &gColourFormatRGBA8888, &gColourFormatARGB8888}};
  const std::vector<uint8_t> rows = SpriteRows();
  const XnSprite sprite{rows.data(), kWidth, kHeight};
  std::vector<uint8_t> ghost(kQdGhostTableSize, 0x42);
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0x01010101u * static_cast<uint32_t>(i);
  const XnRect whole{0, 0, kWidth, kHeight};
  const XnColour colour{0x80, 0x40, 0x80, 0xC0, 0x33};
  const wml::draw::CColour classColour(0x804080C0);

  for (const auto& d : depths) {
    const size_t bytes = size_t{kWidth} * kHeight * (d.bits / 8);
    std::vector<uint8_t> memory(bytes), copy(bytes, 0x5A);
    Row("memset", d.bits, Best([&] { std::memset(memory.data(), 0x5A, bytes); }));
    Row("memcpy", d.bits, Best([&] { std::memcpy(memory.data(), copy.data(), bytes); }));

    XnRenderArea engineArea({kWidth, kHeight}, *d.engineFormat, memory.data(), 0);
    QdDraw_SetCurrent(&engineArea);
    _qdCurrentGhostTable = ghost.data();
    for (uint32_t flags : {0u, 0x08u}) {
      if (flags && d.bits != 8) continue;
      _qdCurrentDrawFlags = flags;
      DrawnRow(flags ? "engine RectangleFilled, ghost" : "engine RectangleFilled", d.bits, memory,
               [&] { QdDraw_RectangleFilled(whole, colour); });
      DrawnRow(flags ? "engine HorizontalLine, ghost" : "engine HorizontalLine", d.bits, memory, [&] {
        for (int y = 0; y < kHeight; ++y) QdDraw_HorizontalLine(0, y, kWidth, colour);
      });
    }
    _qdCurrentDrawFlags = 0;
    DrawnRow("engine Sprite", d.bits, memory, [&] { QdDraw_Sprite(0, 0, &sprite); });
    QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
    _qdCurrentGhostTable = nullptr;

    XnRenderArea classArea({kWidth, kHeight}, *d.classFormat, memory.data(), 0);
    wml::draw::CDraw draw;
    draw.SetCurrent(&classArea);
    const wml::draw::CRenderClass* rc = draw.m_renderClass;
    for (uint32_t flags : {0u, 0x08u}) {
      DrawnRow(flags ? "class RectangleFilled, blended" : "class RectangleFilled", d.bits, memory,
               [&] { rc->RectangleFilled(&classArea, whole, flags, whole, classColour); });
      DrawnRow(flags ? "class HorizontalLine, blended" : "class HorizontalLine", d.bits, memory, [&] {
        for (int y = 0; y < kHeight; ++y) rc->HorizontalLine(&classArea, whole, flags, 0, y, kWidth, classColour);
      });
    }
    DrawnRow("class Sprite", d.bits, memory, [&] { rc->Sprite(&classArea, whole, 0, palette, 0, 0, sprite); });
  }
  return BenchStatus();
}
