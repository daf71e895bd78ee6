// Any bytes as a downloaded park: the check answers without reading past the bytes, and whatever it
// accepts has the fixed part of a park of this game.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "online/park_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ftp = kvl::online::loom::ftp;
  static const ftp::LegalTexts legal = {u"A notice", u"B", u"C", u"D", u"E", u"F", u"G"};
  const char* refusal = ftp::CheckPark(data, size, legal);
  if (!refusal) {
    uint32_t version = 0;
    if (size < 1585 || size > ftp::kLargestPark) abort();
    std::memcpy(&version, data, 4);
    if (version != 500 || data[4] > 6) abort();
  }
  return 0;
}
