// Arbitrary bytes opened as a cabinet, also one inside a program; every member is read to its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/cab.h"
#include "assets/containers/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::shared_ptr<kvl::assets::Blob> blob = kvl::assets::MakeMemoryBlob(std::vector<uint8_t>(data, data + size));
  const int64_t found = kvl::assets::FindCabinet(*blob, 1 << 20, error);
  std::unique_ptr<kvl::assets::Source> cab = kvl::assets::OpenCab(blob, found < 0 ? 0 : static_cast<uint64_t>(found), error);
  if (!cab) return 0;
  std::vector<uint8_t> bytes;
  for (const kvl::assets::Entry& entry : cab->Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = cab->Open(entry, error);
    if (stream) kvl::assets::ReadAll(*stream, 1 << 24, bytes, error);
  }
  return 0;
}
