// A PlayStation 2 disc's link file DATA/DATA.WAD over arbitrary bytes: the whole tree, then the
// characters' folder alone.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/ps2/ps2_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
  kvl::assets::ReadPs2Wad(bytes, "", files, error);
  kvl::assets::ReadPs2Wad(bytes, "Chars/", files, error);
  kvl::assets::FindPs2File(files, "chars/textures/a.tga");
  return 0;
}
