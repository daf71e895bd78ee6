// Ride sign settings files, which come with downloaded rides: read, then drawn into two small signs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/file_callbacks.h"
#include "game/rides/sign_render.h"
#include "tests/fuzz/fuzz_support.h"

// Loads the input as one renderer's settings, then draws the same two text lines twice, first with
// the options' initial format and then with format 2. Both draws share one device context and
// overwrite the same two buffers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  SignRenderer renderer;
  {
    const kvl::fuzz::MemoryInputFiles files(data, size);
    renderer.sign_load_settings("sign.sgn");
  }
  // One 32-bit unit per pixel, 1024 for each sign, so these sizes must change together with width
  // and height below.
  std::vector<uint32_t> first(32 * 32), second(32 * 32);
  sign_renderer_options options;
  options.line1 = u"Big Wheel";
  options.line2 = u"Ride";
  options.destination1 = first.data();
  options.destination2 = second.data();
  options.width = options.height = 32;
  NS_Tessel::InternalHandle* dc = NS_Tessel::GetDC(nullptr);
  renderer.sign_render(dc, options);
  options.format = 2;
  renderer.sign_render(dc, options);
  NS_Tessel::ReleaseDC(nullptr, dc);
  return 0;
}
