/*
 * Reads sprite files into frames and texture entries, and manages the pixels and textures a frame
 * holds. Loading by path opens the file and hands it to the loader for open files, which checks
 * the head against the bytes left, allocates both arrays and lets the frames read themselves in
 * file order, all counting down one shared byte count. A frame's texture is either borrowed from
 * the record's array or its own, as mOwnsTexture tells. A whole picture instead holds raw pixels
 * and a grid of tiles pointing into them, so the tiles must go before the pixels are freed or
 * replaced.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "engine/draw/rle_load.h"
#include "engine/draw/sprite.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/draw/wavelet.h"
#include "engine/scene/splash.h"
#include "host/msl.h"

namespace {

// Puts the bytes together low byte first whatever the host's byte order: 0x34, 0x12 gives 0x1234.
uint16_t U16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t U32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Reads exactly size bytes, counting them off what is left of the file.
bool ReadExact(void* file, void* buffer, long size, long* bytesLeft) {
  // Checked before reading, so a damaged size can neither be negative nor reach past the end. The
  // count goes down only after a full read.
  if (size < 0 || size > *bytesLeft) return false;
  if (static_cast<long>(gFileRead(buffer, 1, static_cast<size_t>(size), file)) != size) return false;
  *bytesLeft -= size;
  return true;
}

bool SideOk(uint16_t side) { return side >= 1 && side <= kSpriteFrameMaxSide; }

// The header fields shared by both frame kinds (sizes, canvas, offsets).
void ReadPlacement(SSpriteEngineData& frame, const uint8_t* b) {
  // Bytes 0 to 3 and 14 to 15 are not looked at here; Load_RLE takes its data size from the first
  // four itself. A height of 0 gives aspect 0 instead of a division by zero, as Load_RLE checks
  // the sides only after this call.
  frame.mWidth = U16(b + 4);
  frame.mHeight = U16(b + 6);
  frame.mCanvasWidth = U16(b + 8);
  frame.mCanvasHeight = U16(b + 10);
  frame.mXOffset = static_cast<int16_t>(U16(b + 12));
  frame.mYOffset = static_cast<int16_t>(U16(b + 16));
  frame.mAspect = frame.mHeight ? static_cast<float>(frame.mWidth) / frame.mHeight : 0.0f;
}

// A sprite file the reader refuses is said so: the set would otherwise just stay without pictures.
void LogRefusedSpriteFile(uint16_t version, int32_t count, int32_t frame) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "sprite_file.cpp", __LINE__, 0);
  // A negative frame means the head was at fault. Frames count from 0 in the code and from 1 in
  // the message.
  if (frame < 0)
    logger.Log("Error: sprite file refused: version %u with %d frames does not fit the file", unsigned{version}, count);
  else
    logger.Log("Error: sprite file refused: frame %d of %d is damaged", frame + 1, count);
}

void FillFrameEntry(CTextureEntry* entry, CCompBase* decoder, int32_t width, int32_t height) {
  entry->mData = decoder;
  entry->mSecondData = nullptr;
  entry->md_Flags = 0x11200140;
  entry->SetSize(width, height);
  entry->mRowLength = static_cast<int16_t>(width);
}

}  // namespace

// Converts 256 four-byte entries, stored blue first, in place. Format 5 swaps red and blue; format
// 4 packs each entry into 16 bits, so that only the first 512 bytes count afterwards; other
// formats leave the palette alone. For format 4, b=0x10, g=0x20, r=0xF0, a=0xFF becomes 0xF21F.
void ConvertSpritePalette(uint8_t* palette, int32_t texelFormat) {
  for (int32_t i = 0; i < 256; ++i) {
    uint8_t* at = palette + i * 4;
    const uint8_t b = at[0], g = at[1], r = at[2], a = at[3];
    if (texelFormat == 5) {
      at[0] = r, at[1] = g, at[2] = b, at[3] = a;
    } else if (texelFormat == 4) {
      const uint16_t texel = static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4));
      // Packing in place works because entry i is written at byte 2i but read from byte 4i, so a
      // write never reaches an entry not yet read.
      std::memcpy(palette + i * 2, &texel, 2);
    }
  }
}

SSpriteEngineData::~SSpriteEngineData() { Close(); }

// A whole picture gives up its tiles before the pixels they point into. Otherwise the texture
// entry is deleted only if this frame made it; a borrowed one is merely forgotten, since the
// record's array frees it.
int SSpriteEngineData::Close() {
  if (IsWholePicture()) {
    DestroyPartialTexture();
    EngineFree(mPixels);
    mPixels = nullptr;
  } else if (mTexture && mOwnsTexture) {
    mTexture->Close();
    delete mTexture;
  }
  mTexture = nullptr;
  mOwnsTexture = false;
  return 1;
}

// The new buffer is allocated before the old one is dropped, so a refused size or failed
// allocation leaves the frame as it was. The product is formed in 64 bits, and an empty picture
// still gets one byte.
int SSpriteEngineData::Init(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return 0;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(TextureBytesPerPixel());
  if (bytes > 0x7FFFFFFF) return 0;
  void* pixels = gMalloc(static_cast<uint32_t>(bytes ? bytes : 1));
  if (!pixels) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  DestroyPartialTexture();
  if (mPixels) EngineFree(mPixels);
  mPixels = static_cast<uint8_t*>(pixels);
  mWidth = static_cast<uint16_t>(width);
  mHeight = static_cast<uint16_t>(height);
  mAspect = height ? static_cast<float>(width) / height : 0.0f;
  return 1;
}

int SSpriteEngineData::Init(const char* path) {
  if (!path || !*path) return 0;
  int32_t width = 0, height = 0;
  void* data = TGALoadAndConvert(path, &width, &height, 0, 0, 0);
  if (!data) return 0;
  const bool compressed = (gTextureLoadFlags & 4) != 0;
  auto* entry = new (std::nothrow) CTextureEntry;
  if (!entry) {
    // The loader returns either a decoder object or a malloc block depending on the flag read
    // above, and each has to be released in its own way.
    if (compressed)
      delete static_cast<CCompBase*>(data);
    else
      std::free(data);
    return 0;
  }
  uint32_t flags = 0x1000140 | (compressed ? TEFLAG_COMPRESSED : 0);
  const size_t length = std::strlen(path);
  // A path whose last letter is B asks for a second load of the same file. If that fails the frame
  // is still good, only without the second-data flag.
  if (path[length - 1] == 'B' || path[length - 1] == 'b') {
    entry->mSecondData = TGALoadAndConvert(path, &width, &height, 1, 0, 0);
    if (entry->mSecondData) flags |= TEFLAG_SECOND_DATA;
  }
  entry->mData = data;
  entry->md_Flags = (flags & ~TEFLAG_BLEND_MASK) | 0x200;
  entry->SetSize(width, height);
  entry->mRowLength = static_cast<int16_t>(width);
  mTexture = entry;
  mOwnsTexture = true;
  mWidth = mCanvasWidth = static_cast<uint16_t>(width);
  mHeight = mCanvasHeight = static_cast<uint16_t>(height);
  // Puts the picture's middle at the sprite's position; an odd side rounds toward zero, so a width
  // of 33 gives -16.
  mXOffset = static_cast<int16_t>(-width / 2);
  mYOffset = static_cast<int16_t>(-height / 2);
  mAspect = height ? static_cast<float>(width) / height : 0.0f;
  return 1;
}

// Takes over the decoder: it is deleted here if no entry can be made, so callers must not delete
// it after a failure. The frame's sides must be set beforehand, because they size the entry.
int SSpriteEngineData::AttachDecoder(CTextureEntry* entry, CCompBase* decoder) {
  if (!entry) {
    entry = new (std::nothrow) CTextureEntry;
    if (!entry) {
      delete decoder;
      return 0;
    }
    mOwnsTexture = true;
  }
  FillFrameEntry(entry, decoder, mWidth, mHeight);
  mTexture = entry;
  return 1;
}

// Reads a 20-byte header and then the packed data it announces, which must fit in the bytes left.
// On failure the decoder is gone and the entry is not filled.
int SSpriteEngineData::Load_RLE(void* file, const void* palette, CTextureEntry* entry, long* bytesLeft) {
  uint8_t b[20];
  if (!ReadExact(file, b, sizeof b, bytesLeft)) return 0;
  const uint32_t size = U32(b);
  ReadPlacement(*this, b);
  if (!SideOk(mWidth) || !SideOk(mHeight) || size == 0 || size > static_cast<uint32_t>(*bytesLeft)) return 0;
  auto* decoder = new (std::nothrow) CRLELoad;
  if (!decoder) return 0;
  // The decoder reads the file directly, past ReadExact, so the bytes are taken off the count by
  // hand, and only once it has confirmed the announced size.
  if (!decoder->LoadSprite(file, static_cast<int32_t>(size)) || decoder->mSize != static_cast<int32_t>(size)) {
    delete decoder;
    return 0;
  }
  *bytesLeft -= size;
  decoder->SetSize(mWidth, mHeight);
  decoder->SetPalette(palette);
  return AttachDecoder(entry, decoder);
}

// The decoder reads the header as well as the data, keeps the byte count itself and hands the
// header back in b for the placement fields.
int SSpriteEngineData::Load_WCT(void* file, CTextureEntry* entry, long* bytesLeft) {
  auto* decoder = new (std::nothrow) CWaveLoad;
  if (!decoder) return 0;
  uint8_t b[kWaveSpriteHeaderBytes];
  if (!decoder->LoadSprite(file, bytesLeft, b)) {
    delete decoder;
    return 0;
  }
  ReadPlacement(*this, b);
  return AttachDecoder(entry, decoder);
}

int SSpriteEngineData::CreateTextureEntry(void* data, void* secondData, CCompBase* decoder, int32_t width,
                                          int32_t height, CTextureEntry* entry, uint32_t flags) {
  if (!entry) {
    entry = new (std::nothrow) CTextureEntry;
    if (!entry) return 0;
    mOwnsTexture = true;
  }
  // A decoder takes precedence over plain data when both are given.
  entry->mData = decoder ? static_cast<void*>(decoder) : data;
  entry->mSecondData = secondData;
  entry->md_Flags = flags | 0x1000040 | (secondData ? TEFLAG_SECOND_DATA : 0) | 0x100;
  entry->SetSize(width, height);
  entry->mRowLength = static_cast<int16_t>(width);
  mTexture = entry;
  return 1;
}

// For a whole picture the canvas fields hold the part in use. Tiles are cut for one size of that
// part, so a change discards them.
void SSpriteEngineData::SetUsedPart(uint16_t width, uint16_t height) {
  if (TileCount() && (width != mCanvasWidth || height != mCanvasHeight)) DestroyPartialTexture();
  mCanvasWidth = width;
  mCanvasHeight = height;
}

// Cuts the used part, starting at pixel x, y, into a grid of tiles stored row by row. The caller
// sets the used size first; nothing is copied, the tiles only point into mPixels.
int SSpriteEngineData::GeneratePartialTexture(int32_t x, int32_t y) {
  if (!IsWholePicture()) return 0;
  if (mCanvasWidth == 0 || mCanvasHeight == 0) msl_assertion_failed("used size 0", __FILE__, __LINE__);
  DestroyPartialTexture();
  const int32_t t = gei_TCache ? gei_TCache->mInterfaceTextureSize : 16;
  // Rounds up, so a remainder gets its own tile: 100 pixels with tiles of 16 make 7 columns.
  const int32_t columns = (mCanvasWidth + t - 1) / t, rows = (mCanvasHeight + t - 1) / t;
  // The tile count shares the y offset's 16 bits.
  if (columns * rows > 0xFFFF) return 0;
  auto* tiles = new (std::nothrow) CTextureEntry[columns * rows];
  if (!tiles) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  const int32_t bytes = TextureBytesPerPixel();
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      CTextureEntry& tile = tiles[row * columns + column];
      // The last column takes what remains: for 100 pixels, 99 % 16 + 1 = 4. For 96 the same sum
      // gives 16, a full tile, where a bare remainder would give 0.
      const int32_t w = column + 1 < columns ? t : (mCanvasWidth - 1) % t + 1;
      const int32_t h = row + 1 < rows ? t : (mCanvasHeight - 1) % t + 1;
      tile.md_Flags = 0x5180200;
      tile.SetSize(w, h);
      // The row length is that of the whole picture, not of the tile, because stepping down one
      // row in the tile means stepping over a full picture row.
      tile.mRowLength = static_cast<int16_t>(mWidth);
      const int64_t px = x + column * t, py = y + row * t;
      tile.mData = mPixels + (py * mWidth + px) * bytes;
    }
  }
  mTexture = tiles;
  mYOffset = static_cast<int16_t>(columns * rows);
  return 1;
}

int SSpriteEngineData::DestroyPartialTexture() {
  if (!IsWholePicture() || !mTexture) return 1;
  // Read before mYOffset is reset below, since GeneratePartialTexture keeps the number of tiles in
  // that field.
  const int32_t count = TileCount();
  for (int32_t i = 0; i < count; ++i) {
    // A held tile is taken out of the cache before the array is deleted, so that the cache keeps
    // no pointer to it. The data pointer is cleared because the pixels belong to the frame.
    if ((mTexture[i].md_Flags & TEFLAG_HELD) && gei_TCache) gei_TCache->Remove(&mTexture[i]);
    mTexture[i].mData = nullptr;
  }
  delete[] mTexture;
  mTexture = nullptr;
  mYOffset = 0;
  return 1;
}

// Rescales by taking the nearest earlier source pixel, and discards the tiles because they point
// into the old buffer. Without an old picture the new pixels are not filled.
int SSpriteEngineData::PortResize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return 0;
  const int32_t bytes = TextureBytesPerPixel();
  const uint64_t size = uint64_t(width) * uint64_t(height) * uint64_t(bytes);
  if (size > 0x7FFFFFFF) return 0;
  auto* pixels = static_cast<uint8_t*>(gMalloc(static_cast<uint32_t>(size ? size : 1)));
  if (!pixels) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  DestroyPartialTexture();
  if (mPixels && mWidth && mHeight) {
    for (int32_t i = 0; i < height; ++i)
      for (int32_t j = 0; j < width; ++j) {
        // Going from width 4 to 8, column 5 reads column 5 * 4 / 8 = 2. A target side of 0 never
        // gets here, so nothing is divided by zero.
        const int32_t sx = j * mWidth / width, sy = i * mHeight / height;
        std::memcpy(pixels + (size_t(i) * width + j) * bytes, mPixels + (size_t(sy) * mWidth + sx) * bytes, bytes);
      }
  }
  if (mPixels) EngineFree(mPixels);
  mPixels = pixels;
  mWidth = static_cast<uint16_t>(width);
  mHeight = static_cast<uint16_t>(height);
  mAspect = height ? static_cast<float>(width) / height : 0.0f;
  return 1;
}

// Frames drop the entries they borrowed from mTextures before being deleted, then the entries go,
// and last the palette that was handed to the decoders.
int CSpriteFileIO::Free() {
  for (int32_t i = 0; i < mFrameCount && mFrames; ++i)
    if (!mFrames[i].mOwnsTexture) mFrames[i].mTexture = nullptr;
  delete[] mFrames;
  mFrames = nullptr;
  delete[] mTextures;
  mTextures = nullptr;
  if (mPalette) EngineFree(mPalette);
  mPalette = nullptr;
  mFrameCount = 0;
  return 1;
}

void CSpriteFileIO::FlagAsSemitransparent() {
  for (int32_t i = 0; i < mFrameCount && mTextures; ++i)
    mTextures[i].md_Flags = (mTextures[i].md_Flags & ~TEFLAG_BLEND_MASK) | 0x200;
}

// Takes over the open file and closes it on success and on failure alike. The record is emptied
// first and again on failure, so it ends up either fully loaded or empty.
int CSpriteFileIO::Load(CSpriteFileIO* record, void* file) {
  if (!record || !file) return 0;
  record->Free();
  // The result serves as the number of bytes that may still be read.
  long left = gFileTell(file);
  uint8_t head[8];
  // Outside files: a short head, an old version and a frame count the bytes left cannot hold are
  // refused; newer versions keep their frames empty.
  bool ok = ReadExact(file, head, sizeof head, &left);
  const uint16_t version = ok ? U16(head) : 0;
  const int32_t count = ok ? static_cast<int32_t>(U32(head + 4)) : 0;
  ok = ok && version >= kSpriteFileWavelet && count >= 0;
  // A run-length file needs a 1024-byte palette and at least 20 bytes a frame: 1104 bytes left
  // allow at most 4 frames. Dividing the bytes avoids the overflow that multiplying a damaged
  // count could cause.
  if (ok && version == kSpriteFileRunLength) ok = left >= 1024 && (left - 1024) / 20 >= count;
  if (ok && version == kSpriteFileWavelet) ok = left / 44 >= count;
  bool outOfMemory = false;
  // Newer versions carry no frames this reader knows, so nothing bounds their count but this.
  if (ok && version > kSpriteFileRunLength) ok = count <= kSpriteFrameCountLimit;
  if (ok) {
    record->mTextures = new (std::nothrow) CTextureEntry[count ? count : 1];
    record->mFrames = new (std::nothrow) SSpriteEngineData[count ? count : 1];
    outOfMemory = !record->mTextures || !record->mFrames;
    ok = !outOfMemory;
  }
  // -1 while the head is at fault, else the frame that failed.
  int32_t failed = -1;
  // Set before the frames are read, so that Free after a damaged frame walks the whole array.
  if (ok) record->mFrameCount = count;
  if (ok && version == kSpriteFileRunLength) {
    record->mPalette = static_cast<uint32_t*>(gMalloc(1024));
    outOfMemory = !record->mPalette;
    ok = !outOfMemory && ReadExact(file, record->mPalette, 1024, &left);
    // Converted once, before the loop, because each frame's decoder is handed this same palette.
    if (ok) ConvertSpritePalette(reinterpret_cast<uint8_t*>(record->mPalette), gei_TextureSettings.mTexelFormat);
    for (int32_t i = 0; ok && i < count; ++i)
      if (!(ok = record->mFrames[i].Load_RLE(file, record->mPalette, &record->mTextures[i], &left))) failed = i;
  } else if (ok && version == kSpriteFileWavelet) {
    for (int32_t i = 0; ok && i < count; ++i)
      if (!(ok = record->mFrames[i].Load_WCT(file, &record->mTextures[i], &left))) failed = i;
  }
  gFileClose(file);
  if (!ok) {
    record->Free();
    if (outOfMemory)
      gei_ErrorHandler.Push(2, kErrOutOfMemory);
    else
      LogRefusedSpriteFile(version, count, failed);
    return 0;
  }
  // Only a successful load advances the splash.
  if ((gei_System.ms_Flags & SYSTEM_SPLASH) && gei_Splash) gei_Splash->InterpolateSplash();
  return 1;
}

// The file belongs to the other Load from here on, which closes it. A null path is reported like a
// file that cannot be opened.
int CSpriteFileIO::Load(CSpriteFileIO* record, const char* path, int32_t) {
  void* file = path ? gFileOpen(path, "rb") : nullptr;
  if (!file) {
    gei_ErrorHandler.Push(2, kErrFileNotFound);
    return 0;
  }
  return Load(record, file);
}
