// The sign renderer: the two lines of a ride's name drawn with TrueType fonts through the GDI calls,
// squeezed to fit, bevelled, lit and textured, with optional shadows or glows, composed over an
// optional background and written upside down and halved into the two sign textures. How a sign
// looks comes from the ride's sign settings file (".sgn").
#pragma once

#include <cstdint>

#include "engine/draw/bitmap.h"
#include "game/rides/sign_filters.h"
#include "platform/gdi.h"

class CWavelet;

// The upper halves (bytes 0x80 to 0xFF) of the two code pages sign text is drawn in.
extern const char16_t kSignCp1251High[128];
extern const char16_t kSignMacRomanHigh[128];

// One character of a sign line as the byte the sign fonts draw.
uint8_t SignTextByte(char16_t c, uint32_t codePage);

struct sign_renderer_options {
  const char16_t* line1 = nullptr;
  const char16_t* line2 = nullptr;
  void* destination1 = nullptr;
  void* destination2 = nullptr;
  int32_t width = 128;
  int32_t height = 128;
  uint32_t format = 1;  // 1: 32-bit pixels, 2: 16-bit pixels
};

class TrueTypeRender {
 public:
  TrueTypeRender();
  // One font block; 1, 0 for a short block.
  int load_settings(void* file);
  // The line into a one-byte picture of the picture's present size; 0 when the drawing surface
  // cannot be made (the picture is then unchanged).
  int render_font_unicode(NS_Tessel::InternalHandle* dc, const char16_t* line, Bitmap& picture);

  int32_t first_row = 0;
  int32_t end_row = 0;
  uint32_t unused_word = 100;
  int32_t y = 0;
  NS_Tessel::tagLOGFONTA font{};
  uint8_t unused_bytes[64] = {};
  char file[260] = {};
};

class SignRenderer {
 public:
  SignRenderer();
  ~SignRenderer();
  SignRenderer(const SignRenderer&) = delete;
  SignRenderer& operator=(const SignRenderer&) = delete;

  // 1 when the whole file was read; 0 when it cannot be opened, its version is below 100 or a block
  // is short (fields read before keep their new values).
  int sign_load_settings(const char* path);
  // Registers the fonts' files from the font folder; 1, or 0 when a registration fails.
  int sign_install_fonts(const char* folder);
  // Draws both lines into both destinations; 0 when a line or a destination is missing or a line's
  // drawing surface could not be made.
  int sign_render(NS_Tessel::InternalHandle* dc, const sign_renderer_options& request);

  int32_t version = 0;
  uint32_t text_order = 0;
  uint8_t has_background = 0;
  int32_t shadow1_mode = 0;
  int32_t shadow2_mode = 0;
  CWavelet* wavelet = nullptr;
  Bitmap background;
  Bitmap composite;
  TrueTypeRender font1, font2;
  PlasticShader shader1, shader2;
  ShadowGlow shadow1, shadow2;

 private:
  int LoadOpen(void* file);
  void Shade(TrueTypeRender& font, PlasticShader& shader);
  void Output(const sign_renderer_options& request);
};
