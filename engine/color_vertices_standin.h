// The display device's vertex tint until the display device lands: each colour channel of the
// vertices' diffuse colours scaled by the tint's.
#pragma once

#include <cstdint>

struct SFVF_TLCTEX;

void ColorVertices(SFVF_TLCTEX* vertices, int count, int stride, uint32_t colour);
