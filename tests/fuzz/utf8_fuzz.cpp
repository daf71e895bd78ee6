// Arbitrary UTF-16 units through the message-box conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  memcpy(text.data(), data, size / 2 * 2);
  kvl::Utf8(text.data());
  return 0;
}
