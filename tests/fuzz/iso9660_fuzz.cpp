// OpenIso9660 over arbitrary bytes, then every entry read through its stream and its blob.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/containers/iso9660.h"
#include "assets/containers/source.h"

// Opens a copy of the input as a disc image and drains each entry that gives a stream into one
// shared buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  std::string error;
  auto source = OpenIso9660(MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), error);
  if (!source) return 0;
  std::vector<uint8_t> buffer(65536);
  for (const Entry& entry : source->Entries()) {
    if (auto stream = source->Open(entry, error)) {
      while (stream->Read(buffer.data(), buffer.size(), error) > 0) {
      }
    }
    // Reading from the middle asks for bytes past the end of entries shorter than 128 KiB.
    if (auto blob = source->OpenBlob(entry, error)) blob->ReadAt(entry.size / 2, buffer.data(), buffer.size(), error);
  }
  return 0;
}
