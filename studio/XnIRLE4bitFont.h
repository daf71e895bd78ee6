// Run-length 4-bit bitmap fonts ("F4MW" files of a language's text resources): an offset table
// of character records, each with its glyph of 16 coverage levels, raw, one bit a pixel or
// run-length coded. Fonts come from language packs, translations among them: a font is checked
// against its file's length when it is made, and its glyphs when they are drawn.
#pragma once

#include <cstdint>

#include "studio/XnIFont.h"
#include "studio/XnIResourceIndex.h"

class XnIMBToUnicode;

// The interface text scale, 1 at 1024 x 768; sizes and glyphs grow with it above 1.
extern float gXnFontScale;

// Character record fields.
inline constexpr uint32_t kFontRecordSize = 24;
inline constexpr uint32_t kFontFlagRunLength = 1;
inline constexpr uint32_t kFontFlagOneBit = 2;

struct XnFontCharRecord {
  uint16_t code;
  uint32_t unpackedSize;
  uint32_t flags;
  uint16_t width;
  uint16_t height;
  int8_t x;
  int8_t y;
  uint16_t advance;
};

class XnIRLE4bitFont : public XnIFont {
 public:
  // An empty font.
  XnIRLE4bitFont() = default;
  // A font over bytes the caller keeps; empty when the bytes are not a sound font file.
  XnIRLE4bitFont(const uint8_t* bytes, uint32_t size, XnIResourceIndex* index);
  ~XnIRLE4bitFont() override;

  // A factory-made font and its file are one block.
  static void operator delete(void* p) { ::operator delete(p); }

  uint16_t GetCharIndex(const uint8_t*& text) override;
  uint16_t GetCharCount() override;
  XnSize GetCharSize(uint16_t index) override;
  uint32_t GetVerticalSpacing() override;
  uint32_t GetCaps() override;
  uint32_t GetType() override;
  XnIMBToUnicode* GetMBToUnicode() override;

  // Null for an empty font or an index above the highest.
  const uint8_t* GetCharHeader(uint16_t index) const;
  const uint8_t* GetCharData(uint16_t index) const;
  // Bytes from the glyph data of the index to the end of the file; 0 without a record.
  uint32_t GetCharDataSize(uint16_t index) const;
  // The record's fields; false without a record.
  bool GetCharRecord(uint16_t index, XnFontCharRecord& record) const;
  // The file's unscaled line height.
  uint8_t GetLineHeight() const { return m_header ? m_header[5] : 0; }

  // The header, the offset table and every record lie in the bytes.
  static bool IsSound(const uint8_t* bytes, uint32_t size);

  const uint8_t* m_header = nullptr;
  const uint8_t* m_data = nullptr;
  const uint8_t* m_offsets = nullptr;
  XnIMBToUnicode* m_mbToUnicode = nullptr;
  uint32_t m_size = 0;

 private:
  friend class RLE4bitFontFactory;
  void Setup(const uint8_t* bytes, uint32_t size, XnIResourceIndex* index);
};

class RLE4bitFontFactory : public XnResourceFactory {
 public:
  int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t type,
                          XnIResourceIndex* index) override;
};
