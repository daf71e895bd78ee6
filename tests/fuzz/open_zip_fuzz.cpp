// Arbitrary bytes opened as a zip; every member is read to its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/source.h"
#include "assets/containers/zip.h"

// Drives the zip reader from directory to member data over a private copy of the input, checking
// no contents, so the target exercises parsing and unpacking rather than correct output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::unique_ptr<kvl::assets::Source> zip =
      kvl::assets::OpenZip(kvl::assets::MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), error);
  // Refused input is an ordinary outcome, so it ends the run with 0, just as a full walk does.
  if (!zip) return 0;
  std::vector<uint8_t> bytes;
  for (const kvl::assets::Entry& entry : zip->Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = zip->Open(entry, error);
    if (stream) kvl::assets::ReadAll(*stream, 1 << 24, bytes, error);
  }
  return 0;
}
