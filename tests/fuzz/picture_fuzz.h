// What the picture loaders' fuzz targets share: the input after its first byte as a memory file,
// read by one loader into a target the first byte picks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/draw/BromGLL.h"

namespace kvl::fuzz {

template <typename Loader>
int LoadPicture(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static const XnPixFormat* const kTargets[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatXRGB8888};
  const XnPixFormat& format = *kTargets[data[0] % 3];
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 1) file.Write(data + 1, static_cast<uint32_t>(size - 1));
  file.Seek(0, 0);
  Loader loader;
  Loader::ValidImage(file);
  file.Seek(0, 0);
  if (loader.ReadHeaderInfo(file, nullptr) != 0) return 0;
  const uint32_t width = loader.m_picture.Width() % 300 + (data[0] >> 2 & 7);
  const uint32_t height = loader.m_picture.Height() % 300 + (data[0] >> 5 & 7);
  XnRenderArea target({width, height}, format, nullptr, 0);
  if (target.AllocMemory() != 0) return 0;
  file.Seek(0, 0);
  loader.ReadData(target, file, nullptr);
  target.FreeMemory();
  return 0;
}

}  // namespace kvl::fuzz
