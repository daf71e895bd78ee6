// Engine textures: the entry the cache places in its pages, the page texture
// interface, compressed pictures decoded on request, and a mesh's reference to the textures of one material.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/models/v3e2.h"

class CTextureEntry;
class CTextureLink;

// A square GL page of the texture cache; the render system makes the real one.
class CTextureBase {
 public:
  virtual int Create(int32_t width, int32_t height, int32_t format, int32_t flags) = 0;
  virtual int Destroy() = 0;
  virtual int GetTexture() = 0;
  virtual int32_t GetPixelCount() = 0;
  virtual int LockSurface() = 0;
  virtual int UnlockSurface() = 0;
  virtual int MipmapsUsed() = 0;
  virtual int Download(CTextureEntry* entry, int32_t x, int32_t y) = 0;
  virtual float TestUploadSpeed() = 0;
  virtual ~CTextureBase() = default;
  // Bit 28 belongs to the texture and survives every change.
  uint32_t SetFlags(uint32_t flags) { return mFlags = (flags & ~0x10000000u) | (mFlags & 0x10000000u); }

  uint32_t mFlags = 0;
  int32_t mWidth = 0, mHeight = 0, mPitch = 0;
};

// The buffer a compressed picture decodes into.
struct SUnpackDestination {
  void* pv_Data;
  int32_t i_Width;
  int32_t i_Height;
  int32_t i_Pitch;
};

class CCompBase {
 public:
  virtual ~CCompBase() = default;
  virtual int Blit(SUnpackDestination* destination, int flip) = 0;
  virtual int Decompress(SUnpackDestination* destination) = 0;
  virtual uint32_t AverageColor() = 0;
  virtual int IsNaturallyFlipped() { return 0; }
};

struct SUsage {
  uint8_t hits[16];
  int32_t total;
  int32_t recent;
};

// Recency weights of the 16 frame slots and the current slot.
extern int32_t gFrequencyTable[16];
extern int32_t gFrequencyIndex;
void InitFrequencyTable();
void CycleFrequencyTable();

// Bytes of one texel of the current texture format.
int32_t TextureBytesPerPixel();

// The shared buffer compressed pictures decode into: room for one 256 x 256
// picture of 4-byte texels. It has its own storage, so geometry written to
// render memory before the cache's upload is never overwritten by a decode.
inline constexpr size_t kProcTextureBufferBytes = 256 * 256 * 4;
extern uint8_t* gProcTextureBuffer;

inline constexpr uint32_t TEFLAG_SIZE_MASK = 0x7;
inline constexpr uint32_t TEFLAG_ENTRY_MIPMAP_STORE_FILTER = 0x30;
inline constexpr uint32_t TEFLAG_ENTRY_MIPMAP_STORE_LEVEL0 = 0x0;
inline constexpr uint32_t TEFLAG_ALLOWED_MASK = 0xC0;
inline constexpr uint32_t TEFLAG_BLEND_MASK = 0x300;
inline constexpr uint32_t TEFLAG_SECOND_DATA = 0x400;
inline constexpr uint32_t TEFLAG_HELD = 0x1000;
inline constexpr uint32_t TEFLAG_QUEUED = 0x2000;
inline constexpr uint32_t TEFLAG_LOCKED = 0x4000;
inline constexpr uint32_t TEFLAG_CACHE_BITS = 0xF000;
inline constexpr uint32_t TEFLAG_WRAP_U = 0x10000;
inline constexpr uint32_t TEFLAG_WRAP_V = 0x20000;
inline constexpr uint32_t TEFLAG_FLIP = 0x40000;
inline constexpr uint32_t TEFLAG_NEVER_CUT = 0x80000;
inline constexpr uint32_t TEFLAG_SPRITE = 0x200000;
inline constexpr uint32_t TEFLAG_FOLLOWED = 0x800000;
inline constexpr uint32_t TEFLAG_OWNS_DATA = 0x1000000;
inline constexpr uint32_t TEFLAG_NEVER_PREPARED = 0x2000000;
inline constexpr uint32_t TEFLAG_UV_FIXUP = 0x4000000;
inline constexpr uint32_t TEFLAG_OPTION4 = 0x8000000;
inline constexpr uint32_t TEFLAG_COMPRESSED = 0x10000000;
inline constexpr uint32_t TEFLAG_USED = 0x40000000;
inline constexpr uint32_t TEFLAG_CENTRE = 0x80000000;

class CTextureEntry {
 public:
  CTextureEntry();
  ~CTextureEntry();
  CTextureEntry(const CTextureEntry&) = delete;
  CTextureEntry& operator=(const CTextureEntry&) = delete;

  int Create(int32_t size, int32_t levels);
  void SetSize(int32_t width, int32_t height);
  int Close();
  uint32_t GetBlendingMode() const;
  static int32_t BestSize(int32_t size);
  int32_t GetBestSize() const;
  void* GetData();
  void* GetCorrectedData();
  void FlushEntryFlags();
  void Lock();
  void Unlock();
  bool IsLocked() const { return md_Flags & TEFLAG_LOCKED; }
  bool IsWrapping() const { return md_Flags & (TEFLAG_WRAP_U | TEFLAG_WRAP_V); }
  void StoreAsWrapping() { md_Flags |= TEFLAG_WRAP_U; }
  int32_t GetSrcWidth() const { return mSrcWidth; }
  int32_t GetSrcHeight() const { return mSrcHeight; }
  int32_t GetDestWidth() const { return mDestWidth; }
  int32_t GetDestHeight() const { return mDestHeight; }
  int32_t CutDownsLeft() const { return (md_Flags >> 4) & 3; }
  int32_t CutDownsAllowed() const { return (md_Flags >> 6) & 3; }
  bool CanCutDown() const;
  // Halves the dest size once, using up one cut-down.
  void CutDown();
  void CalcKey();
  // Back to idle: cache bits cleared, cut-downs restored, dest size the source size (to 8s).
  void ResetEntry();

  SUsage* mUsage;
  CTextureEntry* mNext = nullptr;
  uint32_t md_Flags = 0;
  int16_t mSrcWidth = 0, mSrcHeight = 0;
  int16_t mDestWidth = 0, mDestHeight = 0;
  CTextureLink* mLink = nullptr;
  CTextureBase* mPageTexture = nullptr;
  float mUVExtentU = 0, mUVExtentV = 0;
  float mUVOriginU = 0, mUVOriginV = 0;
  float mDistance = 0;
  int16_t mRowLength = 0;
  int32_t mKey = 0;
  void* mSecondData = nullptr;
  void* mData = nullptr;
  uint32_t mSpare = 0;
  SUsage mOwnUsage = {};
  // Order of making, counted across the process: the render list sorts a page's faces by it, as
  // their addresses differ from run to run and would change which of two touching faces shows.
  uint64_t mSerial;
};

// Closeness of a distance: the low 12 bits of (1.5 - distance) x 2047, truncated.
int32_t TextureCloseness(float distance);

// A square with a power-of-two side: the only pictures that may be stored as wrapping (the cache's
// page classes need it). Every place that sets or checks the wrap bits asks here.
bool CanWrapSize(int32_t width, int32_t height);
bool CanWrap(const CTextureEntry* entry);

// Swaps rows r and height - 1 - r in whole 8-byte units of each row.
void FlipRows(uint8_t* pixels, int32_t rowBytes, int32_t height);


// A mesh material's textures, shared by every instance of the mesh and counted.
class CsTexture {
 public:
  static void* operator new(size_t size);
  static void* operator new[](size_t size);
  static void operator delete(void* block);
  static void operator delete[](void* block);

  void Reset();
  int Load(CTextureEntry* entry);
  int Load(sTexture* texture, sTextureInfo* info);
  int ReLoad(CsTexture* other);
  int LoadTextureFromDisk();
  int Close();
  int32_t GetFrameCount() const;

  sTexture* mpTexture = nullptr;
  sTextureInfo* mpTextureInfo = nullptr;
  CTextureEntry** mpps_TEntry = nullptr;
  int16_t mFrameCount = 0;
  int16_t mRefCount = 0;
};

// The first frame's texture entry of a texture object (the CsTexture a model's texture record names),
// or null.
CTextureEntry* TextureRecordEntry(const uint8_t* record);

inline constexpr int32_t kDelayedLoadPlaces = 256;
extern CsTexture* gDelayedLoads[kDelayedLoadPlaces];
extern int32_t gDelayedLoadCount;
// References loaded from the queue since start, for the log's summary at level exit.
extern int32_t gDelayedLoadsDone;
int DelayedLoad_LoadTextures();
