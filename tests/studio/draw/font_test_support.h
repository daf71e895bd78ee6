// Shared by the font tests: kit fonts loaded through the factory, a 32-bit area to draw them in,
// and the font scale restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/FileSystem.h"
#include "studio/XnIRLE4bitFont.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRender.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/kit/font.h"

namespace kvl::test {

// The factory's font over the bytes, or null when it refuses them.
inline XnIRLE4bitFont* LoadFont(const std::string& bytes) {
  wml::FileSystem::CMemFile file;
  if (file.Open(512) != 0) return nullptr;
  if (!bytes.empty() &&
      file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    return nullptr;
  file.Seek(0, 0);
  RLE4bitFontFactory factory;
  XnResource* out = reinterpret_cast<XnResource*>(1);
  const int32_t result = factory.CreateInterface(file, &out, 4, nullptr);
  if (result != 0) {
    EXPECT_EQ(out, reinterpret_cast<XnResource*>(1)) << "a refused font leaves the out pointer alone";
    return nullptr;
  }
  return static_cast<XnIRLE4bitFont*>(out);
}

inline kvl::kit::Glyph Solid(uint16_t width, uint16_t height, uint8_t level = 15,
                             kvl::kit::GlyphCoding coding = kvl::kit::GlyphCoding::kRaw) {
  kvl::kit::Glyph g;
  g.width = width;
  g.height = height;
  g.advance = width;
  g.coverage.assign(size_t{width} * height, level);
  g.coding = coding;
  return g;
}

// A memory area of any format, current in the function front, zero-filled.
class FontCanvas {
 public:
  FontCanvas(const XnPixFormat& format, uint32_t width = 64, uint32_t height = 32)
      : memory_(size_t{width} * height * format.BytesPerPixel(), 0),
        area_(XnSize{width, height}, format, memory_.data(), 0) {
    QdDraw_SetCurrent(&area_);
  }
  ~FontCanvas() { QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr)); }
  // The pixel as the font writers read it: least significant byte first.
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, area_.PixelAt(x, y), area_.BytesPerPixel());
    return v;
  }
  // The pixel as the drawing library stores it (32 bits most significant byte first).
  uint32_t Stored(int x, int y) const { return XnLoadPixel(area_.PixelAt(x, y), area_.BytesPerPixel()); }
  void Fill(uint32_t value) {
    for (uint32_t y = 0; y < area_.Height(); ++y)
      for (uint32_t x = 0; x < area_.Width(); ++x) std::memcpy(area_.PixelAt(x, y), &value, area_.BytesPerPixel());
  }
  XnRenderArea& Area() { return area_; }

 private:
  std::vector<uint8_t> memory_;
  XnRenderArea area_;
};

class FontScaleTest : public testing::Test {
 protected:
  void TearDown() override { gXnFontScale = 1.0f; }
};

}  // namespace kvl::test
