// Arbitrary bytes opened as an HFS image; every fork is read to its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/apm_hfs.h"
#include "assets/containers/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::unique_ptr<kvl::assets::Source> hfs =
      kvl::assets::OpenHfs(kvl::assets::MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), error);
  if (!hfs) return 0;
  std::vector<uint8_t> bytes;
  for (const kvl::assets::Entry& entry : hfs->Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = hfs->Open(entry, error);
    if (stream) kvl::assets::ReadAll(*stream, 1 << 24, bytes, error);
  }
  return 0;
}
