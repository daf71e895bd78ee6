// A kit-made 4-bit font for the interface's text tests: every character the same width on lines of
// one height (blanks draw nothing); byte b is character index b - 1, Latin-1.
#pragma once

#include <string>
#include <vector>

#include "studio/XnIRLE4bitFont.h"
#include "studio/XnIUnicodeToMB.h"
#include "tests/kit/font.h"

struct KitFontBytes {
  std::string file;
};

class KitTestFont : private KitFontBytes, public XnIRLE4bitFont {
 public:
  KitTestFont(uint16_t width, uint8_t lineHeight)
      : KitFontBytes{File(width, lineHeight)},
        XnIRLE4bitFont(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()), nullptr) {
    converter.m_singleByteCount = 255;
    converter.m_tableLength = 256;
    converter.m_table.resize(256);
    for (int i = 0; i < 256; ++i) converter.m_table[i] = static_cast<char16_t>(i + 1);  // index = byte - 1
    converter.AddRef();
    m_mbToUnicode = &converter;
    m_refCount = 1000;
  }
  // The converter is ours, not the font's to release.
  ~KitTestFont() override { m_mbToUnicode = nullptr; }

  XnIMBToUnicode converter;

 private:
  static std::string File(uint16_t width, uint8_t lineHeight) {
    std::vector<kvl::kit::Glyph> glyphs;
    for (int b = 1; b <= 255; ++b) {
      kvl::kit::Glyph g;
      g.code = static_cast<uint16_t>(b);
      g.width = width;
      g.height = lineHeight;
      g.advance = width;
      g.coverage.assign(size_t{width} * lineHeight, b == ' ' ? 0 : 15);
      glyphs.push_back(g);
    }
    return kvl::kit::Font(lineHeight, glyphs);
  }
};
