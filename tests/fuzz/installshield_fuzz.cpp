// OpenInstallShield over a fuzzed header and fuzzed volumes: the input is split at the first
// "\n--\n" into the header and volume 1, and volume 2 repeats volume 1; every entry is read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/installshield.h"
#include "assets/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find("\n--\n");
  const std::string_view header = all.substr(0, cut);
  const std::string_view volume = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 4);
  std::string error;
  auto source = OpenInstallShield(
      MakeMemoryBlob(std::vector<uint8_t>(header.begin(), header.end())),
      [volume](int n, std::string&) -> std::shared_ptr<Blob> {
        if (n > 2) return {};
        return MakeMemoryBlob(std::vector<uint8_t>(volume.begin(), volume.end()));
      },
      error);
  if (!source) return 0;
  std::vector<uint8_t> buffer(4096);
  for (const Entry& entry : source->Entries()) {
    if (auto stream = source->Open(entry, error)) {
      for (int reads = 0; reads < 4096 && stream->Read(buffer.data(), buffer.size(), error) > 0; ++reads) {
      }
    }
  }
  std::vector<int> volumes;
  for (const std::string& group : source->Groups()) source->VolumesOf(group, volumes, error);
  return 0;
}
