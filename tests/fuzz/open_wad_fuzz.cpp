// Arbitrary bytes opened as a WAD; every member is read to its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/source.h"
#include "assets/containers/wad.h"

// Copies the input into a memory blob, opens that as an archive and pulls each listed member
// through one reused buffer; no result is compared, so only a crash or similar fault fails the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::unique_ptr<kvl::assets::Source> wad =
      kvl::assets::OpenWad(kvl::assets::MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), error);
  if (!wad) return 0;
  std::vector<uint8_t> bytes;
  for (const kvl::assets::Entry& entry : wad->Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = wad->Open(entry, error);
    // A member that gives no stream is skipped and the read's result is ignored, so one bad member
    // does not stop the later ones being tried.
    if (stream) kvl::assets::ReadAll(*stream, 1 << 24, bytes, error);
  }
  return 0;
}
