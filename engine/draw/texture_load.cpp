/*
 * Answers texture requests with shared, counted arrays of texture entries and decodes the picture
 * files behind them. A request is first matched against the slots; a miss goes through LoadFile to
 * TGALoadAndConvert, which tries the wavelet name before the TGA. Part of the exchange runs
 * through globals: gTextureExtraPlanes is set before decoding and read during it, while
 * gTextureLoadFlags is filled by the decode and read straight after, so two loads must not
 * overlap. Slots own their entries and name copies until the last reference is removed or the
 * manager closes.
 */
#include "engine/draw/texture_load.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/config.h"
#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/wavelet.h"
#include "engine/models/v3e2.h"
#include "host/content_overlays.h"
#include "platform/upixels.h"

CTextureLoadManager* gei_TLoadManager = nullptr;
// Bits left by the latest decode: 1 and 2 select blending, 4 marks a wavelet object instead of
// plain pixels, 8 marks relief planes, 0x20 a flip; bits 8 and 9 are carried into the entry flags.
uint32_t gTextureLoadFlags = 0;
CCompBase* gTextureWaveData = nullptr;
uint32_t gTextureAverageColour = 0;
// Planes wanted beyond the picture itself, 0 to 2. It sizes both the pixel blocks and the entry
// array, so it must not change between the two.
int32_t gTextureExtraPlanes = 0;
STextureLoadTally gTextureLoadTally;

namespace {

// Null stays null, so a slot loaded without a folder stays distinct from one loaded with an empty
// folder string.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

void LogRefusedTexture(const char* path, const char* why) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "texture_load.cpp", __LINE__, 0);
  logger.Log("Error: texture file '%s' refused: %s", path ? path : "", why);
}

// Releases with the counterparts of LoadFile's new[] and CopyText's malloc, then clears the fields
// so that a second call finds nothing to free.
void STextureLoad::Close() {
  if (entries) {
    entries->Close();
    delete[] entries;
  }
  std::free(folder);
  std::free(name);
  folder = name = nullptr;
  entries = nullptr;
  refCount = 0;
}

CTextureLoadManager::CTextureLoadManager() = default;

CTextureLoadManager::~CTextureLoadManager() { Close(); }

// The default slot starts with a reference of its own, so borrowers who return theirs never bring
// its count to zero. The result is 1 even when the picture could not be read; the fallback then
// hands out null entries.
int CTextureLoadManager::Init() {
  char path[kMaxTexturePath + 1];
  std::snprintf(path, sizeof path, "%s:%s", kDefaultTextureFolder, kDefaultTextureName);
  STextureLoad& slot = mSlots[mCount];
  slot.entries = gFileName ? LoadFile(gFileName(path, 1)) : nullptr;
  slot.folder = CopyText(kDefaultTextureFolder);
  slot.name = CopyText(kDefaultTextureName);
  slot.refCount = 1;
  mDefault = mCount++;
  return 1;
}

int CTextureLoadManager::Close() {
  for (int32_t i = 0; i < mCount; ++i) mSlots[i].Close();
  mCount = 0;
  mDefault = -1;
  return 1;
}

// The pointer returned carries one reference, to be given back through RemoveTexture. Null comes
// back for a null name, or when a miss has no default to fall back on.
CTextureEntry* CTextureLoadManager::LoadTexture(const char* folder, const char* name) {
  if (!name) return nullptr;
  for (int32_t i = mCount - 1; i >= 0; --i) {
    STextureLoad& slot = mSlots[i];
    const bool sameFolder =
        (!folder && !slot.folder) || (folder && slot.folder && std::strcmp(folder, slot.folder) == 0);
    if (sameFolder && slot.name && std::strcmp(slot.name, name) == 0) {
      ++slot.refCount;
      ++gTextureLoadTally.shared;
      return slot.entries;
    }
  }
  CTextureEntry* entries = nullptr;
  char path[kMaxTexturePath + 1];
  const char* f = folder ? folder : "";
  const size_t n = std::strlen(f);
  // Folder "data:a" and name "b.tga" give "data:a:b.tga"; a folder already ending in a colon, or
  // an empty one, gets no separator.
  const char* separator = n && f[n - 1] != ':' ? ":" : "";
  const int written = std::snprintf(path, sizeof path, "%s%s%s", f, separator, name);
  // A path that would not fit is refused, never cut short into another file's name.
  if (mCount < kTextureSlots && written >= 0 && written <= kMaxTexturePath) entries = LoadFile(path);
  if (entries) {
    STextureLoad& slot = mSlots[mCount];
    slot.folder = CopyText(folder);
    slot.name = CopyText(name);
    slot.entries = entries;
    slot.refCount = 1;
    ++mCount;
    ++gTextureLoadTally.read;
    return entries;
  }
  // A full slot table, an overlong path and a failed read all end here. The default gains a
  // reference like any shared slot, so the caller need not know which picture it received.
  ++gTextureLoadTally.notFound;
  if (mDefault >= 0) {
    ++mSlots[mDefault].refCount;
    return mSlots[mDefault].entries;
  }
  return nullptr;
}

// Returns 1 when the last reference went and the slot was freed, 0 while others still hold it or
// when the entries are unknown.
int CTextureLoadManager::RemoveTexture(CTextureEntry* entries) {
  for (int32_t i = mCount - 1; i >= 0; --i) {
    if (mSlots[i].entries != entries) continue;
    if (--mSlots[i].refCount > 0) return 0;
    mSlots[i].Close();
    --mCount;
    if (i != mCount) {
      // The last slot fills the hole to keep 0 to mCount-1 dense: removing slot 2 of 5 moves slot
      // 4 to 2. The copy is shallow and takes over the pointers, so the old place is blanked to
      // leave one owner.
      mSlots[i] = mSlots[mCount];
      mSlots[mCount] = STextureLoad{};
      if (mDefault == mCount) mDefault = i;
    }
    if (mDefault == i && i == mCount) mDefault = -1;
    return 1;
  }
  return 0;
}

CTextureEntry* CTextureLoadManager::LoadFile(const char* path) {
  if (!path) return nullptr;
  // The option holds for one load: it is taken and cleared here, before anything can fail.
  int32_t option = mLoadOption;
  mLoadOption = 0;
  gTextureExtraPlanes = 0;
  // Relief planes follow the draw primitive's bump kind; without one the option is dropped.
  if (option == 2) {
    // Kind 1 gives two extra planes and so three entries, kind 3 one extra and two entries. A kind
    // outside 0 to 3 fails the load.
    switch (TextureBumpKind()) {
      case 0:
        option = 0;
        break;
      case 1:
      case 2:
        gTextureExtraPlanes = 2;
        break;
      case 3:
        gTextureExtraPlanes = 1;
        break;
      default:
        return nullptr;
    }
  }
  int32_t planes = 1 + gTextureExtraPlanes;
  int32_t width = 0, height = 0;
  // The zero pixel size makes the decoder use TextureBytesPerPixel, the same value that spaces the
  // planes below.
  void* data = TGALoadAndConvert(path, &width, &height, option, 0, 0);
  if (kvl_probe::gLog) {
    char line[320];
    std::snprintf(line, sizeof line, "probe: texture %s: %s", path, data ? "loaded" : "NOT LOADED");
    kvl_probe::gLog(line);
  }
  if (!data) return nullptr;
  auto* entries = new (std::nothrow) CTextureEntry[planes];
  if (!entries) {
    // Bit 4 also tells how the data was allocated: a wavelet is an object to delete, converted
    // pixels are a calloc block to free.
    if (gTextureLoadFlags & 4)
      delete static_cast<CCompBase*>(data);
    else
      std::free(data);
    return nullptr;
  }
  const uint32_t l = gTextureLoadFlags;
  uint32_t flags = TEFLAG_OWNS_DATA | ((l & 4) ? TEFLAG_COMPRESSED : 0);
  // The first match wins: relief planes and option 4 wrap and get no blend bits here, then bit 2
  // outranks bit 1, since a strongly transparent picture arrives with both set.
  if (l & 8)
    flags |= TEFLAG_WRAP_U | TEFLAG_WRAP_V;
  else if (option == 4)
    flags |= TEFLAG_WRAP_U | TEFLAG_WRAP_V | TEFLAG_OPTION4;
  else if (l & 2)
    flags |= 0x200;
  else
    flags |= (l & 1) ? 0x100 : 0;
  if (option == 8) flags = (flags & ~TEFLAG_BLEND_MASK) | 0x300;
  if (l & 0x20) flags |= TEFLAG_FLIP;
  // Moves load bits 8 and 9 to entry bits 6 and 7; the 0x300 set for a TGA becomes 0xC0.
  flags |= ((l >> 8) & 3) << 6;
  // Pictures the cache cannot wrap lose the bits.
  if (!CanWrapSize(width, height)) flags &= ~(TEFLAG_WRAP_U | TEFLAG_WRAP_V);
  const size_t planeBytes = static_cast<size_t>(width) * height * TextureBytesPerPixel();
  for (int32_t i = 0; i < planes; ++i) {
    CTextureEntry& e = entries[i];
    // Each entry but the last is marked as followed: with three planes, entries 0 and 1 carry the
    // bit.
    e.md_Flags = flags | (i + 1 < planes ? TEFLAG_FOLLOWED : 0);
    // Entries of a wavelet share the one object; plain pixels are split by plane, so at 64 by 64
    // and 4 bytes plane 1 starts at byte 16384.
    e.mData = (l & 4) ? data : static_cast<uint8_t*>(data) + planeBytes * i;
    e.SetSize(width, height);
    e.mRowLength = static_cast<int16_t>(width);
  }
  return entries;
}

int TextureLoadManager_Init() {
  if (gei_TLoadManager) return 0;
  gei_TLoadManager = new (std::nothrow) CTextureLoadManager;
  if (!gei_TLoadManager) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return gei_TLoadManager->Init();
}

int TextureLoadManager_Close() {
  if (!gei_TLoadManager) return 0;
  delete gei_TLoadManager;
  gei_TLoadManager = nullptr;
  return 1;
}

// ---- TGA ----

bool STGAHeader::Parse(const uint8_t* b) {
  // Two-byte fields are joined low byte first, so the result does not depend on the machine's byte
  // order: bytes 0x00, 0x01 read as 256.
  b_IdLength = b[0];
  b_ColourMapType = b[1];
  b_ImageCodeType = b[2];
  w_ColourMapLength = static_cast<uint16_t>(b[5] | b[6] << 8);
  b_ColourMapEntrySize = b[7];
  w_ImageWidth = static_cast<uint16_t>(b[12] | b[13] << 8);
  w_ImageHeight = static_cast<uint16_t>(b[14] | b[15] << 8);
  b_PixelSize = b[16];
  b_Descriptor = b[17];
  return b_ImageCodeType == 2 && (b_PixelSize == 16 || b_PixelSize == 24 || b_PixelSize == 32) && w_ImageWidth > 0 &&
         w_ImageHeight > 0;
}

// Map entries are rounded up to whole bytes: 256 entries of 15 bits take 512 bytes, so with no ID
// the pixels start at 530.
uint32_t STGAHeader::BytesBeforePixels() const {
  const uint32_t map = b_ColourMapType ? uint32_t{w_ColourMapLength} * ((b_ColourMapEntrySize + 7u) / 8u) : 0;
  return 18u + b_IdLength + map;
}

// A file that cannot be opened returns null without a log line. The caller frees the block with
// free.
uint8_t* STGAHeader::Load(const char* path, int32_t extraPlanes) {
  void* file = gFileOpen(path, "rb");
  if (!file) return nullptr;
  // The result is used as the file's length, not as a read position; both size checks depend on
  // that.
  const long size = gFileTell(file);
  uint8_t bytes[18];
  uint8_t* block = nullptr;
  // A file that is there but cannot be read as a picture is said so: the not-found picture that
  // takes its place would otherwise hide a damaged file.
  const char* refusal = nullptr;
  if (size <= 18 || gFileRead(bytes, 1, 18, file) != 18)
    refusal = "too short for a TGA header";
  else if (!Parse(bytes))
    refusal = "not an uncompressed 16, 24 or 32-bit TGA picture";
  if (!refusal) {
    // Counted in 64 bits because 65535 by 65535 at 4 bytes is about 17 billion, which would wrap
    // in 32 bits and pass the length check.
    const uint64_t pixelBytes = uint64_t{w_ImageWidth} * w_ImageHeight * (b_PixelSize / 8);
    const uint32_t start = BytesBeforePixels();
    if (pixelBytes + start > static_cast<uint64_t>(size)) {
      refusal = "pixels beyond the end of the file";
    } else if (start > 18 && gFileSeek(file, static_cast<long>(start - 18), 1) != 0) {
      refusal = "cut short while read";
    } else {
      block = static_cast<uint8_t*>(std::calloc(1, pixelBytes * (1 + extraPlanes)));
      if (!block) {
        refusal = "out of memory";
      } else if (gFileRead(block, 1, pixelBytes, file) != pixelBytes) {
        std::free(block);
        block = nullptr;
        refusal = "cut short while read";
      }
    }
  }
  gFileClose(file);
  if (refusal) LogRefusedTexture(path, refusal);
  return block;
}

// Reads one byte per pixel from behind the colour data, without logging a refusal. The seek is
// relative, so the 18 header bytes already read are subtracted.
uint8_t* STGAHeader::LoadBumpmap(const char* path) {
  void* file = gFileOpen(path, "rb");
  if (!file) return nullptr;
  const long size = gFileTell(file);
  uint8_t bytes[18];
  uint8_t* block = nullptr;
  if (size > 18 && gFileRead(bytes, 1, 18, file) == 18 && Parse(bytes)) {
    const uint64_t area = uint64_t{w_ImageWidth} * w_ImageHeight;
    const uint64_t pixelBytes = area * (b_PixelSize / 8);
    // The bump plane lies after the colour pixels and must be inside the file.
    if (BytesBeforePixels() + pixelBytes + area <= static_cast<uint64_t>(size) &&
        gFileSeek(file, static_cast<long>(BytesBeforePixels() - 18 + pixelBytes), 1) == 0) {
      block = static_cast<uint8_t*>(std::malloc(area));
      if (block && gFileRead(block, 1, area, file) != area) {
        std::free(block);
        block = nullptr;
      }
    }
  }
  gFileClose(file);
  // The plane is kept in the file's row order: the turn of a top-down picture was never written,
  // and each of its rows says so.
  if (block && (b_Descriptor & 0x20))
    for (uint32_t row = 0; row < w_ImageHeight; ++row)
      DebugStr(reinterpret_cast<const unsigned char*>("\x11" "assembler missing"));
  return block;
}

int32_t TextureBumpKind() { return gei_DrawPrimitive ? gei_DrawPrimitive->md_BumpKind : 0; }

bool STGAHeader::ConvertToEmbossBumpmap(uint8_t* pixels) const {
  const int32_t kind = TextureBumpKind();
  if (!pixels || b_PixelSize != 32 || w_ImageWidth != w_ImageHeight || (kind != 1 && kind != 3)) return false;
  // The block holds only the planes Load made room for.
  if (gTextureExtraPlanes < (kind == 1 ? 2 : 1)) return false;
  const size_t area = size_t{w_ImageWidth} * w_ImageHeight;
  uint8_t* second = pixels + area * 4;
  uint8_t* third = second + area * 4;
  for (size_t i = 0; i < area; ++i) {
    const uint8_t a = pixels[i * 4 + 3];
    if (kind == 1) {
      std::memset(second + i * 4, a / 2, 4);
      // Half the alpha is at most 127, so the XOR gives 127 minus it: alpha 200 puts 100 in the
      // second plane and 27 in the third.
      std::memset(third + i * 4, (a / 2) ^ 0x7F, 4);
    } else {
      std::memset(second + i * 4, a, 4);
    }
  }
  return true;
}

void WaveletName(const char* path, char* out, size_t size) {
  std::snprintf(out, size, "%s", path);
  const char* start = out;
  while (*start == '.') ++start;
  char* dot = std::strrchr(const_cast<char*>(start), '.');
  if (!dot || dot < start) return;
  const char* wct = "WCT";
  // Overwrites in place and never lengthens the name: "stone.tga" becomes "stone.WCT", "a.gz"
  // becomes "a.WC", and "a.jpeg" keeps its last letter as "a.WCTg".
  for (char* c = dot + 1; *c && *wct; ++c, ++wct) *c = *wct;
}

int32_t UncompressedConvert(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, int32_t,
                            int32_t destinationBytes, int32_t sourceBytes, int32_t) {
  using KellsUtilities::UPixels;
  const int32_t sourceCode = sourceBytes == 2   ? UPixels::k16BGRA
                             : sourceBytes == 3 ? UPixels::k24BGR
                                                : UPixels::k32BGRA;
  const int32_t destCode = destinationBytes == 2 ? UPixels::k16RGBA : UPixels::k32RGBA;
  UPixels from(sourceCode, const_cast<uint8_t*>(source), width, height, -1, nullptr);
  UPixels to(destCode, destination, width, height, -1, nullptr);
  from.SetAlphaDefault(255);
  to.SetAlphaThreshold(240);
  to.Convert(from, true);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  to.GetAverages(&r, &g, &b, &a);
  // Red sits in the lowest byte, then alpha, blue and green: r 1, g 2, b 3, a 4 give 0x02030401.
  gTextureAverageColour = uint32_t{r} | uint32_t{g} << 24 | uint32_t{b} << 16 | uint32_t{a} << 8;
  if (sourceBytes != 4) return 0;
  // Five percent of the pixels, cut to a whole number, decides between 3 and 1: at 64 by 64 an
  // alpha count of 204 is enough for 3. Sources without 32 bits have already returned 0.
  const float needed = static_cast<float>(width) * static_cast<float>(height) * 0.05f;
  return to.GetAlphaCount() >= static_cast<int32_t>(needed) ? 3 : 1;
}

bool ConvertedWorldPicture(const char* path) {
  const char* world;
  size_t length;
  if (!LevelWorldPath(path, world, length)) return false;
  for (const char* folder : kConvertedWorldFolders)
    if (LevelWorldIs(world, length, folder)) return true;
  return false;
}

// The caller owns the result; bit 4 of gTextureLoadFlags tells its kind. gTextureExtraPlanes must
// be set beforehand.
void* TGALoadAndConvert(const char* path, int32_t* width, int32_t* height, int32_t options, int32_t colourType,
                        int32_t bytesPerPixel) {
  if (!path) return nullptr;
  gTextureLoadFlags = 0;
  STGAHeader header;
  if (options & 1) {
    uint8_t* plane = header.LoadBumpmap(path);
    gTextureAverageColour = 0xFFFFFFFF;
    return plane;
  }
  char wavelet[1024];
  WaveletName(path, wavelet, sizeof wavelet);
  auto* wave = new (std::nothrow) CWaveLoad;
  if (wave && wave->LoadTexture(wavelet)) {
    const SWaveHeader& h = wave->ms_Header;
    uint32_t flags = 36;
    // 36 is the wavelet bit 4 plus the flip bit 0x20; 32-bit depth adds 1, or 3 when the header
    // asks for blending.
    if (h.depth == 32) flags += h.blend ? 3 : 1;
    gTextureLoadFlags = flags + h.flags * 256u;
    *width = h.width;
    *height = h.height;
    gTextureWaveData = wave;
    return wave;
  }
  delete wave;
  uint8_t* pixels = header.Load(path, gTextureExtraPlanes);
  if (!pixels) return nullptr;
  if (bytesPerPixel == 0) bytesPerPixel = TextureBytesPerPixel();
  *width = header.w_ImageWidth;
  *height = header.w_ImageHeight;
  // The relief planes are made from the source pixels before conversion, so the loop below
  // converts them like the picture itself.
  if (options & 2) {
    if (!header.ConvertToEmbossBumpmap(pixels)) {
      std::free(pixels);
      return nullptr;
    }
    gTextureLoadFlags |= 8;
  }
  gTextureLoadFlags |= 0x300;
  const int32_t sourceBytes = header.b_PixelSize / 8;
  const size_t area = size_t{header.w_ImageWidth} * header.w_ImageHeight;
  const int32_t planes = 1 + gTextureExtraPlanes;
  auto* out = static_cast<uint8_t*>(std::calloc(1, area * bytesPerPixel * planes + 4));
  if (!out) {
    std::free(pixels);
    return nullptr;
  }
  for (int32_t p = 0; p < planes; ++p)
    gTextureLoadFlags |=
        static_cast<uint32_t>(UncompressedConvert(out + p * area * bytesPerPixel, pixels + p * area * sourceBytes,
                                                  *width, *height, colourType, bytesPerPixel, sourceBytes, 0));
  // Bit 2 moves the picture from the 0x100 to the 0x200 blend flag in LoadFile; bit 1 is required,
  // so pictures without 32 bits are left alone.
  if (gModBkwWorlds && (gTextureLoadFlags & 1) && ConvertedWorldPicture(path)) gTextureLoadFlags |= 2;
  std::free(pixels);
  return out;
}
