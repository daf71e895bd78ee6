// Interface sprites in a 32-bit texel format, so a graph's pixels read back as whole colour words
// (alpha, red, green, blue from the most significant byte down).
#pragma once

#include "engine/core/display.h"

namespace kvl::test {

// Switches the engine's texel format and answers the settings to put back.
inline CTextureSettings UseArgbTexels() {
  const CTextureSettings saved = gei_TextureSettings;
  gei_TextureSettings.mTexelFormat = 3;
  gei_TextureSettings.mAlphaMask = 0xFF000000u, gei_TextureSettings.mRedMask = 0x00FF0000u;
  gei_TextureSettings.mGreenMask = 0x0000FF00u, gei_TextureSettings.mBlueMask = 0x000000FFu;
  return saved;
}

}  // namespace kvl::test
