// A set of volumes: byte 0 chooses 2 to 4 parts, the next three little-endian 32-bit words the
// places where the rest of the input is cut (each taken modulo its length plus one, then sorted).
// The set is opened as a dropped multi-part archive and walked like a single container.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/sniff.h"
#include "assets/containers/source.h"
#include "tests/fuzz/sniff_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl;
  constexpr size_t kHead = 13;
  if (size < kHead) return 0;
  const size_t count = 2 + data[0] % 3;
  const uint8_t* body = data + kHead;
  const size_t length = size - kHead;
  std::vector<size_t> cuts;
  for (size_t i = 0; i + 1 < count; ++i) {
    const uint8_t* p = data + 1 + 4 * i;
    const uint32_t word = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    cuts.push_back(word % (length + 1));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(length);
  std::vector<std::shared_ptr<assets::Blob>> parts;
  size_t from = 0;
  for (size_t cut : cuts) {
    parts.push_back(assets::MakeMemoryBlob(std::vector<uint8_t>(body + from, body + cut)));
    from = cut;
  }
  const assets::SniffOptions options = fuzz::WalkOptions();
  {
    std::string error;
    assets::SniffStatus status;
    if (std::shared_ptr<assets::Source> source = assets::OpenVolumesSniffed(parts, options, 0, status, error)) {
      parts.clear();
      int budget = 4096;
      fuzz::Walk(source, options, 0, budget);
    }
  }
  parts.clear();
  fuzz::CheckNothingLeft();
  return 0;
}
