/*
 * Keeps a light's colour, direction and kind, and gathers enabled lights into a linked list
 * through gev_LightChain. The setters call the system's UpdateLights before they change a field,
 * and the constructors of the derived classes set the kind bits that GetData tests.
 */
#include "engine/core/light.h"

#include <cmath>

#include "engine/core/system.h"

CLight* gev_LightChain = nullptr;

namespace {

// A component of 0 to 1 as its colour byte: the low 8 bits of the truncated product.
uint32_t ColourByte(float component) {
  const float v = component * 255.0f;
  if (std::isnan(v)) return 0;
  // Out-of-range casts are undefined, so the limits come first. In-range values wrap rather than
  // clamp: 1.5 gives 382, whose low byte is 126.
  if (v >= 2147483648.0f) return 255;
  if (v < -2147483648.0f) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF;
}

}  // namespace

CLight::CLight()
    : mColour{}, mPosition{}, mLocalPosition{}, mDirection{}, mLocalDirection{}, mRadius{}, mFlags(0),
      mPackedColour(0), mNext(nullptr) {}

void CLight::SetColor(float alpha, float red, float green, float blue) {
  gei_System.UpdateLights();
  mColour[0] = alpha;
  mColour[1] = red;
  mColour[2] = green;
  mColour[3] = blue;
  mPackedColour = ColourByte(red) << 24 | ColourByte(green) << 16 | ColourByte(blue) << 8 | ColourByte(alpha);
}

void CLight::SetNormal(float x, float y, float z) {
  gei_System.UpdateLights();
  mDirection[0] = x;
  mDirection[1] = y;
  mDirection[2] = z;
}

int32_t CLight::Prepare() {
  if (!(mFlags & LIGHT_DISABLED)) {
    // Pushes at the head; a light already at the head would link to itself.
    mNext = gev_LightChain;
    gev_LightChain = this;
  }
  return 1;
}

void* CLight::GetData() { return (mFlags & LIGHT_KINDMASK) == LIGHT_PARALLEL ? mLocalDirection : nullptr; }

CLightParallel::CLightParallel() { mFlags = (mFlags & ~LIGHT_KINDMASK) | LIGHT_PARALLEL; }

CLightPoint::CLightPoint() {
  mFlags = (mFlags & ~LIGHT_KINDMASK) | LIGHT_POINT;
  mRadius[0] = 100;
  mRadius[1] = 10000;
  mRadius[2] = 0.0001f;
}
