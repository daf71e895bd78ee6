// A category's SFX map from arbitrary bytes, over a bank map of two banks (one droppable).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/sound_maps_support.h"

namespace {

// Two banks: "one" (opened as a file bank) and "two" (droppable).
const uint8_t kBankMap[] = {
    0x01, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11, 0xB4, 0x09, 0x00, 0xA0, 0xC9, 0x93, 0xF2, 0x03, 0, 0, 0, 0,
    0,    0,    0,    0,    2,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x04,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x44, 0,    4,    0,    0,    0,    'o',  'n',
    'e',  0,    4,    0,    0,    0,    't',  'w',  'o',  0};
const uint8_t kBank[] = {1, 0, 0, 0, 8, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0x22, 0x56, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x81, 0x82, 0x83};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kvl::fuzz::WriteSoundFile("FuzzBANK.map", kBankMap, sizeof kBankMap);
    kvl::fuzz::WriteSoundFile("oneHD.sdt", kBank, sizeof kBank);
    kvl::fuzz::WriteSoundFile("twoHD.sdt", kBank, sizeof kBank);
    return true;
  }();
  if (!ready || size > (1 << 20)) return 0;
  kvl::fuzz::WriteSoundFile("FuzzSFX.map", data, size);
  kvl::fuzz::RegisterAndWalk();
  return 0;
}
