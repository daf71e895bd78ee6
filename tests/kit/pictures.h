// Pictures made by tests: TGA files, JPEG files from libjpeg's encoder, WCT
// wavelet files from a forward Daubechies-4 encoder, and run-length palette rows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvl::kit {

struct Rgba {
  uint8_t r, g, b, a;
};

// An uncompressed true-colour TGA of 16, 24 or 32 bits, pixels given top row
// first; an optional bump plane (width x height bytes) follows the pixels.
std::vector<uint8_t> Tga(int width, int height, int bits, bool topDown, const std::vector<Rgba>& pixels,
                         const std::vector<uint8_t>& bump = {});

// Any TGA picture: colour-mapped (1, 9), true colour (2, 10) or grey (3, 11).
struct TgaOptions {
  int type = 2;
  int bits = 24;  // 8 for mapped and grey pictures; 15, 16, 24 or 32 for true colour
  bool topDown = false;
  bool rightToLeft = false;
  bool footer = false;   // the version 2 footer with its signature
  int idLength = 0;      // bytes of image ID after the header
  std::vector<Rgba> map;  // 24-bit colour map entries; a true-colour or grey picture may carry one too
};

// Pixels top row first, left to right; mapped and grey pictures take index or level from .r.
// Run-length pictures are packed row by row, repeats as run packets.
std::vector<uint8_t> TgaPicture(int width, int height, const TgaOptions& options, const std::vector<Rgba>& pixels);

// A cursor strip: `frames` squares of 32 x 32 side by side (plus `extra` columns) and `height` rows,
// magenta (transparent) around a filled square whose colour tells the frame: frame k is
// CursorFrameColour(k). `bits` is 24 or 32.
std::vector<uint8_t> CursorStrip(int frames, int extra = 0, int height = 32, int bits = 24);
Rgba CursorFrameColour(int frame);

// A baseline JPEG from libjpeg's encoder: three-component RGB, or one-component grey from .r.
std::vector<uint8_t> Jpeg(int width, int height, bool grey, const std::vector<Rgba>& pixels, int quality = 90);

// Windows bitmap of 4, 8 or 24 bits, bottom row first; 8 bits may be run-length encoded. The
// colour table holds the palette's entries; indices come from .r.
std::vector<uint8_t> Bmp(int width, int height, int bits, bool runLength, const std::vector<Rgba>& palette,
                         const std::vector<Rgba>& pixels);
// PCX of 1 plane (indices from .r, the 256-colour palette appended when given) or 3 planes (RGB).
// Byte runs are packed over the whole picture when runsAcrossRows is set, else row by row.
std::vector<uint8_t> Pcx(int width, int height, int planes, const std::vector<Rgba>& palette,
                         const std::vector<Rgba>& pixels, bool runsAcrossRows = false);
// IFF of 8 planes: ILBM (bit planes) or PBM (chunky), plain or byte-run, a CMAP when a palette is given.
std::vector<uint8_t> Iff(int width, int height, bool ilbm, bool byteRun, const std::vector<Rgba>& palette,
                         const std::vector<uint8_t>& indices);

struct GifOptions {
  bool gif89 = false;       // 89a with one graphics control extension before the image
  bool interlaced = false;
  int clearAfter = 0;       // a clear code after this many codes (0: only at the start)
  bool clearWhenFull = true;  // else the full table goes on at 12 bits
};
// GIF with a 256-entry global table (empty palette: none) and a small LZW encoder.
std::vector<uint8_t> Gif(int width, int height, const GifOptions& options, const std::vector<Rgba>& palette,
                         const std::vector<uint8_t>& indices);
// PlayStation TIM: mode 0 (4-bit) and 1 (8-bit) with a colour table and indices from .r, mode 2
// (16-bit, 5-5-5) and 3 (24-bit). Widths: a multiple of 4 for mode 0, of 2 for modes 1 and 3.
std::vector<uint8_t> Tim(int mode, int width, int height, const std::vector<Rgba>& clut,
                         const std::vector<Rgba>& pixels);

struct WctOptions {
  // 18: studio zlib blocks, rows as halves; 19: LZSS blocks, rows as pairs.
  int version = 19;
  bool alpha = false;
  uint8_t blend = 0;
  uint8_t flags = 3;
  uint16_t qY = 0, qR = 0, qB = 0, qA = 0;
  uint32_t average = 0;
};

// A WCT file of the picture (top row first); sides 1 to 256 (a WCT texture file has even sides,
// sprite frames take any).
std::vector<uint8_t> Wct(int width, int height, const std::vector<Rgba>& pixels, const WctOptions& options);

// The coefficient stream of one quantised value.
void PutCoefficient(std::vector<uint8_t>& stream, int32_t value);
// An LZSS stream of literals with its end mark.
std::vector<uint8_t> LzssLiterals(const std::vector<uint8_t>& bytes);

// Run-length rows of palette indices (width x height, row 0 first), runs of repeats where they pay.
std::vector<uint8_t> RunLengthRows(int width, int height, const std::vector<uint8_t>& indices);

// The weather's three pictures, keyed by game path: "Data:Generic:Weather:snow.tga",
// "...raindrop.tga" and "...lightning.tga", 8 x 8 32-bit TGA pictures (white, alpha falling off).
std::vector<std::pair<std::string, std::vector<uint8_t>>> WeatherPictures();

// The dynamic meshes' textures, keyed by game path "Data:Generic:Dynamic:Textures:" + name: one
// 1 x 1 32-bit TGA for each distinct name of the 20 slots ("blue.tga", "red.tga" ... "gte_lgo1.tga"),
// each of its own colour (DynamicTextureColour).
std::vector<std::pair<std::string, std::vector<uint8_t>>> DynamicTextures();
Rgba DynamicTextureColour(const std::string& name);

// The postcard's five pictures, keyed by game path "data:postcard:" + name, each a small 32-bit TGA
// with alpha that fits its place on the card: the game logo, the studio logo, the stamp, the
// franking mark and the legal notice, in that order. Pixel (x, y) of picture k is PostcardPixel(k, x, y).
std::vector<std::pair<std::string, std::vector<uint8_t>>> PostcardPictures();
Rgba PostcardPixel(int picture, int x, int y);
// Width and height of picture k of PostcardPictures.
std::pair<int, int> PostcardPictureSize(int picture);

}  // namespace kvl::kit
