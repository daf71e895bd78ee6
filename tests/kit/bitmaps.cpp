/*
 * Turns test pictures into bitmap blocks held as byte vectors. Both builders write the same
 * three-number head; the raw one appends the caller's pixels as given, while the wavelet one
 * encodes the picture with Wct and repacks the result, putting the decoder's step values and plane
 * sizes ahead of the planes.
 */
#include "tests/kit/bitmaps.h"

#include <cstring>

#include "tests/kit/bytes.h"

namespace kvl::kit {

std::vector<uint8_t> BitmapBlock(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                 const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  Put32(out, width);
  Put32(out, height);
  Put32(out, bytesPerPixel);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> WaveletBitmapBlock(int width, int height, uint32_t bytesPerPixel, const std::vector<Rgba>& pixels,
                                        const WaveletBitmapSteps& steps) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put32(out, bytesPerPixel);
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) return out;
  std::vector<Rgba> picture = pixels;
  // Grey spreads .r over all three colour channels, so the encoder gets a picture without colour,
  // and alpha is made opaque.
  if (bytesPerPixel == 1)
    for (Rgba& p : picture) p = {p.r, p.r, p.r, 255};
  WctOptions options;
  options.version = 18;
  options.alpha = bytesPerPixel == 4;
  options.qY = steps.qY;
  options.qB = steps.qB;
  options.qR = steps.qR;
  options.qA = steps.qA;
  const std::vector<uint8_t> wct = Wct(width, height, picture, options);
  // The plane sizes are read from offsets 16 and 20 of the encoded picture; its planes start at
  // offset 28.
  uint32_t colourSize = 0, alphaSize = 0;
  std::memcpy(&colourSize, &wct[16], 4);
  std::memcpy(&alphaSize, &wct[20], 4);
  // A step of 0 is written as 1; qY 4 gives 3 and qB 4 gives 2.
  PutF32(out, steps.qY * 0.5f + 1);
  if (bytesPerPixel != 1) {
    PutF32(out, steps.qB * 0.25f + 1);
    PutF32(out, steps.qR * 0.25f + 1);
  }
  if (bytesPerPixel == 4) {
    PutF32(out, steps.qA + 1.0f);
    Put32(out, colourSize);
    Put32(out, alphaSize);
  } else {
    Put32(out, colourSize);
  }
  out.insert(out.end(), wct.begin() + 28, wct.begin() + 28 + colourSize + (bytesPerPixel == 4 ? alphaSize : 0));
  return out;
}

}  // namespace kvl::kit
