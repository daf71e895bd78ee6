// OpenInstallShield over a fuzzed header and two fuzzed volumes: the input is cut at each "\n--\n"
// into the header, volume 1 and volume 2 (missing when there is no second cut); every entry is read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/containers/installshield.h"
#include "assets/containers/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets;
  constexpr std::string_view kCut = "\n--\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  while (pieces.size() < 2) {
    const size_t cut = rest.find(kCut);
    if (cut == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + kCut.size());
  }
  pieces.push_back(rest);
  const std::string_view header = pieces[0];
  std::string error;
  auto source = OpenInstallShield(
      MakeMemoryBlob(std::vector<uint8_t>(header.begin(), header.end())),
      [pieces](int n, std::string&) -> std::shared_ptr<Blob> {
        if (n < 1 || static_cast<size_t>(n) >= pieces.size()) return {};
        return MakeMemoryBlob(std::vector<uint8_t>(pieces[n].begin(), pieces[n].end()));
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
