// Ride-script files (".rse") made by tests: the header words, the code words and the data block of
// NUL-terminated strings. The same fields always render the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

struct RseFile {
  uint32_t magic = 0x45535352;  // "RSSE"
  uint32_t version = 69457;     // the instruction set's version
  uint32_t variables = 16;
  uint32_t stack = 16;
  uint32_t budget = 8;
  uint32_t limbo = 0, bounce = 0, walk = 0;
  uint32_t reserved[4] = {};
  std::vector<uint32_t> code;
  std::string data;
  std::vector<uint8_t> Bytes() const;
};

}  // namespace kvl::kit
