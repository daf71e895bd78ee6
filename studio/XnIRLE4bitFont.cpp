/*
 * Serves character lookup, metrics and glyph data straight from the bytes of a font file, without
 * unpacking or copying them. The bytes are checked once as a whole before Setup stores pointers
 * into them, and the getters rely on that check, testing only for an empty font or an index that
 * is too high. They reach a record through GetCharHeader, and the reported sizes pass through one
 * shared scale rule. The factory puts the font object and its file in a single block, so both end
 * together.
 */
#include "studio/XnIRLE4bitFont.h"

#include <cstring>
#include <new>

#include "studio/XnIUnicodeToMB.h"

float gXnFontScale = 1.0f;

namespace {

constexpr uint32_t kHeaderSize = 8;

// Built byte by byte, so neither alignment nor the host's byte order matters: 0x34 0x12 reads as
// 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool HasMagic(const uint8_t* bytes) { return std::memcmp(bytes, "F4MW", 4) == 0; }

// The scale sizes are drawn at for a line height; 0 when they stay unscaled.
float SizeScale(uint8_t lineHeight) {
  float s = gXnFontScale;
  if (s <= 1.0f || lineHeight == 0) return 0;
  // The limit keeps a scaled line height within 255: a height of 200 at scale 2 is held to 1.275
  // and gives 255.
  const float limit = 255.0f / lineHeight;
  if (limit == 1.0f) return 0;
  if (s > limit) s = limit;
  return s;
}

// Rounds halves up: 15 at scale 1.5 is 22.5 and becomes 23.
uint32_t Scaled(uint32_t value, float s) { return static_cast<uint32_t>(static_cast<float>(value) * s + 0.5f); }

}  // namespace

bool XnIRLE4bitFont::IsSound(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size < kHeaderSize || !HasMagic(bytes)) return false;
  // The header stores the highest index, not the number of records. Widening first lets 0xFFFF
  // give 65536 instead of wrapping to 0.
  const uint32_t count = uint32_t{Le16(bytes + 6)} + 1;
  if ((size - kHeaderSize) / 4 < count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Le32(bytes + kHeaderSize + 4 * i);
    // Offsets count from the start of the file. Testing offset > size first keeps the subtraction
    // from wrapping. Only the fixed record is checked here, so glyph readers must keep to
    // GetCharDataSize.
    if (offset > size || size - offset < kFontRecordSize) return false;
  }
  return true;
}

XnIRLE4bitFont::XnIRLE4bitFont(const uint8_t* bytes, uint32_t size, XnIResourceIndex* index) {
  // Bytes that fail the check leave the pointers null, which is what makes the font empty.
  if (IsSound(bytes, size)) Setup(bytes, size, index);
}

XnIRLE4bitFont::~XnIRLE4bitFont() {
  if (m_mbToUnicode) m_mbToUnicode->Release();
}

void XnIRLE4bitFont::Setup(const uint8_t* bytes, uint32_t size, XnIResourceIndex* index) {
  m_header = m_data = bytes;
  m_offsets = bytes + kHeaderSize;
  m_size = size;
  if (!index) return;
  XnIResourceIndex::resourceIndexItem* item = index->GetResourceItemHandle(1);
  // The cast below checks nothing itself, so an item of another type must be turned away here; the
  // font then works without a code page.
  if ((index->GetResourceType(item) & 0xFFFF) != 0) return;
  XnResource* map = nullptr;
  // The reference taken here keeps the map alive as long as the font.
  if (index->GetPreOpenedResource(item, &map) == 0) m_mbToUnicode = static_cast<XnIMBToUnicode*>(map);
}

// Without a map the index is the byte less one, so 65 gives 64. A zero byte wraps to 65535 and is
// still stepped over, so callers must look for the end of the text themselves.
uint16_t XnIRLE4bitFont::GetCharIndex(const uint8_t*& text) {
  // Without a code page every byte is one character.
  if (!m_mbToUnicode) return static_cast<uint16_t>(*text++ - 1);
  return m_mbToUnicode->GetIndex(text);
}

uint16_t XnIRLE4bitFont::GetCharCount() { return m_header ? Le16(m_header + 6) : 0; }

const uint8_t* XnIRLE4bitFont::GetCharHeader(uint16_t index) const {
  // The highest index itself is valid, hence > and not >=.
  if (!m_header || index > Le16(m_header + 6)) return nullptr;
  return m_data + Le32(m_offsets + 4 * size_t{index});
}

const uint8_t* XnIRLE4bitFont::GetCharData(uint16_t index) const {
  const uint8_t* record = GetCharHeader(index);
  return record ? record + kFontRecordSize : nullptr;
}

uint32_t XnIRLE4bitFont::GetCharDataSize(uint16_t index) const {
  const uint8_t* data = GetCharData(index);
  // This is an upper bound for a reader, not the glyph's own length: in a file of 1000 bytes a
  // record at 100 has data from 124, giving 876.
  return data ? m_size - static_cast<uint32_t>(data - m_data) : 0;
}

bool XnIRLE4bitFont::GetCharRecord(uint16_t index, XnFontCharRecord& record) const {
  const uint8_t* p = GetCharHeader(index);
  if (!p) return false;
  record.code = Le16(p);
  record.unpackedSize = Le32(p + 8);
  record.flags = Le32(p + 12);
  record.width = Le16(p + 16);
  record.height = Le16(p + 18);
  // The offsets are signed: 0xFF moves the glyph by -1.
  record.x = static_cast<int8_t>(p[20]);
  record.y = static_cast<int8_t>(p[21]);
  record.advance = Le16(p + 22);
  return true;
}

XnSize XnIRLE4bitFont::GetCharSize(uint16_t index) {
  const uint8_t* record = GetCharHeader(index);
  if (!record) return {0, 0};
  const uint8_t h = GetLineHeight();
  const uint32_t advance = Le16(record + 22);
  const float s = SizeScale(h);
  // Zero means unscaled. Otherwise an advance of 10 and a line height of 20 at scale 1.5 give 15
  // and 30. The height is the font's line height, not the glyph's.
  if (s == 0) return {advance, h};
  return {Scaled(advance, s), Scaled(h, s)};
}

uint32_t XnIRLE4bitFont::GetVerticalSpacing() {
  if (!m_header) return 0;
  const uint8_t h = GetLineHeight();
  const float s = SizeScale(h);
  return s == 0 ? h : Scaled(h, s);
}

// By the interface's bits, 14 is re-colourable, texturable and blendable; an empty font reports 3,
// pre-coloured and re-colourable.
uint32_t XnIRLE4bitFont::GetCaps() { return m_header ? 14 : 3; }
uint32_t XnIRLE4bitFont::GetType() { return m_header ? 4 : 5; }
XnIMBToUnicode* XnIRLE4bitFont::GetMBToUnicode() { return m_mbToUnicode; }

int32_t RLE4bitFontFactory::CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t,
                                            XnIResourceIndex* index) {
  const int32_t size = file.GetSize();
  if (size < 0) return -1;
  // The object lies first and the file right behind it. The class's own operator delete frees the
  // block without passing a size, as sizeof the class would be too small.
  void* block = ::operator new(sizeof(XnIRLE4bitFont) + static_cast<size_t>(size), std::nothrow);
  if (!block) return -1;
  uint8_t* bytes = static_cast<uint8_t*>(block) + sizeof(XnIRLE4bitFont);
  const int32_t got = size ? file.Read(bytes, static_cast<uint32_t>(size)) : 0;
  // No font has been constructed yet, so failure frees the raw block and runs no destructor. An
  // empty file also ends here, as it is shorter than the header.
  if (got != size || !XnIRLE4bitFont::IsSound(bytes, static_cast<uint32_t>(size))) {
    ::operator delete(block);
    return -1;
  }
  XnIRLE4bitFont* font = new (block) XnIRLE4bitFont;
  // Setup does not check the bytes again; it must come after IsSound.
  font->Setup(bytes, static_cast<uint32_t>(size), index);
  *out = font;
  return 0;
}
