/*
 * Rebuilds pictures from quantised single-level wavelet planes, and loads the texture and sprite
 * blocks that hold them. CWaveLoad reads a header and its packed blocks, turns the header words
 * into quantiser steps and hands both to the shared CWavelet decoder. There a block is unpacked
 * into the workspace, its coefficients are read in the order luminance, blue, red, and a row pass
 * followed by a column pass restores a plane before the colours are mixed into pixels. The
 * workspace and planes are global, so two decodes must not overlap. InitWaveLoad has to run before
 * a CWaveLoad can decode, and CloseWaveLoad gives the decoder back.
 */
#include "engine/draw/wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/draw/texture_load.h"
#include "host/msl.h"
#include "studio/QdZLib.h"

CWavelet* gWaveletInstance = nullptr;
CWavelet* gWaveLoadWavelet = nullptr;
uint8_t* gWaveletWorkspace = nullptr;

namespace {

// The workspace has storage of its own, away from render memory's vertex pool.
alignas(16) uint8_t gWorkspaceStorage[kWaveletWorkspaceBytes];
// Plane 3 holds luminance, 2 the blue difference, 1 the red difference and 0 alpha; plane 4 is
// scratch between the row and column passes. Rows are packed at the grid side of the decode, not
// at 256, so an index is y * n + x.
float gWaveletPlanes[5][65536];

float TapFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
const float gWaveletH0 = TapFromBits(0x3EF746EA);
const float gWaveletH1 = TapFromBits(0x3F5625EF);
const float gWaveletH2 = TapFromBits(0x3E6585F8);
const float gWaveletH3 = TapFromBits(0xBE0483EE);

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so those values
// become 0 before the cast.
int32_t Truncate(float v) {
  if (std::isnan(v) || v >= 2147483648.0f || v < -2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

// One line from low s[0..h-1] and high d[0..h-1] into x[0..2h-1], wrapping at the ends.
void Synthesise(const float* s, const float* d, float* x, int32_t h) {
  // The taps are about 0.483, 0.837, 0.224 and -0.129. Even outputs weigh the lows by h0 and h2,
  // odd ones by h1 and h3, and both pairs add up to about 0.707. A flat low band of 200 with zero
  // highs therefore gives 141.4 after the row pass and 100 after the column pass.
  const float h0 = gWaveletH0, h1 = gWaveletH1, h2 = gWaveletH2, h3 = gWaveletH3;
  // An output pair depends on two neighbouring input pairs. With h = 4 the loop fills x[2] to
  // x[7], and x[0] and x[1] are left for the wrapped step below, which joins input 3 to input 0.
  for (int32_t k = 0; k + 1 < h; ++k) {
    x[2 * k + 2] = std::fmaf(d[k + 1], h3, std::fmaf(d[k], h1, std::fmaf(s[k], h2, h0 * s[k + 1])));
    x[2 * k + 3] = -std::fmaf(d[k + 1], h2, std::fmaf(d[k], h0, -std::fmaf(s[k], h3, h1 * s[k + 1])));
  }
  x[0] = std::fmaf(d[h - 1], h1, std::fmaf(d[0], h3, std::fmaf(s[h - 1], h2, h0 * s[0])));
  x[1] = -std::fmaf(d[0], h2, std::fmaf(d[h - 1], h0, -std::fmaf(s[h - 1], h3, h1 * s[0])));
}

// Row pass of version 18 and the fast entry: each row n scaled coefficients, lows then highs.
void RowsHalves(const uint8_t*& at, const uint8_t* end, int32_t n, float q) {
  const int32_t h = n / 2;
  // Holds one row of the largest grid, so n must not exceed 256; the decoder entries refuse larger
  // pictures before they get here.
  float line[256];
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t i = 0; i < n; ++i) line[i] = static_cast<float>(ReadCoefficient(at, end)) * q;
    Synthesise(line, line + h, &gWaveletPlanes[4][r * n], h);
  }
}

// Row pass of version 19: pairs (s, d) unscaled, the taps scaled instead.
void RowsPairs(const uint8_t*& at, const uint8_t* end, int32_t n, float q) {
  const int32_t h = n / 2;
  // Scaling the taps once replaces a multiplication per coefficient. The result equals that of
  // RowsHalves mathematically, but the rounding differs, so merging the two passes could change
  // the last bits of the output.
  const float H0 = gWaveletH0 * q, H1 = gWaveletH1 * q, H2 = gWaveletH2 * q, H3 = q * gWaveletH3;
  float s[128], d[128];
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t k = 0; k < h; ++k) {
      s[k] = static_cast<float>(ReadCoefficient(at, end));
      d[k] = static_cast<float>(ReadCoefficient(at, end));
    }
    float* x = &gWaveletPlanes[4][r * n];
    for (int32_t k = 1; k < h; ++k) {
      x[2 * k] = std::fmaf(H3, d[k], std::fmaf(H1, d[k - 1], std::fmaf(H2, s[k - 1], H0 * s[k])));
      x[2 * k + 1] = -std::fmaf(H2, d[k], std::fmaf(H0, d[k - 1], -std::fmaf(H3, s[k - 1], H1 * s[k])));
    }
    x[0] = std::fmaf(H1, d[h - 1], std::fmaf(H3, d[0], std::fmaf(H2, s[h - 1], H0 * s[0])));
    x[1] = -std::fmaf(H2, d[0], std::fmaf(H0, d[h - 1], -std::fmaf(H3, s[h - 1], s[0] * H1)));
  }
}

// Undoes the vertical transform of the scratch plane: in column c, rows 0 to h-1 are the lows and
// rows h to n-1 the highs. It must follow a row pass of the same n, because that sets the row
// stride.
void Columns(int32_t n, float* target) {
  const int32_t h = n / 2;
  float s[128], d[128], x[256];
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t k = 0; k < h; ++k) {
      s[k] = gWaveletPlanes[4][k * n + c];
      d[k] = gWaveletPlanes[4][(k + h) * n + c];
    }
    Synthesise(s, d, x, h);
    for (int32_t r = 0; r < n; ++r) target[r * n + c] = x[r];
  }
}

// Reads n * n coefficients and leaves the restored plane in gWaveletPlanes[plane]. The cursor is
// passed by reference, so the next call continues where this plane ended; changing the order of
// calls would assign coefficients to the wrong plane. A stream that runs out is filled up with
// zeros by ReadCoefficient.
void DecodePlane(const uint8_t*& at, const uint8_t* end, int32_t n, float q, int plane, bool pairs) {
  if (pairs)
    RowsPairs(at, end, n, q);
  else
    RowsHalves(at, end, n, q);
  Columns(n, gWaveletPlanes[plane]);
}

// Unpacks one block into the workspace; the bytes unpacked, 0 when the block is bad.
uint32_t Unpack(int32_t version, const uint8_t* block, uint32_t size) {
  if (!block) return 0;
  if (version == 18) {
    if (size < 28) return 0;
    auto* data = const_cast<uint8_t*>(block);
    const uint32_t unpacked = QdZLib_MemDecompressedSize(data);
    // The size comes from the block itself, so it is checked against the workspace before anything
    // is written there.
    if (unpacked == 0 || unpacked > kWaveletWorkspaceBytes) return 0;
    return QdZLib_PortMemDecompressChecked(data, size, gWaveletWorkspace, unpacked);
  }
  // Any version other than 18 takes this path, with the workspace size passed as the output limit.
  return static_cast<uint32_t>(LzssDecompress(block, size, gWaveletWorkspace, kWaveletWorkspaceBytes));
}

// The decoder behind CWavelet. It keeps no picture state of its own beyond the reference count,
// since the working data sits in the file's globals.
class CWaveletImp final : public CWavelet {
 public:
  int Decompress(int32_t width, int32_t height, bool colour, const uint8_t* block, uint32_t blockSize,
                 uint8_t* destination, float q1, float q2, float q3) override;
  int Decompress(int32_t version, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* colour,
                 uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize, uint16_t* destination, float qY,
                 float qB, float qR, float qA) override;
  int Decompress(int32_t version, int32_t width, int32_t height, int32_t destWidth, int32_t destHeight, float qY,
                 float qB, float qR, float qA, int32_t pitch, int32_t bytesPerPixel, const uint8_t* colour,
                 uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize, uint16_t* destination) override;
  int32_t AddRef() override { return ++mRefCount; }
  int32_t GetRefCount() override { return mRefCount; }
  int32_t Release() override;
  // Shared body of both 16-bit entries, which check the version and the rectangle first. Returns 1
  // when the texels are written, 0 when the arguments or a block are refused.
  int Decode(int32_t version, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* colour,
             uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize, uint16_t* destination, float qY, float qB,
             float qR, float qA);

  // Starts at 1, a reference that stands for gWaveletInstance; Instance adds another for its
  // caller.
  int32_t mRefCount = 1;
};

int32_t CWaveletImp::Release() {
  const int32_t before = mRefCount--;
  if (before <= 1) {
    // Cleared before the delete so that the next Instance call builds a new decoder instead of
    // returning a dangling pointer.
    if (gWaveletInstance == this) gWaveletInstance = nullptr;
    delete this;
    return 0;
  }
  return mRefCount;
}

int CWaveletImp::Decode(int32_t version, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* colour,
                        uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize, uint16_t* destination, float qY,
                        float qB, float qR, float qA) {
  // Texels are written as 16-bit words, so a 4-byte format is refused. The 256 limit keeps the
  // grid within the planes and the line buffers.
  if (bytesPerPixel == 4 || !destination || width < 1 || height < 1 || width > 256 || height > 256) return 0;
  const int32_t n = WaveletGridSide(width, height);
  const bool pairs = version == 19;
  const uint32_t unpacked = Unpack(version, colour, colourSize);
  if (!unpacked) return 0;
  const uint8_t* at = gWaveletWorkspace;
  const uint8_t* end = gWaveletWorkspace + unpacked;
  DecodePlane(at, end, n, qY, 3, pairs);
  // Colour planes have half the grid side. A 100 x 60 picture has n = 128, so luminance takes 128
  // x 128 coefficients and both colour planes 64 x 64.
  DecodePlane(at, end, n / 2, qB, 2, pairs);
  DecodePlane(at, end, n / 2, qR, 1, pairs);
  const bool hasAlpha = alpha != nullptr;
  if (hasAlpha) {
    // This overwrites the workspace, so the three colour planes must already be decoded. A bad
    // alpha block fails the whole picture, and the destination is still untouched at this point.
    const uint32_t alphaUnpacked = Unpack(version, alpha, alphaSize);
    if (!alphaUnpacked) return 0;
    at = gWaveletWorkspace;
    DecodePlane(at, gWaveletWorkspace + alphaUnpacked, n, qA, 0, pairs);
  }
  const uint32_t mask = 15;
  // Without an alpha block, version 18 texels get alpha 0, since 15 >> 4 is 0, and version 19
  // texels get 15.
  const uint32_t plainAlpha = version == 18 ? (mask >> 4) & 15 : mask;
  const int32_t half = n / 2;
  // Walks 2 x 2 cells that share one colour sample. The inner bounds cut the cell at an odd right
  // or bottom edge, so a width of 5 writes one column of its last cell.
  for (int32_t y = 0; y < height; y += 2)
    for (int32_t x = 0; x < ((width + 1) & ~1); x += 2) {
      const float cb = gWaveletPlanes[2][(y / 2) * half + x / 2];
      const float cr = gWaveletPlanes[1][(y / 2) * half + x / 2];
      const float b = 1.772f * cb, r = 1.402f * cr, g = std::fmaf(cr, 0.714136f, 0.344136f * cb);
      for (int32_t dy = 0; dy < 2 && y + dy < height; ++dy)
        for (int32_t dx = 0; dx < 2 && x + dx < width; ++dx) {
          const int32_t at2 = (y + dy) * n + x + dx;
          const float luma = gWaveletPlanes[3][at2];
          const uint32_t a = hasAlpha ? WaveletField(gWaveletPlanes[0][at2]) : plainAlpha;
          // Red takes the top four bits, then green, blue and alpha. Luminance 128 with no colour
          // and alpha 15 gives fields 8, 8, 8, 15, which is 0x888F.
          const uint32_t pixel =
              WaveletField(luma + r) * 4096 + WaveletField(luma - g) * 256 + WaveletField(luma + b) * 16 + a;
          // Version 19 keeps the row order of the grid, while version 18 writes grid row 0 to the
          // last destination row. Destination rows are packed at width texels.
          const int32_t row = version == 19 ? y + dy : height - 1 - (y + dy);
          destination[row * width + x + dx] = static_cast<uint16_t>(pixel);
        }
    }
  return 1;
}

int CWaveletImp::Decompress(int32_t version, int32_t width, int32_t height, int32_t bytesPerPixel,
                            const uint8_t* colour, uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize,
                            uint16_t* destination, float qY, float qB, float qR, float qA) {
  if (version != 18 && version != 19) return 0;
  return Decode(version, width, height, bytesPerPixel, colour, colourSize, alpha, alphaSize, destination, qY, qB, qR,
                qA);
}

int CWaveletImp::Decompress(int32_t version, int32_t width, int32_t height, int32_t destWidth, int32_t destHeight,
                            float qY, float qB, float qR, float qA, int32_t pitch, int32_t bytesPerPixel,
                            const uint8_t* colour, uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize,
                            uint16_t* destination) {
  // Decode can neither scale nor skip bytes between rows, so the rectangle has to match the
  // picture exactly. The pitch is counted in texels.
  if (version <= 18 || destWidth != width || destHeight != height || pitch != width) return 0;
  // A later version is decoded by the rules of 19.
  return Decode(19, width, height, bytesPerPixel, colour, colourSize, alpha, alphaSize, destination, qY, qB, qR, qA);
}

int CWaveletImp::Decompress(int32_t width, int32_t height, bool colour, const uint8_t* block, uint32_t blockSize,
                            uint8_t* destination, float q1, float q2, float q3) {
  if (!destination || width < 1 || height < 1 || width > 256 || height > 256) return 0;
  const int32_t n = WaveletGridSide(width, height);
  const uint32_t unpacked = Unpack(18, block, blockSize);
  if (!unpacked) return 0;
  const uint8_t* at = gWaveletWorkspace;
  const uint8_t* end = gWaveletWorkspace + unpacked;
  if (!colour) {
    DecodePlane(at, end, n, q1, 3, false);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const float v = gWaveletPlanes[3][y * n + x];
        // The negated comparison also sends NaN to 0, and the range is settled before the value is
        // cast.
        destination[y * width + x] = !(v >= 0) ? 0 : v > 255 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
      }
    return 1;
  }
  for (int p : {3, 2, 1, 4}) std::memset(gWaveletPlanes[p], 0, sizeof gWaveletPlanes[p]);
  DecodePlane(at, end, n, q1, 3, false);
  DecodePlane(at, end, n / 2, q2, 2, false);
  DecodePlane(at, end, n / 2, q3, 1, false);
  const int32_t half = n / 2;
  for (int p : {2, 1}) {
    float* plane = gWaveletPlanes[p];
    // Enlarges the half-size plane in place. Walking backwards matters: the source index never
    // exceeds the one being written, so it has not been overwritten yet. With n = 8, cell 63 reads
    // cell 15, which is itself replaced later from cell 3. A forward walk would read values
    // already enlarged.
    for (int32_t y = n - 1; y >= 0; --y)
      for (int32_t x = n - 1; x >= 0; --x) plane[y * n + x] = plane[(y / 2) * half + x / 2];
  }
  // Wraps to 16 bits before clamping, as WaveletField does, so 300 is limited to top but 40000
  // turns negative and becomes 0.
  const auto clampByte = [](float v, int32_t top) {
    const int32_t s = static_cast<int16_t>(Truncate(v) & 0xFFFF);
    return static_cast<uint8_t>(s < 0 ? 0 : s > top ? top : s);
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const float luma = gWaveletPlanes[3][y * n + x], cb = gWaveletPlanes[2][y * n + x],
                  cr = gWaveletPlanes[1][y * n + x];
      uint8_t* out = destination + (y * width + x) * 3;
      out[0] = clampByte(std::fmaf(cb, 1.772f, luma), 255);
      out[1] = clampByte(-std::fmaf(cr, 0.714136f, std::fmaf(cb, 0.344136f, -luma)), 255);
      out[2] = clampByte(std::fmaf(cr, 1.402f, luma), 173);
    }
  return 1;
}

}  // namespace

// Never less than 8, which leaves the colour planes at least 4 wide. A 256 x 10 picture gets 256,
// and a 5 x 5 one gets 8.
int32_t WaveletGridSide(int32_t width, int32_t height) {
  int32_t n = 8;
  while (n < width || n < height) n *= 2;
  return n;
}

// Truncates, wraps to 16 bits, clamps and divides by 16: 40.9 gives 2, 255 and 300 give 15, and
// -20 gives 0. A value such as 40000 wraps to a negative number and gives 0.
uint32_t WaveletField(float value) {
  const int32_t s = static_cast<int16_t>(Truncate(value) & 0xFFFF);
  if (s < 0) return 0;
  if (s > 255) return 15;
  return static_cast<uint32_t>(s / 16);
}

// Small values take one signed byte, so 0xFE is -2. The byte 0x80 announces a little-endian 16-bit
// value: 0x80 0x2C 0x01 is 300. This is why a coefficient needs at most 3 bytes.
int32_t ReadCoefficient(const uint8_t*& at, const uint8_t* end) {
  if (at >= end) return 0;
  const uint8_t first = *at++;
  if (first != 0x80) return static_cast<int8_t>(first);
  // A long value cut off by the end uses up the rest, so later reads also return 0 instead of
  // taking the leftover byte for a coefficient.
  if (end - at < 2) {
    at = end;
    return 0;
  }
  const int16_t value = static_cast<int16_t>(at[0] | at[1] << 8);
  at += 2;
  return value;
}

// Returns the shared decoder with a reference for the caller to Release, or null when allocation
// fails. The first call leaves the count at 2, so one matching Release brings it to 1 and the
// decoder stays for the next caller.
CWavelet* CWavelet::Instance() {
  if (!gWaveletInstance) {
    if (!gWaveletWorkspace) gWaveletWorkspace = gWorkspaceStorage;
    gWaveletInstance = new (std::nothrow) CWaveletImp;
    if (!gWaveletInstance) return nullptr;
  }
  gWaveletInstance->AddRef();
  return gWaveletInstance;
}

// ---- WCT files ----

CWaveLoad::CWaveLoad() = default;

CWaveLoad::~CWaveLoad() { Close(); }

// Frees both blocks and clears the header. It may be repeated, since the pointers are nulled and
// free accepts null. A cleared version of 0 also makes Blit return 0.
int CWaveLoad::Close() {
  std::free(mAlpha);
  std::free(mColour);
  mAlpha = mColour = nullptr;
  ms_Header = {};
  return 1;
}

// Steps run while ok holds and meet at one exit, so the file is closed once and a partly filled
// object is emptied. The previous picture is dropped first, even when the new file cannot be
// opened.
int CWaveLoad::LoadTexture(const char* path) {
  Close();
  void* file = gFileOpen(path, "rb");
  if (!file) return 0;
  // The value told right after opening is taken as the file's size and bounds both blocks below.
  const long size = gFileTell(file);
  uint8_t b[kWctHeaderBytes];
  bool ok = size >= kWctHeaderBytes && gFileRead(b, 1, kWctHeaderBytes, file) == kWctHeaderBytes;
  const char* refusal = ok ? nullptr : "too short for a WCT header";
  SWaveHeader& h = ms_Header;
  if (ok) {
    const auto u16 = [&](int at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    const auto u32 = [&](int at) {
      return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    h.version = b[0];
    h.blend = b[1];
    h.depth = b[2];
    h.flags = b[3] & 3;
    h.width = u16(4);
    h.height = u16(6);
    h.qY = u16(8);
    // Red comes before blue in this header, unlike in the sprite header read by LoadSprite.
    h.qR = u16(10);
    h.qB = u16(12);
    h.qA = u16(14);
    h.colourSize = u32(16);
    h.alphaSize = h.depth == 32 ? u32(20) : 0;
    // Assembled with the first byte highest, unlike the little-endian fields above: bytes 11 22 33
    // 44 in hex become 0x11223344.
    h.average = uint32_t{b[24]} << 24 | uint32_t{b[25]} << 16 | uint32_t{b[26]} << 8 | b[27];
    // Only the versions the decoder knows, even sides up to a page, and blocks inside the file.
    ok = (h.version == 18 || h.version == 19) && h.width >= 2 && h.width <= 256 && h.height >= 2 && h.height <= 256 &&
         h.width % 2 == 0 && h.height % 2 == 0 && h.colourSize > 0 &&
         uint64_t{kWctHeaderBytes} + h.colourSize + h.alphaSize <= static_cast<uint64_t>(size);
    if (!ok) refusal = "a version, size or block the decoder does not take";
  }
  if (ok) {
    mColour = static_cast<uint8_t*>(std::malloc(h.colourSize));
    ok = mColour && gFileRead(mColour, 1, h.colourSize, file) == h.colourSize;
    if (!ok) refusal = mColour ? "cut short while read" : "out of memory";
  }
  if (ok && h.depth == 32) {
    // malloc may return null for size 0, which the next line would take for lack of memory.
    mAlpha = static_cast<uint8_t*>(std::malloc(h.alphaSize ? h.alphaSize : 1));
    ok = mAlpha && gFileRead(mAlpha, 1, h.alphaSize, file) == h.alphaSize;
    if (!ok) refusal = mAlpha ? "cut short while read" : "out of memory";
  }
  gFileClose(file);
  if (!ok) {
    // The TGA picture of the same name is tried next; the log says why this file was passed over.
    LogRefusedTexture(path, refusal);
    Close();
    return 0;
  }
  return 1;
}

// Out-of-range values give the low word of a 32-bit integer clamped at its limits: 0xFFFF above
// and 0 below. In range, 5.9 gives 5 and -1 gives 0xFFFF.
uint16_t WaveQuantWord(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return 0xFFFF;
  if (value <= -2147483649.0f) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(value));
}

// On success the file stands just after the alpha block and bytesLeft is reduced by all that was
// read. On failure bytesLeft keeps its old value although the file may have moved, and frameHeader
// may already be filled.
int CWaveLoad::LoadSprite(void* file, long* bytesLeft, uint8_t* frameHeader) {
  Close();
  if (!file) return 0;
  long left = bytesLeft ? *bytesLeft : gFileTell(file);
  const auto readExact = [&](void* to, uint32_t size) {
    // A negative remainder counts as 0, because casting it to unsigned would make it look huge and
    // let any size pass.
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(std::max(left, 0L))) return false;
    if (gFileRead(to, 1, size, file) != size) return false;
    left -= static_cast<long>(size);
    return true;
  };
  uint8_t b[kWaveSpriteHeaderBytes];
  if (!readExact(b, sizeof b)) return 0;
  if (frameHeader) std::memcpy(frameHeader, b, sizeof b);
  const auto u32 = [&](int at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  const auto f32 = [&](int at) {
    const uint32_t bits = u32(at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  SWaveHeader& h = ms_Header;
  h.version = kWaveSpriteVersion;
  h.depth = 32;
  h.width = static_cast<uint16_t>(b[4] | b[5] << 8);
  h.height = static_cast<uint16_t>(b[6] | b[7] << 8);
  // The frame stores the steps as floats, and these lines invert Steps so that both kinds of file
  // share one header form. A luminance step of 3.5 becomes word 5, and 5 * 0.5 + 1 is 3.5 again.
  // Fractions finer than the word can hold are lost.
  h.qY = WaveQuantWord(std::fmaf(f32(20), 2.0f, -2.0f));
  h.qB = WaveQuantWord(std::fmaf(f32(24), 4.0f, -4.0f));
  h.qR = WaveQuantWord(std::fmaf(f32(28), 4.0f, -4.0f));
  h.qA = WaveQuantWord(f32(32) - 1.0f);
  h.colourSize = u32(36);
  h.alphaSize = u32(40);
  // Frames may have odd sides (the decoder's 2 x 2 walk stops at the picture's edge), never beyond a page.
  bool ok = h.width >= 1 && h.width <= 256 && h.height >= 1 && h.height <= 256 && h.colourSize > 0 &&
            uint64_t{h.colourSize} + h.alphaSize <= static_cast<uint64_t>(std::max(left, 0L));
  if (ok) {
    mColour = static_cast<uint8_t*>(std::malloc(h.colourSize));
    mAlpha = static_cast<uint8_t*>(std::malloc(h.alphaSize ? h.alphaSize : 1));
    ok = mColour && mAlpha && readExact(mColour, h.colourSize) && readExact(mAlpha, h.alphaSize);
  }
  if (!ok) {
    Close();
    return 0;
  }
  if (bytesLeft) *bytesLeft = left;
  return 1;
}

// Turns header words into the multipliers for the coefficients. The words are unsigned, so no step
// is below 1; luminance moves in halves, colour in quarters and alpha in whole units.
void CWaveLoad::Steps(float& qY, float& qB, float& qR, float& qA) const {
  qY = std::fmaf(static_cast<float>(ms_Header.qY), 0.5f, 1.0f);
  qB = std::fmaf(static_cast<float>(ms_Header.qB), 0.25f, 1.0f);
  qR = std::fmaf(static_cast<float>(ms_Header.qR), 0.25f, 1.0f);
  qA = static_cast<float>(ms_Header.qA) + 1.0f;
}

int CWaveLoad::Decompress(SUnpackDestination* destination) {
  if (!destination || !destination->pv_Data || !gWaveLoadWavelet) return 0;
  float qY, qB, qR, qA;
  Steps(qY, qB, qR, qA);
  gWaveLoadWavelet->Decompress(ms_Header.version, ms_Header.width, ms_Header.height, TextureBytesPerPixel(), mColour,
                               ms_Header.colourSize, mAlpha, ms_Header.alphaSize,
                               static_cast<uint16_t*>(destination->pv_Data), qY, qB, qR, qA);
  return 1;
}

int CWaveLoad::Blit(SUnpackDestination* destination, int flip) {
  if (ms_Header.version < 19 || !gWaveLoadWavelet) return 0;
  float qY, qB, qR, qA;
  Steps(qY, qB, qR, qA);
  const int32_t bytes = TextureBytesPerPixel();
  int32_t pitch = destination->i_Pitch / bytes;  // in texels, as the decoder compares it with the width
  auto* pixels = static_cast<uint8_t*>(destination->pv_Data);
  if (flip) {
    // Starts at the last row and steps upwards through a negative pitch.
    pixels += static_cast<ptrdiff_t>(destination->i_Pitch) * (destination->i_Height - 1);
    pitch = -pitch;
  }
  gWaveLoadWavelet->Decompress(ms_Header.version, ms_Header.width, ms_Header.height, destination->i_Width,
                               destination->i_Height, qY, qB, qR, qA, pitch, TextureBytesPerPixel(), mColour,
                               ms_Header.colourSize, mAlpha, ms_Header.alphaSize, reinterpret_cast<uint16_t*>(pixels));
  return 1;
}

int InitWaveLoad() {
  // Taking the decoder again would overwrite the pointer while the earlier reference is still
  // held, and CloseWaveLoad releases just one.
  if (gWaveLoadWavelet) msl_assertion_failed("wavelet decoder taken twice", __FILE__, __LINE__);
  gWaveLoadWavelet = CWavelet::Instance();
  if (!gWaveLoadWavelet) msl_assertion_failed("wavelet decoder", __FILE__, __LINE__);
  return 1;
}

int CloseWaveLoad() {
  if (!gWaveLoadWavelet) return 0;
  gWaveLoadWavelet->Release();
  // With the pointer cleared, a second close returns 0, and CWaveLoad refuses to decode until
  // InitWaveLoad runs again.
  gWaveLoadWavelet = nullptr;
  return 1;
}
