/*
 * Allocates, frees and subdivides render areas. An area does not record whether it owns its
 * pixels: AllocMemory and FreeMemory belong together on the area that made the block, while
 * SetupClientRA yields windows that point into it and become invalid with it.
 */
#include "studio/draw/XnRenderArea.h"

#include <limits>

#include "studio/QdApp.h"

int32_t XnRenderArea::AllocMemory() {
  if (m_memory) return -1;
  // Sized in 64 bits: a size whose pitch or byte count does not fit the 32-bit fields is refused
  // rather than wrapped into a short block.
  const uint64_t pitch = static_cast<uint64_t>(BytesPerPixel()) * m_size.width;
  const uint64_t bytes = pitch * m_size.height;
  // A pitch of 0 doubles as the mark for one that does not fit: 536870912 pixels of 4 bytes make
  // 2147483648, one above the int32_t limit.
  m_pitch = pitch <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(pitch) : 0;
  if (m_pitch == 0 && pitch != 0) return -1;
  if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) return -1;
  m_memory = static_cast<uint8_t*>(QdMem_Alloc(static_cast<uint32_t>(bytes)));
  return m_memory ? 0 : -1;
}

// Must not be called on a client area, whose pointer may lie inside the block. Other copies of the
// area keep the old pointer.
void XnRenderArea::FreeMemory() {
  if (!m_memory) return;
  QdMem_Free(m_memory);
  m_memory = nullptr;
}

uint32_t XnRenderArea::GetMemSize() const { return static_cast<uint32_t>(m_pitch) * m_size.height; }

int32_t XnRenderArea::SetupClientRA(XnRenderArea& client, const XnPoint& origin, const XnSize& size) const {
  const XnRect wanted{origin.x, origin.y, origin.x + static_cast<int32_t>(size.width),
                      origin.y + static_cast<int32_t>(size.height)};
  return SetupClientRA(client, wanted);
}

// Clips to this area, then offsets the pointer. With 32-bit pixels and pitch 400, {-10, 5, 20, 15}
// becomes {0, 5, 20, 15}: a 20 x 10 client starting 2000 bytes in. The client is filled in even
// when the result is -1.
int32_t XnRenderArea::SetupClientRA(XnRenderArea& client, const XnRect& rect) const {
  XnRect r = rect;
  const XnRect whole{0, 0, static_cast<int32_t>(m_size.width), static_cast<int32_t>(m_size.height)};
  if (!QdRect_Intersection(&r, &whole)) QdRect_Empty(&r);
  client.m_format = m_format;
  client.m_pitch = m_pitch;
  client.m_size = {static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
  client.m_memory =
      m_memory ? m_memory + static_cast<intptr_t>(r.left) * BytesPerPixel() + static_cast<intptr_t>(r.top) * m_pitch
               : nullptr;
  return (r.left != r.right && r.top != r.bottom) ? 0 : -1;
}
