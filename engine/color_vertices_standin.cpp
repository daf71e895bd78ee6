/*
 * Tints vertices in place, stepping by a stride in bytes; a channel of 128 under a tint of 128
 * becomes 128 * 128 / 255 = 64.
 */
#include "engine/color_vertices_standin.h"

#include "engine/clipping.h"

void ColorVertices(SFVF_TLCTEX* vertices, int count, int stride, uint32_t colour) {
  uint8_t* p = reinterpret_cast<uint8_t*>(vertices);
  for (int i = 0; i < count; ++i, p += stride) {
    SFVF_TLCTEX* v = reinterpret_cast<SFVF_TLCTEX*>(p);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= (((v->diffuse >> shift) & 0xFF) * ((colour >> shift) & 0xFF) / 255) << shift;
    v->diffuse = out;
  }
}
