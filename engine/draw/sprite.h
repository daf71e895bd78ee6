// Sprite files and their frames: the loader of a whole sprite set, and the frame record that also
// serves as a large picture in memory cut into small textures.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

// Sprite file versions this reader knows.
inline constexpr uint16_t kSpriteFileWavelet = 2;
inline constexpr uint16_t kSpriteFileRunLength = 3;
// The largest frame side a texture page holds.
inline constexpr int32_t kSpriteFrameMaxSide = 256;
// The most empty frames a file of a newer version may ask for.
inline constexpr int32_t kSpriteFrameCountLimit = 65535;

struct SSpriteEngineData {
  SSpriteEngineData() = default;
  ~SSpriteEngineData();
  SSpriteEngineData(const SSpriteEngineData&) = delete;
  SSpriteEngineData& operator=(const SSpriteEngineData&) = delete;

  int Close();
  // An empty whole picture of width x height texels; 0 when memory is short.
  int Init(int32_t width, int32_t height);
  // A one-frame sprite from a picture file, centred on its anchor.
  int Init(const char* path);
  // One frame record from the open file; 0 when the record does not fit the bytes left or its sizes
  // are out of range.
  int Load_RLE(void* file, const void* palette, CTextureEntry* entry, long* bytesLeft);
  int Load_WCT(void* file, CTextureEntry* entry, long* bytesLeft);
  // The frame's decoder into its texture entry (one the frame owns when none is given).
  int AttachDecoder(CTextureEntry* entry, CCompBase* decoder);
  int CreateTextureEntry(void* data, void* secondData, CCompBase* decoder, int32_t width, int32_t height,
                         CTextureEntry* entry, uint32_t flags);
  void SetUsedPart(uint16_t width, uint16_t height);
  int GeneratePartialTexture(int32_t x, int32_t y);
  int DestroyPartialTexture();
  int RefreshPartialTexture() { return DestroyPartialTexture(); }
  int PortResize(int32_t width, int32_t height);
  bool IsWholePicture() const { return mPixels != nullptr; }
  int32_t TileCount() const { return IsWholePicture() ? static_cast<uint16_t>(mYOffset) : 0; }

  CTextureEntry* mTexture = nullptr;  // a frame's entry, or a whole picture's tile array
  uint8_t* mPixels = nullptr;
  float mAspect = 0;
  uint16_t mWidth = 0, mHeight = 0;
  uint16_t mCanvasWidth = 0, mCanvasHeight = 0;
  int16_t mXOffset = 0;
  int16_t mYOffset = 0;  // a whole picture's tile count
  bool mOwnsTexture = false;
};

class CSpriteFileIO {
 public:
  CSpriteFileIO() = default;
  ~CSpriteFileIO() { Free(); }
  CSpriteFileIO(const CSpriteFileIO&) = delete;
  CSpriteFileIO& operator=(const CSpriteFileIO&) = delete;

  // Reads a whole sprite file from an open engine file, which it closes.
  static int Load(CSpriteFileIO* record, void* file);
  static int Load(CSpriteFileIO* record, const char* path, int32_t unused);
  int Free();
  void FlagAsSemitransparent();

  int32_t mFrameCount = 0;
  SSpriteEngineData* mFrames = nullptr;
  CTextureEntry* mTextures = nullptr;
  uint32_t* mPalette = nullptr;  // 256 texels, or none
};

// Converts 256 BGRA palette entries in place to the given texel format (4: 16-bit RGBA, 5: 32-bit
// RGBA); other formats are left as read.
void ConvertSpritePalette(uint8_t* palette, int32_t texelFormat);
