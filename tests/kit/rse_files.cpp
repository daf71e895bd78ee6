/*
 * Serialises the script's fields in file order, the code preceded by its count of words and the
 * string block by its count of bytes.
 */
#include "tests/kit/rse_files.h"

#include "tests/kit/bytes.h"

namespace kvl::kit {

std::vector<uint8_t> RseFile::Bytes() const {
  std::vector<uint8_t> out;
  for (uint32_t w : {magic, version, variables, stack, budget, limbo, bounce, walk}) Put32(out, w);
  for (uint32_t w : reserved) Put32(out, w);
  Put32(out, static_cast<uint32_t>(code.size()));
  for (uint32_t w : code) Put32(out, w);
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace kvl::kit
