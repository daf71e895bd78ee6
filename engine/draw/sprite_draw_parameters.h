// What drawing one sprite quad needs: the four corners after the transform, colour, flags (0x2
// reverses the winding, 0x4 the texture's alpha, 0x400 marks the primitive or a whole-picture tile),
// blend mode, texture, projection mode (0 perspective, 1 fixed depth, 2 flat), the texture page
// and the texture rectangle; corners 0 to 3 take (u0, v0), (u1, v0), (u1, v1), (u0, v1).
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"

class CTextureBase;
class CTextureEntry;

struct SSpriteDrawParameters {
  SVertex corners[4];
  uint32_t colour;
  uint32_t flags;
  uint32_t blending;
  CTextureEntry* texture;
  int32_t projection;
  CTextureBase* page;
  float u0, v0, u1, v1;
};
