// A PlayStation 2 character model (".mps") over arbitrary bytes; a model that reads is packed at rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/ps2/ps2_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  const std::vector<uint8_t> bytes(data, data + size);
  Ps2Mps model;
  std::string error;
  if (!ParsePs2Mps(bytes, model, error)) return 0;
  Ps2Tiling tiling;
  MergePs2Tiling(model, tiling);
  kvl::Ps2Pack pack;
  std::vector<std::string> notes;
  if (BuildPs2Pack(model, Ps2Aps{}, {}, tiling, pack, notes, error)) kvl::WritePs2Pack(pack);
  return 0;
}
