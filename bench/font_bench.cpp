// A 2,000-character page of a kit font laid out by the text formatter and drawn into a 1024 x 768
// 32-bit area at font scales 1 and 2, against the 16.7 ms frame; glyph pixels per second against
// memset of the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "studio/XnIRLE4bitFont.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnTextFormatter.h"
#include "tests/kit/font.h"

namespace {

// Byte b is glyph b - 1: 9 x 14 letters with soft edges, run-length coded, advance 10.
std::string PageFont() {
  std::vector<kvl::kit::Glyph> glyphs;
  for (int b = 1; b <= 255; ++b) {
    kvl::kit::Glyph g;
    g.code = static_cast<uint16_t>(b);
    g.width = 9;
    g.height = 14;
    g.y = 1;
    g.advance = b == ' ' ? 5 : 10;
    g.coverage.resize(9 * 14);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool stem = x == 1 || x == 7 || y == 0 || y == 13 || (y == 6 && (b & 1));
        const bool edge = x == 0 || x == 2 || x == 6 || x == 8;
        g.coverage[y * 9 + x] = stem ? 15 : edge && ((x + y + b) % 3 == 0) ? 6 : 0;
      }
    glyphs.push_back(g);
  }
  return kvl::kit::Font(16, glyphs);
}

}  // namespace

int main() {
  const std::string file = PageFont();
  XnIRLE4bitFont font(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()), nullptr);
  XnIMBToUnicode latin1;
  latin1.m_singleByteCount = 255;
  latin1.m_tableLength = 255;
  for (int b = 1; b <= 255; ++b) latin1.m_table.push_back(static_cast<char16_t>(b));
  latin1.AddRef();
  font.m_mbToUnicode = &latin1;

  std::string page;
  const char* words[] = {"roller", "coaster", "visitors", "queue", "for", "the", "ghost", "train", "and", "ice",
                         "cream"};
  for (size_t i = 0; page.size() < 2000; ++i) page += std::string(words[i % 11]) + (i % 17 == 16 ? "\n" : " ");
  page.resize(2000);

  std::vector<uint8_t> memory(1024 * 768 * 4);
  XnRenderArea area(XnSize{1024, 768}, gColourFormatARGB8888, memory.data(), 0);
  QdDraw_SetCurrent(&area);
  XnFontRenderParams params;
  params.SetFont(&font);
  params.UseReColour(XnColour{255, 240, 220, 40, 0});
  XnTextFormatter formatter;
  formatter.SetVerticalJustification(XnTextFormatter::kTop);
  formatter.SetHorizontalJustification(XnTextFormatter::kLeft);

  for (float scale : {1.0f, 2.0f}) {
    gXnFontScale = scale;
    XnRect bounds{};
    const double seconds = BestOf(20, [&] { formatter.Draw({8, 8, 1016, 760}, page.c_str(), params, &bounds); });
    // Glyph pixels: each drawn glyph's box, scaled.
    const double glyphPixels = 2000.0 * (9 * scale) * (14 * scale);
    std::vector<uint8_t> target(static_cast<size_t>(glyphPixels) * 4);
    const double fill = BestOf(20, [&] { std::memset(target.data(), static_cast<int>(scale), target.size()); });
    BenchCheck(bounds.right > bounds.left && bounds.bottom > bounds.top, "scale %.0f: the page has no bounds", scale);
    BenchCheck(std::any_of(memory.begin(), memory.end(), [](uint8_t b) { return b != 0; }),
               "scale %.0f: the page drew no pixel", scale);
    std::fill(memory.begin(), memory.end(), 0);
    std::printf("scale %.0f: page %.3f ms (%.1f%% of a 16.7 ms frame), %.1f Mpixel/s of glyphs, memset %.1f Mpixel/s\n",
                scale, seconds * 1e3, seconds * 1e3 / 16.7 * 100, glyphPixels / seconds / 1e6, glyphPixels / fill / 1e6);
  }
  gXnFontScale = 1.0f;
  params.SetFont(nullptr);
  QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  return BenchStatus();
}
