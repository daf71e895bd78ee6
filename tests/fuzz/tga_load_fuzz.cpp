// TGA pictures from outside (game data, asset packs, the online service) through the general
// loader: header, then the pixels converted into an 8-, 16- or 32-bit target. The first byte picks
// the target.
#include <cstddef>
#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/draw/BromGLL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static const XnPixFormat* const kTargets[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatXRGB8888,
                                                &gColourFormatARGB1555, &gColourFormatRGBA8888};
  const XnPixFormat& format = *kTargets[data[0] % 5];
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 1) file.Write(data + 1, static_cast<uint32_t>(size - 1));
  XnGraphicFileLoader loader;
  XnRenderArea picture;
  if (loader.IsValid(file) == 0 && data[0] & 0x80) return 0;
  if (loader.ReadHeader(file, &picture) != 0) return 0;
  // The target's own size: sometimes the picture's, sometimes smaller or larger, never huge.
  const uint32_t width = (picture.Width() % 300) + (data[0] >> 3 & 3);
  const uint32_t height = (picture.Height() % 300) + (data[0] >> 5 & 3);
  XnRenderArea target({width, height}, format, nullptr, 0);
  if (target.AllocMemory() != 0) return 0;
  loader.Load(target, file, nullptr);
  target.FreeMemory();
  return 0;
}
