// The picture filters of the ride signs: a bevelled, lit, textured surface rising from the edges of
// a white-on-black text mask (PlasticShader), and a shifted, grown or shrunk, blurred copy of the
// mask for a shadow or glow (ShadowGlow). Masks and height maps have one byte a pixel, colour
// pictures four (alpha first).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/bitmap.h"

class PlasticShader {
 public:
  PlasticShader() = default;
  ~PlasticShader() { clear(); }
  PlasticShader(const PlasticShader&) = delete;
  PlasticShader& operator=(const PlasticShader&) = delete;

  // The shader block of a sign settings file (eleven 32-bit values); 1.
  int load_settings(void* file);
  void clear();
  // The height map of the mask: each ring inward one level higher, the inside 255.
  void bevel(const Bitmap& mask, uint32_t width, Bitmap& heightMap);
  // A Gaussian blur of the height map inside the mask only.
  void blur_with_mask(Bitmap& heightMap, const Bitmap& mask, float radius);
  // The colour picture from the height map, the text mask, the light and the texture.
  void plastic_shade(const Bitmap& heightMap);

  int32_t bevel_width = 3;
  float bump_scale = 10.0f;
  float blur_radius = 1.0f;
  float ambient = 0;
  float diffuse = 0;
  float specular = 1.0f;
  float specular_power = 0;
  float light_elevation = 0;
  float light_direction = 0;
  int32_t inked_height = 0;
  int32_t first_inked_row = 0;
  Bitmap text;
  Bitmap texture;
  Bitmap height_map;
  Bitmap colour;
};

class ShadowGlow {
 public:
  // The shadow block of a sign settings file (20 bytes); 1, 0 for a short block.
  int load_settings(void* file);
  // The shadow mask of the text mask; 1, or 0 (out cleared) for a mask without pixels.
  int shadow_glow(const Bitmap& mask, Bitmap& out) const;

  uint8_t c0 = 0, c1 = 0, c2 = 0, opacity = 0;
  int32_t grow = 0;
  float blur_radius = 0;
  int32_t offset_x = 0;
  int32_t offset_y = 0;
};

// One erosion step of the bevel over the two-plane work buffer (A then B per pixel).
void erodebuffer_erode(uint8_t* work, const Bitmap& mask, uint8_t level, Bitmap& heightMap);
// A normalised n x n Gaussian kernel.
void make_gaussian_filter_2d(double* kernel, int n, double radius);
// A copy of the source's first byte per pixel moved by (dx, dy); 1.
int copy_offset_alpha(Bitmap& out, const Bitmap& source, int dx, int dy);
// Square maximum and minimum filters of a one-byte picture, in place; 1.
int dilate(Bitmap& picture, int radius);
int erode(Bitmap& picture, int radius);
// A separable Gaussian blur of a one-byte picture, in place; taps outside the picture are dropped; 1.
int blur(Bitmap& picture, double radius);
// The blur's normalised taps; tap k weighs the value k - half positions away.
void BlurTaps(double radius, std::vector<double>& taps, int& half);

// Filter sizes come from downloaded files: a width, grow or radius is kept within the picture's side.
int32_t ClampSignSteps(int32_t steps, const Bitmap& picture);
float ClampSignRadius(float radius, const Bitmap& picture);

// Reads exactly the byte count from a file of the engine's file callbacks.
bool SignFileRead(void* file, void* out, uint32_t bytes);
