// Run-length sprite rows made by tests: opaque runs of palette indices, transparent skips and row
// ends, in the encoding the drawing library reads.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::kit {

class SpriteRows {
 public:
  // Opaque pixels; runs longer than 127 are split.
  SpriteRows& Run(const std::vector<uint8_t>& indices);
  // Transparent pixels; skips longer than 128 are split. A skip of 0 writes nothing.
  SpriteRows& Skip(uint32_t count);
  // Ends the current row.
  SpriteRows& End();
  // Rows of pixels where -1 is transparent; transparent pixels after the last opaque one are left
  // out, as the format allows.
  SpriteRows& Pixels(const std::vector<int>& row);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint16_t Rows() const { return rows_; }

 private:
  std::vector<uint8_t> bytes_;
  uint16_t rows_ = 0;
};

}  // namespace kvl::kit
