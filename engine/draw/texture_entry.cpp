/*
 * Keeps the pictures that the cache places in its pages, and the counted references through which
 * meshes share them. A CTextureEntry owns its pixels, a destination size that can be halved in
 * steps, and a sort key built from distance, size and flags. A CsTexture holds the array of
 * entries for one material, filled with an adopted entry, a made one, or frames from
 * gei_TLoadManager, loaded at once or later through the gDelayedLoads queue. Compressed pictures
 * share one decode buffer, so a pointer from GetData lasts only until the next decode.
 */
#include "engine/draw/texture_entry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "host/arena.h"
#include "host/msl.h"

int32_t gFrequencyTable[16] = {};
int32_t gFrequencyIndex = 0;

namespace {
alignas(16) uint8_t gProcTextureStorage[kProcTextureBufferBytes];
}
uint8_t* gProcTextureBuffer = gProcTextureStorage;

CsTexture* gDelayedLoads[kDelayedLoadPlaces] = {};
int32_t gDelayedLoadCount = 0;
int32_t gDelayedLoadsDone = 0;

void InitFrequencyTable() {
  for (int i = 0; i < 16; ++i) gFrequencyTable[i] = 16 - i;
  gFrequencyIndex = 0;
}

void CycleFrequencyTable() {
  gFrequencyIndex = static_cast<int32_t>(gei_Display.md_FrameCounter % 16);
  // Weights fall with age, going backwards from the current slot. At frame 18 the index is 2, so
  // slot 2 weighs 16, slot 1 weighs 15, slot 15 weighs 13 and slot 3 weighs 1. Adding 16 keeps the
  // remainder from going negative.
  for (int i = 0; i < 16; ++i) gFrequencyTable[(gFrequencyIndex + 16 - i) % 16] = 16 - i;
}

int32_t TextureBytesPerPixel() {
  const int32_t format = gei_TextureSettings.mTexelFormat;
  return format >= 0 && format < 6 ? kBytesPerPixel[format] : 2;
}

int32_t TextureCloseness(float distance) {
  const float value = (1.5f - distance) * 2047.0f;
  int32_t whole;
  // Converting NaN or an out-of-range float to int is undefined in C++, so those cases are settled
  // before the cast.
  if (std::isnan(value))
    whole = 0;
  else if (value >= 2147483648.0f)
    whole = 4095;
  else if (value <= -2147483649.0f)
    whole = 0;
  else
    whole = static_cast<int32_t>(value);
  // Twelve bits are all CalcKey has room for below its flag bits. Distance 1.0 gives 1023 and
  // distance 0 gives 3070.
  return whole & 0xFFF;
}

// The bit test clears the lowest set bit: 64 & 63 is 0, but 48 & 47 leaves 32. Zero would pass it,
// hence the check that width is positive.
bool CanWrapSize(int32_t width, int32_t height) { return width > 0 && width == height && (width & (width - 1)) == 0; }

bool CanWrap(const CTextureEntry* entry) { return entry && CanWrapSize(entry->mSrcWidth, entry->mSrcHeight); }

void FlipRows(uint8_t* pixels, int32_t rowBytes, int32_t height) {
  const int32_t bytes = rowBytes & ~7;
  if (!pixels || height < 2 || bytes < 8) return;
  uint8_t swap[8];
  // With an odd height the middle row stays put: 5 rows swap 0 with 4 and 1 with 3.
  for (int32_t r = 0; r < height / 2; ++r) {
    uint8_t* a = pixels + static_cast<size_t>(r) * rowBytes;
    uint8_t* b = pixels + static_cast<size_t>(height - 1 - r) * rowBytes;
    for (int32_t i = 0; i < bytes; i += 8) {
      std::memcpy(swap, a + i, 8);
      std::memcpy(a + i, b + i, 8);
      std::memcpy(b + i, swap, 8);
    }
  }
}

namespace {
uint64_t gTextureEntrySerial = 0;
}  // namespace

CTextureEntry::CTextureEntry() : mUsage(&mOwnUsage), mSerial(++gTextureEntrySerial) {}

CTextureEntry::~CTextureEntry() {
  // The compressed flag decides how mData is released, so it must change together with the
  // pointer: an object needs delete, a plain block needs free.
  if (md_Flags & TEFLAG_COMPRESSED)
    delete static_cast<CCompBase*>(mData);
  else
    std::free(mData);
  std::free(mSecondData);
}

int CTextureEntry::Create(int32_t size, int32_t levels) {
  const size_t bytes = static_cast<size_t>(size) * size * TextureBytesPerPixel();
  void* data = size > 0 ? std::calloc(1, bytes) : nullptr;
  if (!data) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  mData = data;
  mSrcWidth = mSrcHeight = mDestWidth = mDestHeight = static_cast<int16_t>(size);
  mRowLength = static_cast<int16_t>(size);
  // The levels go into the allowed count in bits 6 and 7, so they must be 0 to 3; 4 would spill
  // into the blend bits. The cut-downs left stay 0 until ResetEntry copies them over. CalcKey
  // reads these flags, so it comes after.
  md_Flags = static_cast<uint32_t>(levels) * 64 + BestSize(size) + TEFLAG_OWNS_DATA;
  CalcKey();
  return 1;
}

void CTextureEntry::SetSize(int32_t width, int32_t height) {
  mSrcWidth = mDestWidth = static_cast<int16_t>(width);
  mSrcHeight = mDestHeight = static_cast<int16_t>(height);
  md_Flags = (md_Flags & ~TEFLAG_SIZE_MASK) | static_cast<uint32_t>(BestSize(width > height ? width : height));
  CalcKey();
}

int CTextureEntry::Close() {
  // The follower is found as this[1], so an entry with this flag must sit directly before it in an
  // array. The call recurses, so a chain of followers closes to its end.
  if (md_Flags & TEFLAG_FOLLOWED) {
    // A following plane lies in this entry's block (or shares its picture object): freed once, below.
    this[1].mData = nullptr;
    this[1].Close();
  }
  // Has to happen before md_Flags is overwritten below, which drops the held bit.
  if ((md_Flags & TEFLAG_HELD) && gei_TCache) gei_TCache->Remove(this);
  if (md_Flags & TEFLAG_COMPRESSED)
    delete static_cast<CCompBase*>(mData);
  else
    std::free(mData);
  std::free(mSecondData);
  mData = mSecondData = nullptr;
  mSrcWidth = mSrcHeight = mDestWidth = mDestHeight = 0;
  // Size class 5 is what BestSize gives for 0. With the compressed and followed bits gone and the
  // pointers null, a second Close or the destructor has nothing left to release.
  md_Flags = 5;
  mKey &= 0x0FFF0000;
  return 1;
}

uint32_t CTextureEntry::GetBlendingMode() const {
  static constexpr uint32_t kBase[4] = {0x1256, 0x2756, 0x556, 0x200552};
  uint32_t mode = kBase[(md_Flags >> 8) & 3];
  if (IsWrapping() && gei_System.ms_RenderSystemKind != 4) mode += 0x400000;
  if (md_Flags & TEFLAG_UV_FIXUP) mode += 0x7000000;
  return mode;
}

// Gives the index in kPageSides of the smallest page that fits: 65 needs class 1 (128), while 64
// fits class 2.
int32_t CTextureEntry::BestSize(int32_t size) {
  if (size > 128) return 0;
  if (size > 64) return 1;
  if (size > 32) return 2;
  if (size > 16) return 3;
  if (size > 8) return 4;
  return 5;
}

int32_t CTextureEntry::GetBestSize() const {
  // Three is the most the field can hold, so nothing has been cut and the stored class still
  // applies. Otherwise the current width decides.
  if (CutDownsLeft() == 3) return static_cast<int32_t>(md_Flags & TEFLAG_SIZE_MASK);
  return BestSize(mDestWidth);
}

void* CTextureEntry::GetData() {
  if (!(md_Flags & TEFLAG_COMPRESSED)) return mData;
  if (!mData) return nullptr;
  SUnpackDestination destination = {gProcTextureBuffer, mSrcWidth, mSrcHeight, mSrcWidth * TextureBytesPerPixel()};
  static_cast<CCompBase*>(mData)->Decompress(&destination);
  return gProcTextureBuffer;
}

void* CTextureEntry::GetCorrectedData() {
  auto* data = static_cast<uint8_t*>(GetData());
  if (!data) return nullptr;
  const int32_t rowBytes = mSrcWidth * TextureBytesPerPixel();
  const bool flip = (md_Flags & TEFLAG_FLIP) != 0;
  if (md_Flags & TEFLAG_COMPRESSED) {
    // Flips only when the wanted and the decoded orientation differ; if both are flipped, the rows
    // are already right.
    if (flip != (static_cast<CCompBase*>(mData)->IsNaturallyFlipped() != 0)) FlipRows(data, rowBytes, mSrcHeight);
  } else if (flip) {
    FlipRows(data, rowBytes, mSrcHeight);
  }
  return data;
}

void CTextureEntry::FlushEntryFlags() {
  if (IsLocked() && !gei_System.SceneChanged()) msl_assertion_failed("locked", __FILE__, __LINE__);
  md_Flags &= ~(TEFLAG_HELD | TEFLAG_QUEUED | TEFLAG_LOCKED);
}

// Changes the flag alone; the lock bit in mKey follows at the next CalcKey.
void CTextureEntry::Lock() {
  if (!gei_System.SceneChanged()) msl_assertion_failed("scene changed", __FILE__, __LINE__);
  md_Flags |= TEFLAG_LOCKED;
}

void CTextureEntry::Unlock() {
  if (!gei_System.SceneChanged()) msl_assertion_failed("scene changed", __FILE__, __LINE__);
  md_Flags &= ~TEFLAG_LOCKED;
}

bool CTextureEntry::CanCutDown() const {
  if (CutDownsLeft() == 0) return false;
  return !(IsWrapping() && mDestWidth <= 8);
}

void CTextureEntry::CutDown() {
  if (CutDownsLeft() == 0) msl_assertion_failed("cut-downs left", __FILE__, __LINE__);
  // Returns without using up a cut-down, so a loop must test CanCutDown rather than wait for
  // CutDownsLeft to reach 0.
  if (IsWrapping() && mDestWidth == 8) return;
  // Rounding up keeps a side from reaching 0: 5 becomes 3, and 1 stays 1.
  mDestWidth = static_cast<int16_t>((mDestWidth + 1) / 2);
  mDestHeight = static_cast<int16_t>((mDestHeight + 1) / 2);
  // Takes one from the count in bits 4 and 5. At 0 it would borrow from the allowed count above,
  // hence the check at the top.
  md_Flags -= 0x10;
  CalcKey();
}

void CTextureEntry::CalcKey() {
  // Closeness outweighs size in the order. Distance 1.0 at 64 x 32 gives 1023 * 65536 + 64 * 256 +
  // 32 = 67059744. Even at 256 x 256 the carry stays below bit 29, so locked and never-cut entries
  // sort after the rest.
  int32_t key = TextureCloseness(mDistance) * 65536 + mDestWidth * 256 + mDestHeight;
  if (IsLocked()) key += 1 << 29;
  if (md_Flags & TEFLAG_NEVER_CUT) key += 1 << 30;
  mKey = key;
}

void CTextureEntry::ResetEntry() {
  md_Flags &= ~TEFLAG_CACHE_BITS;
  // Copies the allowed count from bits 6 and 7 down to the count left: 0x40 becomes 0x10, one
  // cut-down.
  md_Flags = (md_Flags & ~TEFLAG_ENTRY_MIPMAP_STORE_FILTER) | ((md_Flags >> 2) & TEFLAG_ENTRY_MIPMAP_STORE_FILTER);
  // Rounds up to a multiple of 8: 20 becomes 24, and 24 stays.
  mDestWidth = static_cast<int16_t>((mSrcWidth + 7) & ~7);
  mDestHeight = static_cast<int16_t>((mSrcHeight + 7) & ~7);
  mKey = TextureCloseness(mDistance) * 65536 + mDestWidth * 256 + mDestHeight;
  if (md_Flags & TEFLAG_NEVER_CUT) mKey += 1 << 30;
}

// ---- material references ----

void* CsTexture::operator new(size_t size) { return kvl::ArenaAllocZeroed(size); }
void* CsTexture::operator new[](size_t size) { return kvl::ArenaAllocZeroed(size); }
void CsTexture::operator delete(void* block) { kvl::ArenaFree(block); }
void CsTexture::operator delete[](void* block) { kvl::ArenaFree(block); }

void CsTexture::Reset() {
  mpTexture = nullptr;
  mpTextureInfo = nullptr;
  mpps_TEntry = nullptr;
  mFrameCount = 0;
  mRefCount = 0;
}

int CsTexture::Load(CTextureEntry* entry) {
  mpps_TEntry = static_cast<CTextureEntry**>(std::calloc(1, sizeof(CTextureEntry*)));
  if (!mpps_TEntry) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  mpps_TEntry[0] = entry;
  // Marks a single entry that did not come from the load manager. Being negative, it also makes
  // the frame loops run zero times.
  mFrameCount = -32768;
  mRefCount = 1;
  return 1;
}

int CsTexture::Load(sTexture* texture, sTextureInfo* info) {
  // Already loaded: only the user count grows, and the arguments are not looked at.
  if (mpps_TEntry) {
    ++mRefCount;
    if (mFrameCount > 0 && (mpTexture->us_TextureFlags & 0x30))
      for (int i = 0; i < mFrameCount; ++i)
        if (CanWrap(mpps_TEntry[i])) mpps_TEntry[i]->md_Flags |= TEFLAG_WRAP_U | TEFLAG_WRAP_V;
    return 1;
  }
  mpTexture = texture;
  mpTextureInfo = info;
  const int32_t frames = (texture->us_TextureFlags & 0x80) ? 1 : info->us_NumNames;
  // Zeroed, so a reference whose frames are not loaded yet draws and closes nothing.
  mpps_TEntry = static_cast<CTextureEntry**>(std::calloc(frames > 0 ? frames : 1, sizeof(CTextureEntry*)));
  if (!mpps_TEntry) {
    gei_ErrorHandler.Push(2, kErrOutOfMemory);
    return 0;
  }
  if (texture->us_TextureFlags & 0x80) {
    auto* entry = new (std::nothrow) CTextureEntry[1];
    const auto* record = V3E2At<uint8_t>(info->p_Names);
    // The side is stored high byte first: bytes 1 and 0 give 256.
    int32_t side = record ? record[6] << 8 | record[7] : 0;
    // A made texture is a cache page's worth at most.
    if (side < 1 || side > 256) side = 0;
    if (!entry || !side || !entry->Create(side, 1)) {
      delete[] entry;
      std::free(mpps_TEntry);
      mpps_TEntry = nullptr;
      gei_ErrorHandler.Push(2, kErrOutOfMemory);
      return 0;
    }
    // Exactly its own data, blending kind 2 and one cut-down: no size class is kept, and none is
    // read, since only an entry allowed three cut-downs reports its stored class.
    entry->md_Flags = 0x1000240;
    mpps_TEntry[0] = entry;
    mFrameCount = -32768;
    mRefCount = 1;
    return 1;
  }
  // Set before loading, because LoadTextureFromDisk loops up to it.
  mFrameCount = static_cast<int16_t>(info->us_NumNames);
  mRefCount = 1;
  if ((gei_TextureSettings.mFlags & 0x40000000u) && gDelayedLoadCount < kDelayedLoadPlaces)
    gDelayedLoads[gDelayedLoadCount++] = this;
  else
    LoadTextureFromDisk();  // also when the delayed queue is full: nothing is left unloaded
  return 1;
}

int CsTexture::ReLoad(CsTexture* other) { return Load(other->mpTexture, other->mpTextureInfo); }

int CsTexture::LoadTextureFromDisk() {
  if (!gei_TLoadManager || !mpps_TEntry || !mpTextureInfo->p_Names) return 0;
  const uint16_t flags = mpTexture->us_TextureFlags;
  for (int32_t i = 0; i < mFrameCount; ++i) {
    // The highest of the three flags wins; with none set, mLoadOption keeps its value.
    if (flags & 0x4000)
      gei_TLoadManager->mLoadOption = 8;
    else if (flags & 0x2000)
      gei_TLoadManager->mLoadOption = 4;
    else if (flags & 0x1000)
      gei_TLoadManager->mLoadOption = 2;
    CTextureEntry* entry = gei_TLoadManager->LoadTexture(V3E2At<char>(mpTextureInfo->p_Folder), V3E2At<char>(mpTextureInfo->p_Names) + 20 * i);
    // A frame that fails to load stays null in its slot, which Close skips.
    mpps_TEntry[i] = entry;
    if (!entry) continue;
    // Only a square with a power-of-two side may wrap; the cache's page classes need it.
    if (!CanWrap(entry)) continue;
    if (flags & 0x10) entry->md_Flags |= TEFLAG_WRAP_U;
    if (flags & 0x20) entry->md_Flags |= TEFLAG_WRAP_V;
  }
  return 1;
}

int CsTexture::Close() {
  if (!mpps_TEntry) msl_assertion_failed("entries", __FILE__, __LINE__);
  if (--mRefCount != 0) return 0;
  if (mFrameCount == -32768) {
    if (mpps_TEntry[0]) {
      mpps_TEntry[0]->Close();
      if (mpTexture) delete[] mpps_TEntry[0];  // made here; an adopted entry stays its owner's
    }
  } else if (gei_TLoadManager) {
    for (int32_t i = 0; i < mFrameCount; ++i)
      if (mpps_TEntry[i]) gei_TLoadManager->RemoveTexture(mpps_TEntry[i]);
  }
  // A closed reference must leave the queue, or DelayedLoad_LoadTextures would still call it. The
  // later ones move down, keeping their order.
  for (int32_t i = 0; i < gDelayedLoadCount; ++i)
    if (gDelayedLoads[i] == this) {
      std::memmove(&gDelayedLoads[i], &gDelayedLoads[i + 1], (gDelayedLoadCount - i - 1) * sizeof(CsTexture*));
      --gDelayedLoadCount;
      break;
    }
  std::free(mpps_TEntry);
  mpps_TEntry = nullptr;
  return 1;
}

// Reads the material's own count, since mFrameCount may hold the -32768 mark.
int32_t CsTexture::GetFrameCount() const { return mpTextureInfo ? mpTextureInfo->us_NumNames : 0; }

int DelayedLoad_LoadTextures() {
  if (gDelayedLoadCount == 0) return 0;
  for (int32_t i = 0; i < gDelayedLoadCount; ++i) gDelayedLoads[i]->LoadTextureFromDisk();
  gDelayedLoadsDone += gDelayedLoadCount;
  gDelayedLoadCount = 0;
  return 1;
}

CTextureEntry* TextureRecordEntry(const uint8_t* record) {
  if (!record) return nullptr;
  // Only the frame table is read: callers may hand a record no longer than that.
  CTextureEntry** frames;
  // Copied bytewise, as a raw record promises no pointer alignment.
  std::memcpy(&frames, record + offsetof(CsTexture, mpps_TEntry), sizeof frames);
  return frames ? frames[0] : nullptr;
}
