// OpenMacBinary over arbitrary bytes, then both forks read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/containers/macbinary.h"
#include "assets/containers/source.h"

// Opens a copy of the input and, if that works, reads each entry that gives a stream through
// ReadAll into one shared buffer; errors simply end that entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  std::string error;
  auto source = OpenMacBinary(MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), error);
  if (!source) return 0;
  std::vector<uint8_t> bytes;
  for (const Entry& entry : source->Entries())
    if (auto stream = source->Open(entry, error)) ReadAll(*stream, 1 << 20, bytes, error);
  return 0;
}
