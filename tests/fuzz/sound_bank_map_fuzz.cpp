// A category's bank map from arbitrary bytes, under an SFX map whose samples name banks 1 to 3.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/sound_maps_support.h"

namespace {

std::vector<uint8_t> SfxMap() {
  std::vector<uint8_t> out = {0x00, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11, 0xB4, 0x09, 0x00, 0xB0, 0xC9, 0x93,
                              0xF2, 0x03, 1,    0,    0,    0,    0,    0,    0,    0,    1,    0,    0,    0};
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) { out.push_back(v & 0xFF), out.push_back(static_cast<uint8_t>(v >> 8)); };
  u32(1), u32(0), u16(0), u16(13), u32(0), u32(0), u32(0);                // one record of one event
  u32(1), u32(1), u32(0), u32(1), u16(0), u16(0);                          // event 1 with one sound
  u16(3), u16(0), u32(0), u32(0), u32(0x7F7F), u32(0), u16(0), u16(0), u16(0), u16(0), u16(0);
  u32(1), u32(0), u32(0);                                                  // weight, distance, branches
  for (uint16_t bank = 1; bank <= 3; ++bank) u32(1), u32(65535), u32(10), u16(bank), u16(0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    const std::vector<uint8_t> sfx = SfxMap();
    kvl::fuzz::WriteSoundFile("FuzzSFX.map", sfx.data(), sfx.size());
    return true;
  }();
  if (!ready || size > (1 << 20)) return 0;
  kvl::fuzz::WriteSoundFile("FuzzBANK.map", data, size);
  kvl::fuzz::RegisterAndWalk();
  return 0;
}
