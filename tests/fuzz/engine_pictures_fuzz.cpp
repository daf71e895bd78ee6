// The engine's picture readers on outside bytes: WCT files with their decode,
// TGA files with their conversion, and run-length rows. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/file_callbacks.h"
#include "engine/draw/rle_load.h"
#include "engine/draw/texture_load.h"
#include "engine/draw/wavelet.h"
#include "tests/fuzz/fuzz_support.h"

// Starts the wavelet loader once, then lets the first byte modulo 3 pick a reader. WCT and TGA
// files are read through the engine's file callbacks from the bytes after the first; the
// run-length picture is given its rows directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  static bool started = InitWaveLoad();
  (void)started;
  const kvl::fuzz::MemoryInputFiles files(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      CWaveLoad load;
      if (load.LoadTexture("x.WCT")) {
        std::vector<uint16_t> out(size_t{load.ms_Header.width} * load.ms_Header.height);
        SUnpackDestination d = {out.data(), load.ms_Header.width, load.ms_Header.height, load.ms_Header.width * 2};
        load.Decompress(&d);
      }
      break;
    }
    case 1: {
      int32_t w = 0, h = 0;
      void* pixels = TGALoadAndConvert("x.tga", &w, &h, data[0] & 1, 0, 0);
      // Flag 4 tells how the result is owned: without it a malloc block, with it an object deleted
      // through CCompBase.
      if (pixels && !(gTextureLoadFlags & 4)) std::free(pixels);
      if (pixels && (gTextureLoadFlags & 4)) delete static_cast<CCompBase*>(pixels);
      break;
    }
    default: {
      std::vector<uint16_t> palette(256, 1);
      CRLELoad picture;
      // Bytes 203 and 70 give a picture of 4 by 7 and, below, a destination of 7 by 12.
      picture.SetSize(1 + data[0] % 200, 1 + data[1] % 64);
      picture.SetPalette(palette.data());
      picture.SetData(data + 2, static_cast<int32_t>(size - 2));
      std::vector<uint16_t> out(64 * 64);
      SUnpackDestination d = {out.data(), 1 + data[1] % 64, 1 + data[0] % 64, 0};
      picture.Decompress(&d);
      break;
    }
  }
  return 0;
}
