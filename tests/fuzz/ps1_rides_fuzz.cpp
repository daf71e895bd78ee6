// The PlayStation ride conversion over arbitrary bytes: the first byte picks what the rest stands for
// (a donor ride script, a ride record converted into a scratch folder with a fixed theme atlas, or a
// record and its theme atlas).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "assets/ps1/ps1_convert.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Donors of the right kinds: headers long enough for the writers and a script with an empty body.
const kvl::assets::ps1::Donors& Donors() {
  static const kvl::assets::ps1::Donors donors = [] {
    kvl::assets::ps1::Donors d;
    std::vector<uint8_t> script(60, 0);
    script[0] = 'R', script[1] = 'S', script[2] = 'S', script[3] = 'E';
    for (const char* key : {"bouncy/bouncy.md2", "bouncy/bouncym1.md2"}) d[key] = std::vector<uint8_t>(200, 0);
    for (const char* key : {"bouncy/bouncy.sgn", "pumpkin/pumpkin.sgn", "spbouncy/bouncy.sgn"}) d[key] = {1, 2, 3};
    for (const char* key : {"pumpkin/pumpkin.rse", "rock/5x5rck.rse"}) d[key] = script;
    return d;
  }();
  return donors;
}

// One page of one colour with a 16 x 16 ground tile at its corner.
const std::vector<uint8_t>& Theme() {
  static const std::vector<uint8_t> theme = [] {
    std::vector<uint8_t> a = {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    a.resize(16 + 12, 0);
    a[16 + 6] = 16;
    a[16 + 7] = 16;
    a.resize(a.size() + 8192, 0x21);
    for (int block = 1; block < 4; ++block) {
      a.insert(a.end(), {0, 0x21});
      for (int left = 8191; left > 0; left -= 255) a.insert(a.end(), {255, uint8_t(left < 255 ? left : 255)});
      a.insert(a.end(), {0x80, 0});
    }
    return a;
  }();
  return theme;
}

void Convert(const kvl::assets::ps1::Spec& spec, const std::vector<uint8_t>& record, const std::vector<uint8_t>& theme) {
  using namespace kvl::assets::ps1;
  const std::filesystem::path folder = kvl::fuzz::ScratchFolder() / "ride";
  try {
    const MeshEntry entry(spec, record);
    Pages pages;
    atlas(theme, pages);
    convertRide(entry, pages, theme, Donors(), folder);
  } catch (const std::exception&) {
    // Refused: every stage fails this way.
  }
  clearStaging(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvl::assets::ps1;
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      try {
        script(bytes, "Fuzz", riderScript(true));
      } catch (const std::exception&) {
      }
      break;
    case 1:
      // The record's face count picks the table row it is read as.
      for (const Spec& spec : specs) Convert(spec, bytes, Theme());
      break;
    default: {
      // A record and a theme atlas of its own, halves of the input.
      const std::vector<uint8_t> record(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
      const std::vector<uint8_t> theme(bytes.begin() + std::ptrdiff_t(bytes.size() / 2), bytes.end());
      for (const Spec& spec : specs) Convert(spec, record, theme);
      break;
    }
  }
  return 0;
}
