// Wavelet bitmap blocks from game files through the engine's decoder.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/file_callbacks.h"
#include "engine/draw/bitmap.h"
#include "engine/draw/wavelet.h"
#include "tests/fuzz/fuzz_support.h"

// Serves the input as a stdio stream to the wavelet loader, with one decoder instance kept across
// inputs. The load's result is ignored: failing and succeeding both end the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static CWavelet* const wavelet = CWavelet::Instance();
  const kvl::fuzz::MemoryInputFiles files(data, size);
  void* file = gFileOpen("block", "rb");
  if (!file) return 0;
  Bitmap bitmap;
  bitmap.load_wavelet(file, wavelet);
  gFileClose(file);
  return 0;
}
