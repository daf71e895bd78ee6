// JPEG pictures from studio files into render areas, through the game-facing libjpeg calls: each
// row is decoded into a one-row area and moved into the target with the render-area converter. A
// palettised target gets a quantised picture and the loader keeps its colour map as the palette.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnRenderArea.h"

// libjpeg's RGB row order as a pixel format: red in the first byte.
extern XnPixFormat gXnJPEGSaverMasks;

class XnJPEGLoader {
 public:
  XnJPEGLoader();
  ~XnJPEGLoader() = default;

  // The picture's size in `area` (its memory is left alone); a file that is no JPEG describes a
  // 0 x 0 picture. 0, or -1 when the file cannot be sought.
  int32_t ReadHeaderInfo(wml::FileSystem::CFile& file, XnRenderArea* area);
  // Rows beyond the target's height are decoded and dropped. 0, or -1 when the file cannot be sought.
  int32_t ReadData(XnRenderArea& target, wml::FileSystem::CFile& file, XnRenderArea* area);
  // Nonzero when the file has a complete JPEG header.
  int32_t ValidImage(wml::FileSystem::CFile& file);

  XnRenderArea m_picture;
  XnPalette m_palette[256] = {};
};
