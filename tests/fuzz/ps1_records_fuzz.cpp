// The PlayStation readers over arbitrary bytes: the first byte picks the reader, the rest is its input
// (a disc image, FOLIO.GAZ, the game's code, a ride record or a texture atlas).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "assets/containers/source.h"
#include "assets/ps1/ps1_convert.h"
#include "assets/ps1/ps1_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::string error;
  try {
    switch (data[0] % 5) {
      case 0: {
        Ps1Disc disc;
        RecognisePs1(MakeMemoryBlob(bytes), disc, error);
        break;
      }
      case 1: {
        std::vector<std::vector<uint8_t>> entries;
        ReadPs1Folio(bytes, entries, error);
        break;
      }
      case 2:
        ThemeFrames(bytes);
        break;
      case 3:
        for (const ps1::Spec& spec : ps1::specs) {
          try {
            const ps1::MeshEntry entry(spec, bytes);
            ps1::partition(entry);
            ps1::refine(entry, 0, ps1::dense(entry.keyframes(0).frames));
          } catch (const std::runtime_error&) {
          }
        }
        break;
      default: {
        ps1::Pages pages;
        ps1::atlas(bytes, pages);
        ps1::palette(pages, bytes.size() > 1 ? bytes[0] | bytes[1] << 8 : 0);
        break;
      }
    }
  } catch (const std::runtime_error&) {
    // A refused input: every reader fails this way.
  }
  return 0;
}
