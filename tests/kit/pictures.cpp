/*
 * Encodes rectangles of colours as picture files in memory: plain and run-length TGA, JPEG, and a
 * wavelet format with a compressed body. Pixels are expected row by row from the top, at least
 * width times height of them, and the encoders do not check this. Wct splits a picture into
 * brightness, colour and alpha planes, which EncodePlane transforms and rounds to coefficients and
 * Pack then compresses. The functions at the end build fixed sets of named pictures through Tga,
 * with colours computed so that a test can work out what to expect.
 */
#include "tests/kit/pictures.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "studio/QdZLib.h"
#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace {

// The four low-pass weights sum to the square root of 2, and their squares to 1. The high-pass
// weights are the same numbers reversed with alternating signs and sum to 0, so a flat area yields
// highs of zero, apart from rounding.
const double kH0 = (1 + std::sqrt(3.0)) / (4 * std::sqrt(2.0));
const double kH1 = (3 + std::sqrt(3.0)) / (4 * std::sqrt(2.0));
const double kH2 = (3 - std::sqrt(3.0)) / (4 * std::sqrt(2.0));
const double kH3 = (1 - std::sqrt(3.0)) / (4 * std::sqrt(2.0));

// One periodic Daubechies-4 analysis step: lows into out[0..h-1], highs into out[h..n-1].
void Analyse(const double* x, double* out, int n) {
  const int h = n / 2;
  for (int j = 0; j < h; ++j) {
    // The remainder wraps the last step round to the start: with n = 8, j = 3 reads samples 6, 7,
    // 0 and 1. The length must be even.
    const double a = x[(2 * j) % n], b = x[(2 * j + 1) % n], c = x[(2 * j + 2) % n], d = x[(2 * j + 3) % n];
    out[j] = kH0 * a + kH1 * b + kH2 * c + kH3 * d;
    out[h + j] = kH3 * a - kH2 * b + kH1 * c - kH0 * d;
  }
}

// Columns then rows, as the decoder undoes rows then columns; written quantised in the version's row layout.
void EncodePlane(const std::vector<double>& plane, int n, double q, bool pairs, std::vector<uint8_t>& stream) {
  // The column results need a plane of their own, because the row pass reads them while the input
  // stays untouched.
  std::vector<double> columns(n * n), line(n), out(n);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) line[r] = plane[r * n + c];
    Analyse(line.data(), out.data(), n);
    for (int r = 0; r < n; ++r) columns[r * n + c] = out[r];
  }
  const int h = n / 2;
  for (int r = 0; r < n; ++r) {
    Analyse(&columns[r * n], out.data(), n);
    // Dividing by the step and rounding to the nearest whole number is where detail is lost: 10
    // with a step of 4 is stored as 3.
    const auto quantised = [&](int i) { return static_cast<int32_t>(std::lround(out[i] / q)); };
    // Paired rows alternate a low with its high, so for n = 8 the order is 0, 4, 1, 5, 2, 6, 3, 7.
    // Otherwise all the lows come first, then all the highs.
    if (pairs) {
      for (int k = 0; k < h; ++k) {
        PutCoefficient(stream, quantised(k));
        PutCoefficient(stream, quantised(h + k));
      }
    } else {
      for (int i = 0; i < n; ++i) PutCoefficient(stream, quantised(i));
    }
  }
}

// Version 19 takes the literal bit stream; every other version goes through QdZLib.
std::vector<uint8_t> Pack(int version, const std::vector<uint8_t>& stream) {
  if (version == 19) return LzssLiterals(stream);
  // Works on a copy so that a short stream can be filled with zeros to 29 bytes before it is
  // compressed.
  std::vector<uint8_t> padded = stream;
  while (padded.size() <= 28) padded.push_back(0);
  // The buffer is larger than the input to leave room for data that grows when compressed, and is
  // cut to the returned size afterwards.
  std::vector<uint8_t> block(padded.size() * 2 + 1024);
  std::vector<uint8_t> workspace(QdZLib_CompressWorkspaceSize());
  const uint32_t size =
      QdZLib_MemCompress(padded.data(), block.data(), static_cast<uint32_t>(padded.size()), workspace.data());
  block.resize(size);
  return block;
}

}  // namespace

// Writes an uncompressed true-colour TGA with an 18-byte header. The bump bytes follow the last
// pixel as they are, with no header field announcing them.
std::vector<uint8_t> Tga(int width, int height, int bits, bool topDown, const std::vector<Rgba>& pixels,
                         const std::vector<uint8_t>& bump) {
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<uint8_t>(bits));
  out.push_back(topDown ? 0x20 : 0);
  for (int row = 0; row < height; ++row) {
    // The input is top row first either way. In a bottom-up file of height 4, the first row
    // written is input row 3.
    const int source = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const Rgba& p = pixels[source * width + x];
      if (bits == 16) {
        // Each channel keeps its top five bits, and alpha becomes one bit, set from 128 up: opaque
        // pure red gives 0xFC00.
        Put16(out, (p.a >= 128 ? 0x8000u : 0u) | (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
      } else {
        // TGA stores blue first. At 24 bits the alpha is dropped.
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        if (bits == 32) out.push_back(p.a);
      }
    }
  }
  out.insert(out.end(), bump.begin(), bump.end());
  return out;
}

// Writes TGA variants chosen by the options: an identifier, a colour map, either direction on both
// axes, run-length packets and a footer. The type is written as given, so the caller must keep it
// in step with the bits and the map.
std::vector<uint8_t> TgaPicture(int width, int height, const TgaOptions& o, const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(o.idLength), static_cast<uint8_t>(o.map.empty() ? 0 : 1),
                              static_cast<uint8_t>(o.type)};
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(o.map.size()));
  out.push_back(o.map.empty() ? 0 : 24);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<uint8_t>(o.bits));
  // 0x20 marks the top row first, 0x10 the right column first, and the low bits give the alpha
  // depth, 8 only for 32-bit pixels.
  out.push_back(static_cast<uint8_t>((o.topDown ? 0x20 : 0) | (o.rightToLeft ? 0x10 : 0) | (o.bits == 32 ? 8 : 0)));
  for (int i = 0; i < o.idLength; ++i) out.push_back(static_cast<uint8_t>('a' + i % 26));
  for (const Rgba& e : o.map) {
    out.push_back(e.b);
    out.push_back(e.g);
    out.push_back(e.r);
  }
  // Rounds up to whole bytes, so 15 bits take two like 16.
  const int bytes = (o.bits + 7) / 8;
  const auto encode = [&](const Rgba& p) {
    std::vector<uint8_t> v;
    // A one-byte pixel is the red channel alone, so a grey level or a map index has to be passed
    // in red.
    if (bytes == 1) {
      v.push_back(p.r);
    } else if (bytes == 2) {
      const uint32_t w = (p.a >= 128 ? 0x8000u : 0u) | (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3);
      v = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    } else {
      v = {p.b, p.g, p.r};
      if (bytes == 4) v.push_back(p.a);
    }
    return v;
  };
  for (int row = 0; row < height; ++row) {
    const int source = o.topDown ? row : height - 1 - row;
    std::vector<std::vector<uint8_t>> line;
    for (int x = 0; x < width; ++x) {
      const int column = o.rightToLeft ? width - 1 - x : x;
      line.push_back(encode(pixels[source * width + column]));
    }
    // Types from 9 up are the run-length ones; lower types write the row unpacked.
    if (o.type < 9) {
      for (const auto& v : line) out.insert(out.end(), v.begin(), v.end());
      continue;
    }
    int x = 0;
    while (x < width) {
      int same = 1;
      while (x + same < width && same < 128 && line[x + same] == line[x]) ++same;
      // A run packet has its top bit set and holds the length less one, so five equal pixels
      // become 0x84 and one pixel. Seven bits limit it to 128, and packing a row at a time keeps
      // packets from crossing rows.
      if (same >= 2) {
        out.push_back(static_cast<uint8_t>(0x80 | (same - 1)));
        out.insert(out.end(), line[x].begin(), line[x].end());
        x += same;
        continue;
      }
      int literal = 0;
      // A literal packet stops just before two equal pixels so that they can start a run: A B C C
      // becomes 0x01 A B, then 0x81 C.
      while (x + literal < width && literal < 128 && !(x + literal + 1 < width && line[x + literal] == line[x + literal + 1]))
        ++literal;
      if (literal == 0) literal = 1;
      out.push_back(static_cast<uint8_t>(literal - 1));
      for (int i = 0; i < literal; ++i) out.insert(out.end(), line[x + i].begin(), line[x + i].end());
      x += literal;
    }
  }
  if (o.footer) {
    // Two zero offsets say that there is no extension or developer area. The array's size counts
    // its closing zero byte, which the format requires, making the footer 26 bytes.
    Put32(out, 0);
    Put32(out, 0);
    const char signature[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + sizeof signature);
  }
  return out;
}

// Compresses to memory with libjpeg. A grey picture takes its level from red alone, and alpha is
// ignored in both modes.
std::vector<uint8_t> Jpeg(int width, int height, bool grey, const std::vector<Rgba>& pixels, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The error handler has to be in place before the compressor is created, as creation may already
  // report through it. The standard one ends the program on a fatal error.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgba& p = pixels[y * width + x];
      if (grey) {
        row[x] = p.r;
      } else {
        row[3 * x] = p.r;
        row[3 * x + 1] = p.g;
        row[3 * x + 2] = p.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer and size are final only once compression has finished. libjpeg leaves the buffer to
  // the caller, so it is copied and then freed.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Small values take one byte. 0x80 is kept as the mark of a long value, which is why -128 is
// written long although it would fit a byte; 300 takes three bytes, the mark and 16 bits. Values
// beyond 16 bits are clamped, not wrapped.
void PutCoefficient(std::vector<uint8_t>& stream, int32_t value) {
  if (value >= -127 && value <= 127) {
    stream.push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
    return;
  }
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  stream.push_back(0x80);
  Put16(stream, static_cast<uint16_t>(static_cast<int16_t>(value)));
}

// Writes a valid-length bit stream without looking for repeats: each byte costs nine bits, a 0
// flag and its value, so the result is longer than the input.
std::vector<uint8_t> LzssLiterals(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t value, int n) {
    // Bits fill from the low end and leave as 16-bit words. Fewer than 16 remain after each call
    // and at most 12 are added, so the 32-bit store cannot overflow.
    bits |= value << count;
    count += n;
    while (count >= 16) {
      Put16(out, bits & 0xFFFF);
      bits >>= 16;
      count -= 16;
    }
  };
  for (uint8_t b : bytes) {
    put(0, 1);
    put(b, 8);
  }
  // A 1 flag and 19 zero bits close the stream, and the last word is filled with zeros. One input
  // byte thus takes 9 + 20 = 29 bits, or two words.
  put(1, 1);
  put(0, 12);
  put(0, 7);
  if (count > 0) Put16(out, bits & 0xFFFF);
  return out;
}

std::vector<uint8_t> Wct(int width, int height, const std::vector<Rgba>& pixels, const WctOptions& options) {
  // The transform needs a square whose side halves evenly, so the side is the smallest power of
  // two from 8 up that holds the picture: 20 x 9 uses 32.
  int n = 8;
  while (n < width || n < height) n *= 2;
  const int h = n / 2;
  std::vector<double> y(n * n), cb(h * h), cr(h * h), a(n * n);
  // Pixels beyond the picture repeat its edge so the transform sees no step.
  const auto at = [&](int px, int py) -> const Rgba& {
    return pixels[std::min(py, height - 1) * width + std::min(px, width - 1)];
  };
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px) {
      const Rgba& p = at(px, py);
      y[py * n + px] = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
      a[py * n + px] = p.a;
    }
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < h; ++px) {
      double sb = 0, sr = 0;
      // The four steps visit a 2 x 2 block, d % 2 across and d / 2 down, so each colour plane has
      // half the side. The divisors scale a full difference to 127.5: pure blue has brightness
      // 29.07, and (255 - 29.07) / 1.772 = 127.5.
      for (int d = 0; d < 4; ++d) {
        const Rgba& p = at(2 * px + d % 2, 2 * py + d / 2);
        const double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
        sb += (p.b - luma) / 1.772;
        sr += (p.r - luma) / 1.402;
      }
      cb[py * h + px] = sb / 4;
      cr[py * h + px] = sr / 4;
    }
  const bool pairs = options.version == 19;
  std::vector<uint8_t> colour, alpha;
  // The three planes share one stream in this order, with nothing between them to mark where one
  // ends. Adding 1 to each step keeps a setting of 0 from dividing by zero.
  EncodePlane(y, n, options.qY * 0.5 + 1, pairs, colour);
  EncodePlane(cb, h, options.qB * 0.25 + 1, pairs, colour);
  EncodePlane(cr, h, options.qR * 0.25 + 1, pairs, colour);
  if (options.alpha) EncodePlane(a, n, options.qA + 1.0, pairs, alpha);
  const std::vector<uint8_t> colourBlock = Pack(options.version, colour);
  const std::vector<uint8_t> alphaBlock = options.alpha ? Pack(options.version, alpha) : std::vector<uint8_t>{};
  std::vector<uint8_t> out = {static_cast<uint8_t>(options.version), options.blend,
                              static_cast<uint8_t>(options.alpha ? 32 : 24), options.flags};
  Put16(out, width);
  Put16(out, height);
  // The red setting comes before the blue one here, although the blue plane comes first in the
  // stream.
  Put16(out, options.qY);
  Put16(out, options.qR);
  Put16(out, options.qB);
  Put16(out, options.qA);
  Put32(out, static_cast<uint32_t>(colourBlock.size()));
  // Without alpha this size is 0 and no second block follows.
  Put32(out, static_cast<uint32_t>(alphaBlock.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(options.average >> shift));
  out.insert(out.end(), colourBlock.begin(), colourBlock.end());
  out.insert(out.end(), alphaBlock.begin(), alphaBlock.end());
  return out;
}

// Packs each row separately as signed counts: a negative one repeats the next byte, a positive one
// precedes that many plain bytes. The row 7 7 7 1 2 becomes 05 FD 07 02 01 02, where 05 is the
// length of the packed row.
std::vector<uint8_t> RunLengthRows(int width, int height, const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> out;
  for (int row = 0; row < height; ++row) {
    std::vector<uint8_t> runs;
    const uint8_t* p = &indices[row * width];
    int x = 0;
    while (x < width) {
      int same = 1;
      while (x + same < width && same < 128 && p[x + same] == p[x]) ++same;
      // Only three or more equal bytes make a run; a pair stays among the plain bytes. The limits
      // of 128 and 127 are what a signed byte can hold on either side of zero.
      if (same >= 3) {
        runs.push_back(static_cast<uint8_t>(static_cast<int8_t>(-same)));
        runs.push_back(p[x]);
        x += same;
        continue;
      }
      int literal = 0;
      while (x + literal < width && literal < 127 &&
             !(x + literal + 2 < width && p[x + literal] == p[x + literal + 1] && p[x + literal] == p[x + literal + 2]))
        ++literal;
      runs.push_back(static_cast<uint8_t>(literal));
      runs.insert(runs.end(), p + x, p + x + literal);
      x += literal;
    }
    out.push_back(static_cast<uint8_t>(runs.size() > 127 ? 127 : runs.size()));
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> WeatherPictures() {
  std::vector<Rgba> pixels(64);
  // White throughout, with alpha falling from 255 along the top row and left column to 255 - 4 *
  // 49 = 59 in the bottom right corner.
  for (int i = 0; i < 64; ++i) pixels[i] = {255, 255, 255, static_cast<uint8_t>(255 - 4 * (i % 8) * (i / 8))};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const char* name : {"snow", "raindrop", "lightning"})
    files.emplace_back(std::string("Data:Generic:Weather:") + name + ".tga", Tga(8, 8, 32, true, pixels));
  return files;
}

// Hashes the name with 32-bit FNV-1a and uses the low three bytes as the colour, so a test can
// find a texture's colour from its name alone. The case of the letters counts.
Rgba DynamicTextureColour(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16), 255};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DynamicTextures() {
  static const char* const kNames[] = {"blue.tga",     "red.tga",     "orange.tga",  "m_enter.tga",  "m_exit.tga",
                                       "m_direct.tga", "m_front.tga", "m_inout.tga", "m_link.tga",   "m_break.tga",
                                       "m_cross.tga",  "m_end.tga",   "m_nocash.tga", "m_erase.tga", "gby_sur1.tga",
                                       "gby_sur2.tga", "gby_sur3.tga", "gte_lgo1.tga"};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const char* name : kNames)
    files.emplace_back(std::string("Data:Generic:Dynamic:Textures:") + name, Tga(1, 1, 32, true, {DynamicTextureColour(name)}));
  return files;
}

namespace {
struct PostcardPicture {
  const char* name;
  int width, height;
};
// A picture's place in this table is the number the postcard functions take. They do not check it,
// so it must be 0 to 4, and PostcardPictures' loop has to match the table's length.
constexpr PostcardPicture kPostcardPictures[] = {{"kvllogo.tga", 24, 12}, {"wendmoor.tga", 16, 10},
                                                  {"stamp.tga", 20, 24},  {"frank.tga", 30, 16},
                                                  {"legal.tga", 40, 8}};
}  // namespace

std::pair<int, int> PostcardPictureSize(int picture) {
  return {kPostcardPictures[picture].width, kPostcardPictures[picture].height};
}

Rgba PostcardPixel(int picture, int x, int y) {
  // A colour of the picture's own, shaded across, and an alpha that is opaque at the top row,
  // clear at the bottom row and half-way between them elsewhere, so the blend's three cases show.
  const int height = kPostcardPictures[picture].height;
  const uint8_t alpha = y == 0 ? 255 : y == height - 1 ? 0 : 128;
  // Pixel (2, 3) of picture 1 is red 46, green 170, blue 25. The conversion keeps the low byte, so
  // red in picture 4 starts again from 0 at x = 32.
  return {static_cast<uint8_t>(40 * picture + 3 * x), static_cast<uint8_t>(200 - 30 * picture),
          static_cast<uint8_t>(10 + 5 * y), alpha};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> PostcardPictures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int k = 0; k < 5; ++k) {
    const auto [width, height] = PostcardPictureSize(k);
    std::vector<Rgba> pixels;
    // Rows on the outside and columns inside give the top-first order that Tga expects.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(PostcardPixel(k, x, y));
    files.emplace_back(std::string("data:postcard:") + kPostcardPictures[k].name, Tga(width, height, 32, true, pixels));
  }
  return files;
}

}  // namespace kvl::kit
