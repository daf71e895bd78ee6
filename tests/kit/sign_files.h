// Ride sign settings files (".sgn"): the header, two font blocks and two shader blocks, the shadow
// blocks that are switched on, the two texture pictures and an optional background (a plain
// picture block for version 100, a wavelet block after). Test support only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/pictures.h"

namespace kvl::kit {

struct SignFont {
  std::string file;          // relative to the font folder; at most 259 bytes written
  std::string face = "DejaVu Sans";
  int32_t height = -64;
  int32_t width = 0;
  int32_t weight = 400;
  uint8_t charSet = 0;
  int32_t y = 0;
};

struct SignShader {
  int32_t bevel = 3;
  float bumpScale = 10;
  float blurRadius = 1;
  float ambient = 0.3f;
  float diffuse = 0.7f;
  float specular = 0;
  float specularPower = 8;
  float elevation = 90;
  float direction = 0;
};

struct SignShadow {
  uint8_t c0 = 0, c1 = 0, c2 = 0, opacity = 255;
  int32_t grow = 0;
  float blur = 0;
  int32_t dx = 0, dy = 0;
};

// A four-channel picture: byte 0 alpha, bytes 1 to 3 colour, rows top first.
struct SignPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
SignPicture SolidSignPicture(uint32_t width, uint32_t height, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

struct SignSettings {
  int32_t version = 100;
  uint32_t textOrder = 0;
  int32_t shadow1Mode = 0, shadow2Mode = 0;
  SignFont font1, font2;
  SignShader shader1, shader2;
  SignShadow shadow1, shadow2;
  SignPicture texture1, texture2;
  bool background = false;
  SignPicture backgroundPicture;  // version 100: written as is; later versions: wavelet-compressed
};

std::vector<uint8_t> SignFile(const SignSettings& settings);

}  // namespace kvl::kit
