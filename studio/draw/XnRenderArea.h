// A picture in memory: pixels of one format with a size and a row pitch. A plain value: copies and
// client areas describe the same pixels and never own them.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/draw/XnPixFormat.h"

struct XnSurface;

struct XnRenderArea {
  XnPixFormat m_format{};
  uint8_t* m_memory = nullptr;
  XnSize m_size{0, 0};
  int32_t m_pitch = 0;

  XnRenderArea() = default;
  // A pitch of 0 becomes width x bytes per pixel.
  XnRenderArea(const XnSize& size, const XnPixFormat& format, uint8_t* memory, uint32_t pitch)
      : m_format(format), m_memory(memory), m_size(size), m_pitch(static_cast<int32_t>(pitch)) {
    if (m_pitch == 0) m_pitch = static_cast<int32_t>(size.width * format.BytesPerPixel());
  }
  // The surface's render area, refreshed from the surface first.
  explicit XnRenderArea(const XnSurface* surface);

  uint32_t Width() const { return m_size.width; }
  uint32_t Height() const { return m_size.height; }
  uint32_t BytesPerPixel() const { return m_format.BytesPerPixel(); }
  uint8_t* PixelAt(int32_t x, int32_t y) const {
    return m_memory + static_cast<intptr_t>(y) * m_pitch + static_cast<intptr_t>(x) * BytesPerPixel();
  }

  // -1 when the area already has memory or the block cannot be had (also for a size of 0).
  int32_t AllocMemory();
  void FreeMemory();
  uint32_t GetMemSize() const;
  // 0 when the client has a width and a height, else -1.
  int32_t SetupClientRA(XnRenderArea& client, const XnPoint& origin, const XnSize& size) const;
  int32_t SetupClientRA(XnRenderArea& client, const XnRect& rect) const;
};
