// Arbitrary bytes read as a V3E2 mesh; what reads is written and must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/formats/bkw_md2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace island = kvl::assets::bkw_island;
  island::Md2Model model;
  std::string error;
  if (!island::ReadMd2(std::vector<uint8_t>(data, data + size), model, error, true)) return 0;
  // A model whose sums do not fit 16 bits gives no bytes; that is the writer's refusal.
  const std::vector<uint8_t> written = island::WriteMd2(model);
  if (written.empty()) return 0;
  island::Md2Model again;
  if (!island::ReadMd2(written, again, error, true)) abort();
  return 0;
}
