/*
 * Lays out uncompressed TGA files byte by byte and joins name lists into text, all in memory. Both
 * picture builders start from the shared 18-byte Header, then append pixels and trailing bytes.
 * The pixel count is not compared with width and height, so a caller can make short or overlong
 * files.
 */
#include "tests/kit/bkw_textures.h"

#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace {

std::vector<uint8_t> Header(uint8_t idLength, uint8_t type, uint16_t width, uint16_t height, uint8_t bits,
                            uint8_t descriptor) {
  std::vector<uint8_t> out(18, 0);
  out[0] = idLength;
  out[2] = type;
  Put16(out, 12, width);
  Put16(out, 14, height);
  out[16] = bits;
  out[17] = descriptor;
  return out;
}

}  // namespace

std::vector<uint8_t> BkwGreyTga(uint16_t width, uint16_t height, const std::vector<uint8_t>& greys,
                                uint8_t descriptor, const std::string& imageId, const std::vector<uint8_t>& after) {
  // The ID length is one byte, so imageId can have at most 255 characters.
  std::vector<uint8_t> out = Header(static_cast<uint8_t>(imageId.size()), 3, width, height, 8, descriptor);
  out.insert(out.end(), imageId.begin(), imageId.end());
  out.insert(out.end(), greys.begin(), greys.end());
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

std::vector<uint8_t> BkwTga32(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb, uint8_t descriptor,
                              const std::vector<uint8_t>& after) {
  std::vector<uint8_t> out = Header(0, 2, width, height, 32, descriptor);
  // 0xFF102030 is stored as 30 20 10 FF.
  for (uint32_t v : argb) Put32(out, v);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

std::string BkwIflList(const std::vector<std::string>& frames) {
  std::string out;
  for (const std::string& f : frames) out += f + "\r\n";
  return out;
}

// The last name gets lineEnd too, and an empty lineEnd runs the names together.
std::string BkwQickload(const std::vector<std::string>& names, const std::string& lineEnd) {
  std::string out;
  for (const std::string& n : names) out += n + lineEnd;
  return out;
}

}  // namespace kvl::kit
