/*
 * Turns the mask of a sign's lettering into a shaded picture and a soft shadow or glow. In
 * PlasticShader, bevel peels the mask ring by ring into a height map, blur_with_mask smooths such
 * a map inside the lettering, and plastic_shade lights it and writes the result to colour.
 * ShadowGlow shifts a copy of the mask, grows or shrinks it and blurs it. The free functions below
 * do the pixel work on pictures with one byte per pixel. Both classes read their settings from a
 * file in a fixed order.
 */
#include "game/rides/sign_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/file_callbacks.h"

namespace {

bool ReadWords(void* file, void* out, uint32_t count) { return SignFileRead(file, out, count * 4u); }

uint32_t Side(const Bitmap& picture) { return std::max(picture.width, picture.height); }

uint8_t At(const Bitmap& p, uint32_t x, uint32_t y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; }

// A weighted sum stored as a byte: truncated toward zero, kept within a byte.
uint8_t SumByte(double sum) {
  // Written as a negated test so that a sum that is not a number also becomes 0 and does not reach
  // the integer cast.
  if (!(sum > 0)) return 0;
  return sum >= 255 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(sum));
}

// One pass of a square maximum or minimum along rows (vertical false) or columns. The column pass
// walks whole rows at a time, which keeps to the picture's memory order.
void SquarePass(Bitmap& p, int r, bool vertical, bool maximum) {
  // The window reaches r pixels to either side, so r = 2 looks at five. A maximum ignores places
  // outside the picture; a minimum treats them as empty, which clears pixels closer than r to an
  // edge.
  const size_t w = p.width, h = p.height;
  auto pick = [maximum](uint8_t a, uint8_t b) { return maximum ? std::max(a, b) : std::min(a, b); };
  if (!vertical) {
    std::vector<uint8_t> copy(w);
    for (size_t line = 0; line < h; ++line) {
      uint8_t* row = p.pixels + line * w;
      // The row is overwritten as it is worked on, so the window has to read from a copy of the
      // old values.
      std::copy(row, row + w, copy.begin());
      for (size_t i = 0; i < w; ++i) {
        const int64_t lo = static_cast<int64_t>(i) - r, hi = static_cast<int64_t>(i) + r;
        if (!maximum && (lo < 0 || hi >= static_cast<int64_t>(w))) {
          row[i] = 0;
          continue;
        }
        uint8_t best = maximum ? 0 : 255;
        for (int64_t k = std::max<int64_t>(lo, 0); k <= std::min<int64_t>(hi, w - 1); ++k) best = pick(best, copy[k]);
        row[i] = best;
      }
    }
    return;
  }
  // Later rows still need the old values of rows already written, so the whole picture is copied.
  const std::vector<uint8_t> copy(p.pixels, p.pixels + w * h);
  for (size_t i = 0; i < h; ++i) {
    uint8_t* row = p.pixels + i * w;
    const int64_t lo = static_cast<int64_t>(i) - r, hi = static_cast<int64_t>(i) + r;
    if (!maximum && (lo < 0 || hi >= static_cast<int64_t>(h))) {
      std::fill(row, row + w, 0);
      continue;
    }
    // 0 and 255 are the neutral starting values: the first row taken in replaces them whatever it
    // holds.
    std::fill(row, row + w, maximum ? 0 : 255);
    for (int64_t k = std::max<int64_t>(lo, 0); k <= std::min<int64_t>(hi, h - 1); ++k) {
      const uint8_t* from = copy.data() + static_cast<size_t>(k) * w;
      for (size_t x = 0; x < w; ++x) row[x] = pick(row[x], from[x]);
    }
  }
}

}  // namespace

bool SignFileRead(void* file, void* out, uint32_t bytes) {
  // Reading nothing succeeds even without a file. Otherwise a short read counts as a failure.
  if (!bytes) return true;
  return file && gFileRead && gFileRead(out, 1, bytes, file) == bytes;
}

int32_t ClampSignSteps(int32_t steps, const Bitmap& picture) {
  // A radius equal to the longer side already covers the whole picture, so more steps would cost
  // time without changing it. For a 64 x 32 picture, 1000 becomes 64 and -1000 becomes -64. The
  // signed 64-bit type lets the side be negated.
  const int64_t side = Side(picture);
  return static_cast<int32_t>(std::clamp<int64_t>(steps, -side, side));
}

float ClampSignRadius(float radius, const Bitmap& picture) {
  // Negative radii and values that are not numbers both fail this test and give 0, which
  // shadow_glow takes as no blur.
  if (!(radius > 0)) return 0;
  return std::min(radius, static_cast<float>(Side(picture)));
}

// ---- PlasticShader ----

int PlasticShader::load_settings(void* file) {
  // Eleven 32-bit words in file order. They are copied bit for bit because some fields are floats,
  // and an assignment would convert the number instead of keeping its bits. The fields are set
  // even when the read fails, so the return value has to be checked.
  uint32_t words[11] = {};
  const bool read = ReadWords(file, words, 11);
  std::memcpy(&bevel_width, &words[0], 4);
  std::memcpy(&bump_scale, &words[1], 4);
  std::memcpy(&blur_radius, &words[2], 4);
  std::memcpy(&ambient, &words[3], 4);
  std::memcpy(&diffuse, &words[4], 4);
  std::memcpy(&specular, &words[5], 4);
  std::memcpy(&specular_power, &words[6], 4);
  std::memcpy(&light_elevation, &words[7], 4);
  std::memcpy(&light_direction, &words[8], 4);
  std::memcpy(&inked_height, &words[9], 4);
  std::memcpy(&first_inked_row, &words[10], 4);
  return read ? 1 : 0;
}

void PlasticShader::clear() {
  text.clear();
  texture.clear();
  height_map.clear();
  colour.clear();
}

void PlasticShader::bevel(const Bitmap& mask, uint32_t n, Bitmap& heightMap) {
  const size_t count = static_cast<size_t>(mask.width) * mask.height;
  if (!mask.pixels || mask.bpp != 1 || !heightMap.pixels || heightMap.width != mask.width ||
      heightMap.height != mask.height)
    return;
  std::vector<uint8_t> work(count * 2);
  // Two bytes per pixel: the first is the current state, the second the result of the pass under
  // way. Each is 255 for lettering still standing and 0 for the rest.
  for (size_t i = 0; i < count; ++i) work[i * 2] = work[i * 2 + 1] = mask.pixels[i] ? 255 : 0;
  std::memset(heightMap.pixels, 0, count);
  for (uint32_t i = 0; i < n; ++i) {
    const float b = 1.0f - static_cast<float>(i) / static_cast<float>(n);
    // The curve runs from -1 at the outline to nearly 0 inside, and keeping the low byte of 256
    // times it turns that into a rising height. With n = 4 the rings get 0, 40, 128 and 216, steep
    // in the middle and flat at both ends.
    const float v = 2.0f * b * b * b - 3.0f * b * b;
    const float scaled = 256.0f * v;
    const uint8_t level = std::isnan(scaled) ? 0 : static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
    erodebuffer_erode(work.data(), mask, level, heightMap);
  }
  // Lettering that survived the n passes still holds 255 and becomes the flat top. Peeled pixels
  // hold 0 here and keep the height of their ring. With n = 0 the whole lettering is top.
  for (size_t i = 0; i < count; ++i) heightMap.pixels[i] |= work[i * 2];
}

void PlasticShader::blur_with_mask(Bitmap& heightMap, const Bitmap& mask, float radius) {
  if (!heightMap.pixels || !mask.pixels || heightMap.bpp != 1 || mask.width != heightMap.width ||
      mask.height != heightMap.height || !(radius > 0))
    return;
  // A radius of 2 gives an 8 x 8 kernel. An even size cannot be centred, so it reaches three
  // pixels back and four forward. The half worked out below must match the centre used in
  // make_gaussian_filter_2d.
  const int n = static_cast<int>(2.5f * radius) + 3;
  std::vector<double> kernel(static_cast<size_t>(n) * n);
  make_gaussian_filter_2d(kernel.data(), n, radius);
  const uint32_t w = heightMap.width, h = heightMap.height;
  // The sums read from this copy, so pixels already blurred do not feed into their neighbours.
  const std::vector<uint8_t> before(heightMap.pixels, heightMap.pixels + static_cast<size_t>(w) * h);
  const int half = (n - 1) / 2;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Pixels outside the mask stay as they are, though their heights still count in the sums of
      // nearby lettering.
      if (!At(mask, x, y)) continue;
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        // Samples beyond the border repeat the edge pixel, so the weights keep their total and
        // heights do not sink there.
        const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>(y) - half + i, 0, h - 1);
        for (int j = 0; j < n; ++j) {
          const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>(x) - half + j, 0, w - 1);
          sum += kernel[static_cast<size_t>(i) * n + j] * before[static_cast<size_t>(sy) * w + sx];
        }
      }
      heightMap.pixels[static_cast<size_t>(y) * w + x] = SumByte(sum);
    }
}

void PlasticShader::plastic_shade(const Bitmap& heightMap) {
  if (inked_height <= 0 || !heightMap.pixels || !text.pixels || !texture.pixels || texture.bpp != 4 ||
      heightMap.width != text.width || heightMap.height != text.height)
    return;
  if (!colour.pixels || colour.width != text.width || colour.height != text.height || colour.bpp != 4)
    colour.realloc(text.width, text.height, 4);
  const float e = light_elevation * 0.017453292f, d = light_direction * 0.017453292f;
  // The angles are in degrees. An elevation of 90 gives a light straight above, (0, 0, 1) apart
  // from rounding.
  const float L[3] = {-std::sin(d) * std::cos(e), std::cos(d) * std::cos(e), std::sin(e)};
  // The direction halfway between the light and a viewer straight above, used for the highlight.
  // Its length is 0 for a light straight below, which is why the division is guarded.
  float H[3] = {L[0], L[1], L[2] + 1.0f};
  const float length = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
  if (length > 0)
    for (float& c : H) c /= length;
  Bitmap resampled;
  // The texture is resized to the height of the inked rows, so it spans the lettering once from
  // top to bottom and repeats beyond that.
  if (!resampled.realloc(texture.width, static_cast<uint32_t>(inked_height), 4) || !texture.descimate(&resampled)) return;
  const uint32_t w = heightMap.width, h = heightMap.height;
  const int64_t tw = resampled.width, th = resampled.height;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* out = colour.pixels + (static_cast<size_t>(y) * w + x) * 4;
      const uint8_t m = At(text, x, y);
      if (!m) {
        std::memset(out, 0, 4);
        continue;
      }
      // The last column and row repeat their edge.
      const float here = At(heightMap, x, y);
      const float dx = (At(heightMap, std::min(x + 1, w - 1), y) - here) * bump_scale / 255.0f;
      const float dy = (At(heightMap, x, std::min(y + 1, h - 1)) - here) * bump_scale / 255.0f;
      const float b = std::sqrt(dx * dx + dy * dy + 1.0f);
      // The slopes and a 1 form the surface normal, and b is its length. The first light component
      // goes with the vertical slope and the second with the horizontal one. On flat ground the
      // level is simply L[2].
      const float diffuseLevel = (L[0] * dy + L[1] * dx + L[2]) / b;
      const float specularBase = (H[0] * dy + H[1] * dx + H[2]) / b;
      const int64_t tx = static_cast<int64_t>(x) % tw;
      // Adding th after the first remainder keeps rows above the first inked one from going
      // negative. With th = 20 and a first row of 10, row 5 gives -5, then 15, while row 12 gives
      // 2.
      const int64_t ty = ((static_cast<int64_t>(y) - first_inked_row) % th + th) % th;
      const uint8_t* texel = resampled.pixels + (static_cast<size_t>(ty) * tw + tx) * 4;
      // Byte 0 carries the mask value and bytes 1 to 3 the colour; the texture's own byte 0 is not
      // used.
      out[0] = m;
      for (int k = 0; k < 3; ++k) {
        const float t = texel[k + 1] / 255.0f;
        float c = ambient * t;
        if (diffuseLevel > 0) c += t * diffuseLevel * diffuse;
        // The highlight is added without the texture, so it stays uncoloured. The test keeps pow
        // from a negative base, which with a fractional power is not a number.
        if (specularBase > 0) c += static_cast<float>(std::pow(static_cast<double>(specularBase), specular_power) * specular);
        const float scaled = c * 255.0f;
        out[k + 1] = scaled >= 255.0f ? 255 : scaled > 0 ? static_cast<uint8_t>(scaled) : 0;
      }
    }
}

// ---- ShadowGlow ----

int ShadowGlow::load_settings(void* file) {
  // Four single bytes, then four 32-bit words. The buffer starts at zero, and the return value
  // tells whether the full 20 bytes were read.
  uint8_t bytes[20] = {};
  const bool read = SignFileRead(file, bytes, 20);
  c0 = bytes[0], c1 = bytes[1], c2 = bytes[2], opacity = bytes[3];
  std::memcpy(&grow, bytes + 4, 4);
  std::memcpy(&blur_radius, bytes + 8, 4);
  std::memcpy(&offset_x, bytes + 12, 4);
  std::memcpy(&offset_y, bytes + 16, 4);
  return read ? 1 : 0;
}

int ShadowGlow::shadow_glow(const Bitmap& mask, Bitmap& out) const {
  if (!mask.pixels) {
    out.clear();
    return 0;
  }
  if (!out.realloc(mask.width, mask.height, 1)) return 0;
  // The shift comes first, so growing and blurring work on what is left inside the picture.
  // Lettering moved past an edge is lost and does not grow back in.
  copy_offset_alpha(out, mask, offset_x, offset_y);
  // Positive values thicken the lettering and negative ones thin it. After the clamp the negation
  // below cannot overflow.
  const int32_t steps = ClampSignSteps(grow, mask);
  if (steps > 0) dilate(out, steps);
  else if (steps < 0) erode(out, -steps);
  if (blur_radius != 0) {
    const float radius = ClampSignRadius(blur_radius, mask);
    if (radius > 0) blur(out, radius);
  }
  return 1;
}

// ---- Filters ----

void erodebuffer_erode(uint8_t* work, const Bitmap& mask, uint8_t level, Bitmap& heightMap) {
  // Neighbours outside the picture are left out, so lettering that touches the border is not
  // peeled from that side. The minimum in SquarePass treats the border differently.
  const size_t w = mask.width, h = mask.height;
  if (!w || !h) return;
  // The least of the 3 x 3 neighbours (those inside the picture) is the least of the three-wide
  // least of each of the rows above, here and below: two passes of three instead of nine reads.
  std::vector<uint8_t> across(w * h);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* a = work + y * w * 2;
    uint8_t* out = across.data() + y * w;
    for (size_t x = 0; x < w; ++x) {
      uint8_t least = a[x * 2];
      if (x > 0) least = std::min(least, a[(x - 1) * 2]);
      if (x + 1 < w) least = std::min(least, a[(x + 1) * 2]);
      out[x] = least;
    }
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* here = across.data() + y * w;
    // In the first and last row the row itself stands in for the missing neighbour, which leaves
    // the minimum unchanged.
    const uint8_t* above = y > 0 ? here - w : here;
    const uint8_t* below = y + 1 < h ? here + w : here;
    uint8_t* cell = work + y * w * 2;
    uint8_t* height = heightMap.pixels + y * w;
    for (size_t x = 0; x < w; ++x) {
      const uint8_t least = std::min({above[x], here[x], below[x]});
      cell[x * 2 + 1] = least;
      // The state drops from 255 to 0 once at most, so a pixel receives the level of the pass that
      // removed it and later passes leave it alone.
      if (least != cell[x * 2]) height[x] = level;
    }
  }
  for (size_t i = 0; i < w * h; ++i) work[i * 2] = work[i * 2 + 1];
}

void make_gaussian_filter_2d(double* kernel, int n, double sigma) {
  if (n <= 0 || !kernel) return;
  // Offsets run from -((n - 1) / 2): n = 8 covers -3 to 4, and n = 5 covers -2 to 2.
  const int c = -((n - 1) / 2);
  double sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double a = c + i, b = c + j;
      const double v = std::exp(-(a * a + b * b) * 0.5 / (sigma * sigma)) / (6.2831853 * sigma * sigma);
      kernel[i * n + j] = v;
      sum += v;
    }
  // Dividing by the total makes the weights add up to 1, so a level area keeps its height although
  // the kernel is cut off at its sides.
  if (sum != 0)
    for (int k = 0; k < n * n; ++k) kernel[k] /= sum;
}

int copy_offset_alpha(Bitmap& out, const Bitmap& source, int dx, int dy) {
  if (!out.realloc(source.width, source.height, 1) || !source.pixels || !source.bpp) return 1;
  const int64_t w = source.width, h = source.height;
  for (int64_t y = 0; y < h; ++y) {
    // Positive offsets move the picture right and down. The sum is made in 64 bits so that a large
    // offset from the settings cannot overflow before the range test.
    const int64_t ty = y + dy;
    if (ty < 0 || ty >= h) continue;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t tx = x + dx;
      if (tx < 0 || tx >= w) continue;
      // The first byte of a source pixel is taken, whatever its size, and the result has one byte
      // per pixel.
      out.pixels[ty * w + tx] = source.pixels[(y * w + x) * source.bpp];
    }
  }
  return 1;
}

int dilate(Bitmap& picture, int radius) {
  if (!picture.pixels || picture.bpp != 1 || radius < 0) return 1;
  // The row pass followed by the column pass covers the full square, so a radius of 1 turns a
  // single pixel into a 3 x 3 block at far less cost than reading the square.
  SquarePass(picture, radius, false, true);
  SquarePass(picture, radius, true, true);
  return 1;
}

int erode(Bitmap& picture, int radius) {
  if (!picture.pixels || picture.bpp != 1 || radius < 0) return 1;
  // The reverse of dilate for solid shapes: a radius of 1 reduces a 3 x 3 block to its centre
  // pixel. A band as wide as the radius is cleared along the borders.
  SquarePass(picture, radius, false, false);
  SquarePass(picture, radius, true, false);
  return 1;
}

void BlurTaps(double sigma, std::vector<double>& taps, int& half) {
  taps.clear();
  half = 0;
  if (!(sigma > 0)) return;
  // The same size rule as in blur_with_mask, here in one dimension: sigma 2 gives c = 5, eight
  // taps and half = 3. A sigma that is not positive leaves the list empty.
  const int c = static_cast<int>(2.5 * sigma), n = c + 3;
  half = (c + 2) / 2;
  taps.resize(static_cast<size_t>(n));
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double o = k - half;
    taps[k] = std::exp(-o * o * 0.5 / (sigma * sigma)) / (6.2831853 * sigma * sigma);
    sum += taps[k];
  }
  for (double& t : taps) t /= sum;
}

int blur(Bitmap& picture, double sigma) {
  if (!picture.pixels || picture.bpp != 1 || !(sigma > 0)) return 1;
  std::vector<double> taps;
  int half = 0;
  BlurTaps(sigma, taps, half);
  const int n = static_cast<int>(taps.size());
  const int64_t w = picture.width, h = picture.height;
  // Along rows.
  std::vector<uint8_t> copy(static_cast<size_t>(std::max(w, h)));
  // A Gaussian splits into a row pass and a column pass, which needs 2n taps per pixel instead of
  // n times n. Values are cut to bytes between the two.
  for (int64_t line = 0; line < h; ++line) {
    uint8_t* row = picture.pixels + line * w;
    std::copy(row, row + w, copy.begin());
    for (int64_t i = 0; i < w; ++i) {
      double total = 0;
      for (int k = 0; k < n; ++k) {
        const int64_t at = i + k - half;
        // Taps outside the picture are dropped and the rest are not scaled up, so lettering fades
        // towards the border, as if nothing lay beyond it.
        if (at >= 0 && at < w) total += taps[k] * copy[at];
      }
      row[i] = SumByte(total);
    }
  }
  // Along columns, a whole row at a time: each pixel's taps are still added in the same order.
  const std::vector<uint8_t> before(picture.pixels, picture.pixels + w * h);
  // Sums are held in double until the whole column of taps is in, so the cut to a byte happens
  // once per pixel in this pass.
  std::vector<double> totals(static_cast<size_t>(w));
  for (int64_t i = 0; i < h; ++i) {
    std::fill(totals.begin(), totals.end(), 0.0);
    for (int k = 0; k < n; ++k) {
      const int64_t at = i + k - half;
      if (at < 0 || at >= h) continue;
      const uint8_t* from = before.data() + at * w;
      const double tap = taps[k];
      for (int64_t x = 0; x < w; ++x) totals[x] += tap * from[x];
    }
    uint8_t* row = picture.pixels + i * w;
    for (int64_t x = 0; x < w; ++x) row[x] = SumByte(totals[x]);
  }
  return 1;
}
