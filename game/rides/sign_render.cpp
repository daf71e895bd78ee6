/*
 * Draws two lines of text into two sign textures. The settings are loaded first and the fonts
 * registered after that, since drawing takes its fonts, shaders, shadows and pictures from the
 * members the loading fills. sign_render then turns each line into a one-byte mask at twice the
 * texture size, derives a shadow picture and a lit colour picture from each mask, blends them over
 * the background in one composite and has Output split it between the two destinations. The row
 * range found while a line is drawn passes through Shade to its shader, so drawing must come
 * before shading.
 */
#include "game/rides/sign_render.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/game_switches.h"
#include "engine/core/file_callbacks.h"
#include "engine/draw/wavelet.h"

using namespace NS_Tessel;

// Entry i is the character of byte 0x80 + i, and the table is searched backwards from character to
// byte: 0x0410 stands at index 64 and so becomes byte 0xC0. Entry 24 is 0xFFFD because the code
// page has no character for byte 0x98.
const char16_t kSignCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};

// The same arrangement as the table above: 0x20AC stands at index 91 and becomes byte 0xDB. The
// order of the entries is the encoding, so none may be moved or left out.
const char16_t kSignMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD,
    0x02DB, 0x02C7};

namespace {

// A linear search is enough for the short lines of a sign. A character the code page lacks becomes
// a question mark, so the text keeps one byte for each unit.
uint8_t LookUp(const char16_t (&table)[128], char16_t c) {
  for (int i = 0; i < 128; ++i)
    if (table[i] == c) return static_cast<uint8_t>(0x80 + i);
  return '?';
}

// The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 00 00 01 90 give 400 big-endian and 0x90010000
// little-endian.
uint32_t Word(const uint8_t* b, bool bigEndian) {
  return bigEndian ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                   : uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// A font file name of a settings file: a plain name inside the font folder, NUL-terminated within
// its field. Anything else leaves the font without a file.
void KeepPlainName(char (&name)[260]) {
  // The search for the NUL stays within the field; building the string from a field without one
  // would read past its end.
  const void* end = std::memchr(name, 0, sizeof name);
  const std::string text = end ? std::string(name) : std::string();
  const bool plain = !text.empty() && text != "." && text != ".." &&
                     text.find_first_of(":/\\") == std::string::npos &&
                     std::none_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
  // The whole field is zeroed, so a first byte of 0 is the sign for a font without a file, which
  // sign_install_fonts tests.
  if (!plain) std::memset(name, 0, sizeof name);
}

// The colour table must follow the header directly, because the struct is passed to
// CreateDIBSection as a BITMAPINFO with 256 colours.
struct GreyDib {
  tagBITMAPINFOHEADER head{};
  tagRGBQUAD colours[256]{};
};

// Measures with the font now selected into dc. The comparison is strict, so a line exactly as wide
// as the limit does not fit. The size is zeroed first, and the caller uses it afterwards to centre
// the line.
bool Fits(InternalHandle* dc, const std::string& text, int32_t limit, tagSIZE& size) {
  size = {};
  GetTextExtentPoint(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx < limit;
}

// The background may come from any file: only the part inside the composite is blended.
void BlendInside(const Bitmap& picture, Bitmap& onto) {
  if (!picture.pixels || !onto.pixels || (picture.bpp != 4 && picture.bpp != 1)) return;
  if (picture.width <= onto.width && picture.height <= onto.height) {
    picture.alphablt(&onto, 0, 0);
    return;
  }
  // A larger picture is cropped to its top left part. With a 600 x 100 picture over a 512 x 512
  // composite, 512 x 100 pixels are copied, each row read at the picture's own stride and packed
  // at the narrower one.
  Bitmap part;
  const uint32_t w = std::min(picture.width, onto.width), h = std::min(picture.height, onto.height);
  if (!part.realloc(w, h, picture.bpp)) return;
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(part.pixels + static_cast<size_t>(r) * w * picture.bpp,
                picture.pixels + static_cast<size_t>(r) * picture.width * picture.bpp, static_cast<size_t>(w) * picture.bpp);
  part.alphablt(&onto, 0, 0);
}

}  // namespace

// For 1251, units up to 0xFF pass through as bytes already in the code page, except 0x98, which
// has no character and ends as a question mark. Other code pages take the Mac Roman table, where
// just the ASCII half passes through unchanged.
uint8_t SignTextByte(char16_t c, uint32_t codePage) {
  if (codePage == 1251) {
    if (c > 0xFF || c == 0x98) return LookUp(kSignCp1251High, c);
    return static_cast<uint8_t>(c & 0xFF);
  }
  if (c < 0x80) return static_cast<uint8_t>(c);
  return LookUp(kSignMacRomanHigh, c);
}

// ---- TrueTypeRender ----

TrueTypeRender::TrueTypeRender() {
  // These defaults hold until load_settings replaces them: normal weight, the default character
  // set, TrueType output and antialiased quality in GDI's numbering.
  font.lfWeight = 400;
  font.lfCharSet = 1;
  font.lfOutPrecision = 4;
  font.lfClipPrecision = 1;
  font.lfQuality = 4;
  std::strcpy(font.lfFaceName, "Arial Black");
}

// The block is 64 unused bytes, a 260-byte file name, two 32-bit words and a 60-byte LOGFONT, 392
// bytes together. The members are overwritten even when the read fails; the return value alone
// tells the caller.
int TrueTypeRender::load_settings(void* f) {
  uint8_t block[392] = {};
  const bool read = SignFileRead(f, block, sizeof block);
  std::memcpy(unused_bytes, block, 64);
  std::memcpy(file, block + 64, 260);
  KeepPlainName(file);
  unused_word = Word(block + 324, false);
  y = static_cast<int32_t>(Word(block + 328, false));
  const uint8_t* lf = block + 332;
  // The switch decides the byte order of the five LOGFONT numbers and nothing else: the two words
  // before them are little-endian either way, and the eight single bytes have no order.
  const bool big = gPortSignText == 0;
  font.lfHeight = static_cast<LONG>(Word(lf, big));
  font.lfWidth = static_cast<LONG>(Word(lf + 4, big));
  font.lfEscapement = static_cast<LONG>(Word(lf + 8, big));
  font.lfOrientation = static_cast<LONG>(Word(lf + 12, big));
  font.lfWeight = static_cast<LONG>(Word(lf + 16, big));
  font.lfItalic = lf[20];
  font.lfUnderline = lf[21];
  font.lfStrikeOut = lf[22];
  font.lfCharSet = lf[23];
  font.lfOutPrecision = lf[24];
  font.lfClipPrecision = lf[25];
  font.lfQuality = lf[26];
  font.lfPitchAndFamily = lf[27];
  std::memcpy(font.lfFaceName, lf + 28, 32);
  // The name may fill its 32 bytes without a NUL, so the last byte is forced to one.
  font.lfFaceName[31] = 0;
  return read ? 1 : 0;
}

// Draws the text at twice the picture's size into an 8-bit GDI surface, narrowing the font until
// the line fits, and then averages each 2 x 2 block into one mask pixel for smooth edges. Last it
// notes which mask rows have ink.
int TrueTypeRender::render_font_unicode(InternalHandle* dc, const char16_t* line, Bitmap& picture) {
  const uint32_t w = picture.width, h = picture.height;
  // An empty line is a success with a black mask and an empty row range, and needs no GDI surface.
  if (!line || !line[0]) {
    first_row = end_row = 0;
    if (picture.pixels) std::memset(picture.pixels, 0, static_cast<size_t>(w) * h * picture.bpp);
    return 1;
  }
  std::string text;
  for (const char16_t* c = line; *c; ++c) text += static_cast<char>(SignTextByte(*c, gPortSignCodePage));

  GreyDib dib;
  dib.head.biSize = sizeof dib.head;
  dib.head.biWidth = static_cast<LONG>(2 * w);
  // A negative height makes the surface top-down, so its first row in memory is the top row of the
  // text.
  dib.head.biHeight = -static_cast<LONG>(2 * h);
  dib.head.biPlanes = 1;
  dib.head.biBitCount = 8;
  dib.head.biSizeImage = 32768;
  dib.head.biClrUsed = dib.head.biClrImportant = 256;
  // Colour k of the table is grey level k, so a surface byte can be read back directly as
  // brightness.
  for (int k = 0; k < 256; ++k) dib.colours[k] = {static_cast<BYTE>(k), static_cast<BYTE>(k), static_cast<BYTE>(k), 0};
  void* bits = nullptr;
  InternalHandle* surface = CreateDIBSection(dc, reinterpret_cast<const tagBITMAPINFO*>(&dib), 0, &bits, nullptr, 0);
  if (!surface || !bits) return 0;
  InternalHandle* memory = CreateCompatibleDC(dc);
  if (!memory) {
    DeleteObject(surface);
    return 0;
  }
  InternalHandle* oldBitmap = SelectObject(memory, surface);
  SetMapMode(memory, 1);

  // The width search and the code page change the font member itself. Both values are put back
  // after the font is made, or the next line drawn would start from this line's squeezed width.
  const LONG keptWidth = font.lfWidth;
  const BYTE keptCharSet = font.lfCharSet;
  // 204 is GDI's Russian character set, which goes with code page 1251.
  if (gPortSignCodePage == 1251) font.lfCharSet = 204;
  const int32_t limit = static_cast<int32_t>(2 * w);
  InternalHandle* chosen = CreateFontIndirect(&font);
  InternalHandle* oldFont = SelectObject(memory, chosen);
  tagSIZE extent{};
  if (!Fits(memory, text, limit, extent)) {
    SelectObject(memory, oldFont);
    DeleteObject(chosen);
    chosen = nullptr;
    // A height from the file may be any 32-bit number, the smallest included.
    const int64_t widest = keptWidth ? int64_t{keptWidth} : -int64_t{font.lfHeight};
    // Halves the interval between lo and hi. From hi 40 the first width tried is 20; too wide
    // makes hi 20 and the next try 10; if 10 fits, lo becomes 10 and the next try is 15. The clamp
    // leaves room for hi - 1 and hi - lo at the smallest 32-bit number.
    int32_t hi = static_cast<int32_t>(std::clamp<int64_t>(widest, INT32_MIN + 2, INT32_MAX)), lo = 1,
            mid = (hi - 1) / 2 + 1;
    for (;;) {
      // A line that never fits stops at width 1 and is drawn at that width.
      if (mid < 1) mid = 1;
      font.lfWidth = mid;
      InternalHandle* candidate = CreateFontIndirect(&font);
      SelectObject(memory, candidate);
      const bool fits = Fits(memory, text, limit, extent);
      // The search ends on a width that fits once lo and hi are at most 2 apart, or on width 1
      // even when that is too wide. The chosen font stays selected for the drawing below.
      if ((hi - lo <= 2 && fits) || (!fits && mid <= 1)) {
        chosen = candidate;
        break;
      }
      // The old font goes back in first, because GDI does not delete a font that is still
      // selected.
      SelectObject(memory, oldFont);
      DeleteObject(candidate);
      if (!fits) {
        hi = mid;
        mid = lo + ((mid - lo) >> 1);
      } else {
        lo = mid;
        mid = mid + ((hi - mid) >> 1);
      }
    }
  }
  font.lfWidth = keptWidth;
  font.lfCharSet = keptCharSet;

  SetBkColor(memory, 0);
  SetTextColor(memory, 0xFFFFFF);
  TextOut(memory, static_cast<int>(w) - extent.cx / 2, y, text.data(), static_cast<int>(text.size()));
  SelectObject(memory, oldFont);
  DeleteObject(chosen);

  picture.realloc(w, h, 1);
  const auto* s = static_cast<const uint8_t*>(bits);
  // GDI pads the rows of an 8-bit surface to four bytes. 2w is therefore the true stride when w is
  // even, which holds for the doubled width sign_render passes.
  const size_t stride = 2 * static_cast<size_t>(w);
  for (uint32_t py = 0; py < h && picture.pixels; ++py)
    for (uint32_t px = 0; px < w; ++px) {
      const uint8_t* a = s + (2 * static_cast<size_t>(py)) * stride + 2 * px;
      picture.pixels[static_cast<size_t>(py) * w + px] = static_cast<uint8_t>((a[0] + a[1] + a[stride] + a[stride + 1]) / 4);
    }
  // The surface owns the bits read above, so it is deleted after the averaging, and taken out of
  // the memory context before that.
  if (oldBitmap) SelectObject(memory, oldBitmap);
  DeleteObject(surface);
  DeleteDC(memory);

  // The range is half-open: ink in rows 40 to 99 gives 40 and 100. A mask without ink keeps -1 in
  // both, so the difference is still a height of 0.
  first_row = end_row = -1;
  for (uint32_t py = 0; py < h && picture.pixels; ++py) {
    const uint8_t* row = picture.pixels + static_cast<size_t>(py) * w;
    if (std::any_of(row, row + w, [](uint8_t v) { return v != 0; })) {
      if (first_row < 0) first_row = static_cast<int32_t>(py);
      end_row = static_cast<int32_t>(py) + 1;
    }
  }
  return 1;
}

// ---- SignRenderer ----

SignRenderer::SignRenderer() : wavelet(CWavelet::Instance()) {}

SignRenderer::~SignRenderer() {
  if (wavelet) wavelet->Release();
  background.clear();
  composite.clear();
  shader1.clear();
  shader2.clear();
}

// LoadOpen returns from many places; opening and closing here means the file is closed whichever
// way it ends.
int SignRenderer::sign_load_settings(const char* path) {
  void* file = path && gFileOpen ? gFileOpen(path, "rb") : nullptr;
  if (!file) return 0;
  const int result = LoadOpen(file);
  gFileClose(file);
  return result;
}

int SignRenderer::LoadOpen(void* file) {
  uint8_t head[17];
  if (!SignFileRead(file, head, 4)) return 0;
  version = static_cast<int32_t>(Word(head, false));
  if (version < 100) return 0;
  if (!SignFileRead(file, head + 4, 13)) return 0;
  text_order = Word(head + 4, false);
  has_background = head[8];
  shadow1_mode = static_cast<int32_t>(Word(head + 9, false));
  shadow2_mode = static_cast<int32_t>(Word(head + 13, false));
  if (!font1.load_settings(file) || !shader1.load_settings(file) || !font2.load_settings(file) ||
      !shader2.load_settings(file))
    return 0;
  if (shadow1_mode != 0 && !shadow1.load_settings(file)) return 0;
  if (shadow2_mode != 0 && !shadow2.load_settings(file)) return 0;
  if (!shader1.texture.load(file) || !shader2.texture.load(file)) return 0;
  if (has_background) {
    // Version 100 stores the background as a plain bitmap, later versions as wavelet data.
    const int loaded = version == 100 ? background.load(file) : background.load_wavelet(file, wavelet);
    if (!loaded) return 0;
  }
  return 1;
}

// The folder and the file name are joined with a colon. When both lines share one file it is
// registered once. If the second font fails, the first stays registered although the result is 0.
int SignRenderer::sign_install_fonts(const char* folder) {
  const std::string base = folder ? folder : "";
  if (!font1.file[0] || !AddFontResource((base + ":" + font1.file).c_str())) return 0;
  if (std::strcmp(font1.file, font2.file) != 0) return font2.file[0] && AddFontResource((base + ":" + font2.file).c_str()) ? 1 : 0;
  return 1;
}

// Runs bevel, blur and shading in that order, each working on the height map the one before left.
// The font must have drawn into shader.text already, since its row range is copied here.
void SignRenderer::Shade(TrueTypeRender& font, PlasticShader& shader) {
  shader.inked_height = font.end_row - font.first_row;
  shader.first_inked_row = font.first_row;
  shader.colour.realloc(shader.text.width, shader.text.height, 4);
  if (!shader.text.pixels || !shader.texture.pixels) return;
  shader.height_map.realloc(shader.text.width, shader.text.height, 1);
  const int32_t steps = ClampSignSteps(shader.bevel_width, shader.text);
  // A negative width becomes 0 before the cast; -1 would otherwise turn into 4294967295 rings.
  shader.bevel(shader.text, static_cast<uint32_t>(std::max(steps, 0)), shader.height_map);
  const float radius = ClampSignRadius(shader.blur_radius, shader.text);
  if (radius > 0) shader.blur_with_mask(shader.height_map, shader.text, radius);
  shader.plastic_shade(shader.height_map);
}

int SignRenderer::sign_render(InternalHandle* dc, const sign_renderer_options& request) {
  if (!request.line1 || !request.line2 || !request.destination1 || !request.destination2) return 0;
  if (request.width <= 0 || request.height <= 0 || request.width > 1024 || request.height > 1024) return 0;
  // The composite is as wide as the two textures side by side. The limit of 1024 keeps it within
  // 2048 x 2048 pixels, 16 MiB at four bytes each.
  const uint32_t W = 2u * static_cast<uint32_t>(request.width), H = 2u * static_cast<uint32_t>(request.height);
  composite.realloc(W, H, 4);
  shader1.text.realloc(W, H, 1);
  shader2.text.realloc(W, H, 1);
  Bitmap shadowPicture1, shadowPicture2;
  shadowPicture1.realloc(W, H, 1);
  shadowPicture2.realloc(W, H, 1);
  if (!composite.pixels || !shader1.text.pixels || !shader2.text.pixels || !shadowPicture1.pixels ||
      !shadowPicture2.pixels)
    return 0;

  // A line that cannot be drawn lowers the result but does not stop the sign; the rest is still
  // composed and written out.
  int result = 1;
  if (!font1.render_font_unicode(dc, request.line1, shader1.text)) result = 0;
  if (!font2.render_font_unicode(dc, request.line2, shader2.text)) result = 0;
  if (shadow1_mode != 0) shadow1.shadow_glow(shader1.text, shadowPicture1);
  else shadowPicture1.colour_fill(0, 0, 0, 0);
  if (shadow2_mode != 0) shadow2.shadow_glow(shader2.text, shadowPicture2);
  else shadowPicture2.colour_fill(0, 0, 0, 0);
  Shade(font1, shader1);
  Shade(font2, shader2);

  composite.colour_fill(0, 0, 0, 0);
  if (has_background) BlendInside(background, composite);
  // Mode 2 lays a shadow under both lines, mode 1 directly beneath its own line. Two mode 2
  // shadows are merged into one mask and coloured once, with the colour and opacity of shadow1.
  if (shadow1_mode == 2 && shadow2_mode == 2) {
    Bitmap merged;
    if (merged.realloc(W, H, 1)) {
      shadowPicture1.copy_to(&merged);
      shadowPicture2.shadowblend(&merged);
      merged.colourblt(&composite, shadow1.opacity, shadow1.c0, shadow1.c1, shadow1.c2);
    }
  } else if (shadow1_mode == 2) {
    shadowPicture1.colourblt(&composite, shadow1.opacity, shadow1.c0, shadow1.c1, shadow1.c2);
  } else if (shadow2_mode == 2) {
    shadowPicture2.colourblt(&composite, shadow2.opacity, shadow2.c0, shadow2.c1, shadow2.c2);
  }
  // The sizes are tested because shadow_glow may clear its output and the colour picture may lack
  // pixels; a picture that is not W x H is left out.
  auto line = [&](int32_t mode, const Bitmap& shadowPicture, const ShadowGlow& shadow, const PlasticShader& shader) {
    if (mode == 1 && shadowPicture.pixels && shadowPicture.width == W && shadowPicture.height == H)
      shadowPicture.colourblt(&composite, shadow.opacity, shadow.c0, shadow.c1, shadow.c2);
    if (shader.colour.pixels && shader.colour.width == W && shader.colour.height == H) shader.colour.alphablt(&composite, 0, 0);
  };
  if (text_order == 0) {
    line(shadow1_mode, shadowPicture1, shadow1, shader1);
    line(shadow2_mode, shadowPicture2, shadow2, shader2);
  } else {
    line(shadow2_mode, shadowPicture2, shadow2, shader2);
    line(shadow1_mode, shadowPicture1, shadow1, shader1);
  }
  Output(request);
  return result;
}

// The left half of a composite row goes to destination1 and the right half to destination2, with
// the rows turned upside down: at height 128, row 0 lands in row 127. Each destination must hold
// width x height pixels of four bytes for format 1 or two for format 2; other formats write
// nothing.
void SignRenderer::Output(const sign_renderer_options& request) {
  const uint32_t width = static_cast<uint32_t>(request.width), height = static_cast<uint32_t>(request.height);
  const uint32_t W = composite.width;
  if (request.format == 1) {
    composite.swizzle_for_vorlex();
    for (uint32_t r = 0; r < height; ++r) {
      const uint8_t* row = composite.pixels + static_cast<size_t>(r) * W * 4;
      const size_t at = static_cast<size_t>(height - 1 - r) * width * 4;
      std::memcpy(static_cast<uint8_t*>(request.destination1) + at, row, static_cast<size_t>(width) * 4);
      std::memcpy(static_cast<uint8_t*>(request.destination2) + at, row + static_cast<size_t>(width) * 4,
                  static_cast<size_t>(width) * 4);
    }
  } else if (request.format == 2) {
    for (uint32_t r = 0; r < height; ++r) {
      const uint8_t* row = composite.pixels + static_cast<size_t>(r) * W * 4;
      auto* d1 = static_cast<uint16_t*>(request.destination1) + static_cast<size_t>(height - 1 - r) * width;
      auto* d2 = static_cast<uint16_t*>(request.destination2) + static_cast<size_t>(height - 1 - r) * width;
      for (uint32_t x = 0; x < W; ++x) {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        // Keeps the top four bits of each channel and moves alpha from first to last: the bytes FF
        // 80 40 20 become 0x842F.
        const uint16_t v = static_cast<uint16_t>((p[1] >> 4) << 12 | (p[2] >> 4) << 8 | (p[3] >> 4) << 4 | (p[0] >> 4));
        if (x < width) d1[x] = v;
        else d2[x - width] = v;
      }
    }
  }
}
