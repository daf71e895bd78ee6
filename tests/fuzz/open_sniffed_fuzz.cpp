// Arbitrary bytes recognised and opened by the reader that fits; every member is read to its end.
// 7-Zip and RAR archives unpack below a folder of the fuzzer's own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/sniff.h"
#include "assets/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char name[] = "/tmp/kvl-sniff-fuzz.XXXXXX";
    return std::string(mkdtemp(name) ? name : "");
  }();
  kvl::assets::SniffOptions options;
  options.spillFolder = folder;
  options.cabinetScanLimit = 1 << 20;
  std::string error;
  std::shared_ptr<kvl::assets::Source> source = kvl::assets::OpenSniffed(
      kvl::assets::MakeMemoryBlob(std::vector<uint8_t>(data, data + size)), options, 0, error);
  if (!source) return 0;
  std::vector<uint8_t> bytes;
  for (const kvl::assets::Entry& entry : source->Entries()) {
    std::unique_ptr<kvl::assets::Stream> stream = source->Open(entry, error);
    if (stream) kvl::assets::ReadAll(*stream, 1 << 24, bytes, error);
  }
  return 0;
}
