// JPEG pictures from outside through the JPEG loader and the game-facing libjpeg bridge: header,
// then the rows into an 8-bit (quantised), 16- or 32-bit target. The first byte picks the target.
#include <cstddef>
#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/draw/XnJPEGLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static const XnPixFormat* const kTargets[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatXRGB8888};
  const XnPixFormat& format = *kTargets[data[0] % 3];
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 1) file.Write(data + 1, static_cast<uint32_t>(size - 1));
  XnJPEGLoader loader;
  XnRenderArea picture;
  loader.ValidImage(file);
  if (loader.ReadHeaderInfo(file, &picture) != 0) return 0;
  const uint32_t width = (picture.Width() % 300) + (data[0] >> 3 & 3);
  const uint32_t height = (picture.Height() % 300) + (data[0] >> 5 & 3);
  XnRenderArea target({width, height}, format, nullptr, 0);
  if (target.AllocMemory() != 0) return 0;
  loader.ReadData(target, file, nullptr);
  target.FreeMemory();
  return 0;
}
