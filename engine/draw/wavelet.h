// Wavelet pictures: the one Daubechies-4 decoder and the WCT texture file.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

inline constexpr int32_t WCT_VERSION_MIN = 18;
inline constexpr int32_t WCT_VERSION_MAX = 19;
inline constexpr int32_t kWctHeaderBytes = 28;
inline constexpr int32_t kWaveSpriteHeaderBytes = 44;
// Sprite frames carry no version of their own; their blocks are coded as version 19.
inline constexpr uint8_t kWaveSpriteVersion = 19;
// The largest unpacked stream: a 256 x 256 luminance and two 128 x 128 colour planes at 3 bytes.
inline constexpr uint32_t kWaveletWorkspaceBytes = (65536 + 2 * 16384) * 3;

class CWavelet {
 public:
  static CWavelet* Instance();
  // Fast entry: 8-bit grey or 24-bit blue, green, red pixels from one studio compressed block.
  virtual int Decompress(int32_t width, int32_t height, bool colour, const uint8_t* block, uint32_t blockSize,
                         uint8_t* destination, float q1, float q2, float q3) = 0;
  // Whole picture: 16-bit texels of the texture format.
  virtual int Decompress(int32_t version, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* colour,
                         uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize, uint16_t* destination, float qY,
                         float qB, float qR, float qA) = 0;
  // Rectangle: only whole pictures of version 19 or later, pitch equal to the width.
  virtual int Decompress(int32_t version, int32_t width, int32_t height, int32_t destWidth, int32_t destHeight,
                         float qY, float qB, float qR, float qA, int32_t pitch, int32_t bytesPerPixel,
                         const uint8_t* colour, uint32_t colourSize, const uint8_t* alpha, uint32_t alphaSize,
                         uint16_t* destination) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t GetRefCount() = 0;
  virtual int32_t Release() = 0;

 protected:
  virtual ~CWavelet() = default;
};

// The grid side of a picture: the largest of 8 and the powers of two covering width and height.
int32_t WaveletGridSide(int32_t width, int32_t height);
// A channel value's 4-bit field.
uint32_t WaveletField(float value);
// One coefficient from a stream, 0 past its end.
int32_t ReadCoefficient(const uint8_t*& at, const uint8_t* end);
// A sprite frame's quantiser float as a header word: truncated toward zero, low 16 bits kept.
uint16_t WaveQuantWord(float value);

extern CWavelet* gWaveletInstance;
extern CWavelet* gWaveLoadWavelet;
extern uint8_t* gWaveletWorkspace;

struct SWaveHeader {
  uint8_t version;
  uint8_t blend;
  uint8_t depth;
  uint8_t flags;
  uint16_t width, height;
  uint16_t qY, qR, qB, qA;
  uint32_t colourSize, alphaSize;
  uint32_t average;
};

class CWaveLoad : public CCompBase {
 public:
  CWaveLoad();
  ~CWaveLoad() override;
  int LoadTexture(const char* path);
  // A wavelet frame of a sprite file from the open file: its 44-byte header, then both blocks.
  // The blocks must lie within bytesLeft (the file's size when not given), which is counted down;
  // frameHeader, when given, receives the header bytes.
  int LoadSprite(void* file, long* bytesLeft = nullptr, uint8_t* frameHeader = nullptr);
  int Blit(SUnpackDestination* destination, int flip) override;
  int Decompress(SUnpackDestination* destination) override;
  uint32_t AverageColor() override { return ms_Header.average; }
  int IsNaturallyFlipped() override { return ms_Header.version == 18; }
  int Close();
  void Steps(float& qY, float& qB, float& qR, float& qA) const;

  SWaveHeader ms_Header = {};
  uint8_t* mAlpha = nullptr;
  uint8_t* mColour = nullptr;
};

int InitWaveLoad();
int CloseWaveLoad();
