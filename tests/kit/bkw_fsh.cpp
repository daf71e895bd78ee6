/*
 * Builds FSH files in memory by appending bytes in file order: a 24-byte head, the image block,
 * the ready-made blocks of the spec, then the palette block. PutHeader opens the blocks made here
 * with 16 bytes, whose distance field leads from one block to the next. BkwFshSolid only fills in
 * a spec and hands it to BkwFsh.
 */
#include "tests/kit/bkw_fsh.h"

#include "tests/kit/bytes.h"
#include "tests/kit/ps2_disc.h"

namespace kvl::kit {

namespace {

// Only the low 24 bits of the distance are stored, lowest byte first. The eight closing zeros
// bring the header to the 16 bytes that the callers add to the body's size.
void PutHeader(std::vector<uint8_t>& out, uint8_t code, uint32_t distance, uint16_t a, uint16_t b) {
  out.push_back(code);
  out.push_back(static_cast<uint8_t>(distance));
  out.push_back(static_cast<uint8_t>(distance >> 8));
  out.push_back(static_cast<uint8_t>(distance >> 16));
  Put16(out, a);
  Put16(out, b);
  out.insert(out.end(), 8, 0);
}

}  // namespace

std::vector<uint8_t> BkwFshBlock(uint8_t code, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  PutHeader(out, code, static_cast<uint32_t>(16 + body.size()), 0, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> BkwFsh(const BkwFshSpec& spec) {
  std::vector<uint8_t> out = {'S', 'H', 'P', 'I'};
  Put32(out, 0);  // the file's size, filled in last
  Put32(out, 1);
  out.insert(out.end(), {'G', 'I', 'M', 'X'});
  out.insert(out.end(), {'t', 'e', 'x', '0'});
  Put32(out, 24);

  const std::vector<uint8_t> data = spec.compressed ? RefPackLiteral(spec.indexes) : spec.indexes;
  // A distance of 0 ends the chain of blocks, so the image gets it only when nothing follows.
  // Otherwise the distance spans header and stored data: 4 plain indexes give 16 + 4 = 20.
  const bool last = !spec.withPalette && spec.between.empty();
  const uint8_t code = static_cast<uint8_t>(spec.compressed ? spec.code | 0x80 : spec.code);
  PutHeader(out, code, last ? 0 : static_cast<uint32_t>(16 + data.size()), spec.width, spec.height);
  out.insert(out.end(), data.begin(), data.end());
  for (const std::vector<uint8_t>& block : spec.between) out.insert(out.end(), block.begin(), block.end());

  if (spec.withPalette) {
    const size_t entries = spec.palette.size();
    const uint32_t entrySize = spec.form == BkwPaletteForm::Bgra32 ? 4 : spec.form == BkwPaletteForm::Packed16 ? 2 : 3;
    PutHeader(out, static_cast<uint8_t>(spec.form), 0, static_cast<uint16_t>(entries), 1);
    for (uint32_t v : spec.palette) {
      if (entrySize == 4) {
        Put32(out, v);
      } else if (entrySize == 2) {
        Put16(out, v & 0xFFFF);
      } else {
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  Put32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> BkwFshSolid(uint16_t width, uint16_t height, uint32_t argb) {
  BkwFshSpec spec;
  spec.width = width;
  spec.height = height;
  spec.indexes.assign(size_t{width} * height, 0);
  spec.palette = {argb};
  return BkwFsh(spec);
}

}  // namespace kvl::kit
