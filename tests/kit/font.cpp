/*
 * Assembles a font file in memory from glyph descriptions. Font lays out a header, a table of
 * record offsets and then one record per glyph, whose pixels are packed by RunLength, OneBit or
 * Nibbles as its coding asks. Coverage that does not fit the coding or the glyph's size throws
 * std::invalid_argument.
 */
#include "tests/kit/font.h"

#include <stdexcept>

#include "tests/kit/bytes.h"

namespace kvl::kit {
namespace {

constexpr uint32_t kRunLength = 1;
constexpr uint32_t kOneBit = 2;
constexpr size_t kHeader = 8;
constexpr size_t kRecordHead = 24;

}  // namespace

std::string RunLength(const std::vector<uint8_t>& coverage) {
  // Each symbol is one nibble, which is why a run stops at 15. The pixels 0 0 7 15 15 15 become 0
  // 2 0, 7, 0 3 15 and the end mark 0 0; a padding 0 makes the count even, giving bytes 02 07 03
  // F0 00. A run length is at least 1, so the end mark can't be mistaken for a run.
  std::vector<uint8_t> symbols;
  for (size_t i = 0; i < coverage.size();) {
    const uint8_t v = coverage[i];
    if (v > 15) throw std::invalid_argument("font: coverage runs from 0 to 15");
    size_t run = 1;
    while (i + run < coverage.size() && coverage[i + run] == v && run < 15) ++run;
    // 0 is the escape, so empty pixels always go as a run; so do runs longer than a short literal.
    if (v == 0 || run >= 3) {
      symbols.insert(symbols.end(), {0, static_cast<uint8_t>(run), v});
      i += run;
    } else {
      symbols.push_back(v);
      ++i;
    }
  }
  symbols.insert(symbols.end(), {0, 0});
  if (symbols.size() % 2 != 0) symbols.push_back(0);
  std::string out;
  for (size_t i = 0; i < symbols.size(); i += 2) out += static_cast<char>((symbols[i] << 4) | symbols[i + 1]);
  return out;
}

std::string Nibbles(const std::vector<uint8_t>& coverage) {
  std::string out((coverage.size() + 1) / 2, '\0');
  for (size_t i = 0; i < coverage.size(); ++i) {
    if (coverage[i] > 15) throw std::invalid_argument("font: coverage runs from 0 to 15");
    // Even pixels take the high nibble: 1 2 3 packs to 12 30, with the last low nibble left 0.
    out[i / 2] = static_cast<char>(out[i / 2] | coverage[i] << (i % 2 ? 0 : 4));
  }
  return out;
}

std::string OneBit(const std::vector<uint8_t>& coverage) {
  // The reader unpacks 2 x (unpacked size) bits: pad to them.
  const size_t bits = 2 * ((coverage.size() + 1) / 2);
  std::string out((bits + 7) / 8, '\0');
  for (size_t i = 0; i < coverage.size(); ++i) {
    if (coverage[i] != 0 && coverage[i] != 15) throw std::invalid_argument("font: one-bit glyphs hold 0 or 15");
    // Pixel 9 sets mask 0x40 in byte 1.
    if (coverage[i]) out[i / 8] = static_cast<char>(out[i / 8] | 0x80 >> (i % 8));
  }
  return out;
}

std::string Font(uint8_t lineHeight, const std::vector<Glyph>& glyphs) {
  if (glyphs.empty() || glyphs.size() > 0x10000) throw std::invalid_argument("font: 1 to 65536 glyphs");
  std::string out(kHeader + 4 * glyphs.size(), '\0');
  out.replace(0, 4, "F4MW");
  out[5] = static_cast<char>(lineHeight);
  // Storing the highest index instead of the count lets 65536 glyphs fit in 16 bits.
  Put16(out, 6, static_cast<uint16_t>(glyphs.size() - 1));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    const size_t pixels = size_t{g.width} * g.height;
    if (g.coverage.size() != pixels) throw std::invalid_argument("font: a glyph has width x height values");
    const size_t at = out.size();
    // Offsets count from the start of the file. With two glyphs the first record is at 8 + 4 x 2 =
    // 16, and the second follows the first one's data without padding.
    Put32(out, kHeader + 4 * i, static_cast<uint32_t>(at));
    out.resize(at + kRecordHead, '\0');
    Put16(out, at, g.code);
    // This is the size at two pixels a byte, whatever the coding: 5 pixels give 3.
    Put32(out, at + 8, static_cast<uint32_t>((pixels + 1) / 2));
    Put32(out, at + 12, g.coding == GlyphCoding::kRunLength ? kRunLength : g.coding == GlyphCoding::kOneBit ? kOneBit : 0);
    Put16(out, at + 16, g.width);
    Put16(out, at + 18, g.height);
    out[at + 20] = static_cast<char>(g.x);
    out[at + 21] = static_cast<char>(g.y);
    Put16(out, at + 22, g.advance);
    const std::string data = g.coding == GlyphCoding::kRunLength ? RunLength(g.coverage)
                             : g.coding == GlyphCoding::kOneBit  ? OneBit(g.coverage)
                                                                 : Nibbles(g.coverage);
    // The data's length, which the importer's check of a dropped font walks by.
    Put32(out, at + 4, static_cast<uint32_t>(data.size()));
    out += data;
  }
  return out;
}

}  // namespace kvl::kit
