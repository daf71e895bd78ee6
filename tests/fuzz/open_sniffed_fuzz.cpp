// Arbitrary bytes dropped as a file: recognised and opened by the reader that fits, every member
// read, and every member that is a container opened and walked in turn. Spill files and unpacked
// archives live in the process's own scratch folder and must all be gone afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "assets/containers/sniff.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/sniff_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl;
  const assets::SniffOptions options = fuzz::WalkOptions();
  const std::string path = fuzz::WriteScratchFile("dropped", data, size);
  {
    std::string error;
    if (std::shared_ptr<assets::Source> source = assets::OpenPathSniffed(path, options, error)) {
      int budget = 4096;
      fuzz::Walk(source, options, 0, budget);
    }
  }
  std::remove(path.c_str());
  fuzz::CheckNothingLeft();
  return 0;
}
