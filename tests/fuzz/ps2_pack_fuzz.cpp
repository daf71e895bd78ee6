// The game's reader of converted console character packs (".p2m") over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/Ps2Characters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvl::Ps2Pack pack;
  std::string error;
  kvl::ReadPs2Pack(data, size, pack, error);
  return 0;
}
