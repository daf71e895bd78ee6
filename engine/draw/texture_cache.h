// The texture cache: each frame the entries about to be drawn are packed into
// square GL pages, far and reducible pictures cut down before anything is evicted.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/texture_entry.h"

inline constexpr int32_t SURFACESIZES = 6;
inline constexpr int32_t kPageSides[SURFACESIZES] = {256, 128, 64, 32, 16, 8};
inline constexpr int32_t kPageSizes[SURFACESIZES + 1] = {256, 128, 64, 32, 16, 8, 2};
inline constexpr int32_t kMaxPagesPerClass = 256;
inline constexpr int32_t kMaxEntriesPerPage = 127;

inline constexpr uint32_t CACHEFLAG_RESHUFFLE = 0x1;
inline constexpr uint32_t CACHEFLAG_PADDED = 0x2;
inline constexpr uint32_t CACHEFLAG_INITIALISED = 0x20000000;
inline constexpr uint32_t CACHEFLAG_LOGGING = 0x40000000;

inline constexpr uint32_t PAGEFLAG_POSITION_LOCKED = 0x1;
inline constexpr uint32_t PAGEFLAG_WRAPPING = 0x2;
inline constexpr uint32_t PAGEFLAG_SMALLEST = 0x4;

inline constexpr const char* kStreamName = "tcache.log";

// Slots of the run's probe counters (kvl_probe::gCounters) that the cache adds to.
inline constexpr int kProbeTexPack = 7, kProbeTexUpload = 8, kProbeTexQueued = 12, kProbeTexExec = 13,
                     kProbeTexPrepare = 36, kProbeTexNull = 37, kProbeTexIgnored = 38, kProbeTexHeld = 39;

class CTextureLink {
 public:
  int CalcUsage(int32_t unused);
  // Stamps the page as written this frame and sends it up; the unlock's result.
  int PageUpdated();
  bool IsPositionLocked() const { return mPage->mFlags & PAGEFLAG_POSITION_LOCKED; }

  CTextureBase* mPage = nullptr;
  CTextureEntry* mEntries = nullptr;
  int32_t mFreeArea = 0;
  int32_t mUsedArea = 0;
  int32_t mScore = 0;
  int32_t mLastUpdate = -1;
  int32_t mLockedArea = 0;
};

struct SAvailableQuad {
  int32_t x, y, width, height, key;
};

struct SPlacement {
  int32_t x, y, width, height;
  CTextureEntry* ps_TextureEntry;
};

class CTextureCache {
 public:
  CTextureCache();
  ~CTextureCache();

  int Init(int32_t unused);
  int ReInitialize(int32_t format);
  int Close();
  void Refresh();
  void Prepare(CTextureEntry* entry, float distance);
  int Execute();
  void Remove(CTextureEntry* entry);
  void Flush(uint32_t flags);
  void SetUITextureSize() { mInterfaceTextureSize = 16; }

  // Page counts and quality from how many 256 x 256 pages the texture memory holds.
  void DecidePages(int32_t n);
  int AutoDetectPageCreation();
  int AutoCreateSurfaces();
  int CreateSurfaces(int32_t cls, int32_t count, int32_t format, int32_t flags);
  void DestroySurfaces();
  void SortTextures();
  void SortEntries();
  void Entry_Specific_Compress(CTextureEntry** entries, int32_t count, int32_t level, int32_t target);
  // The cut-down levels below the forced level, unconditionally.
  void AutoMipmap(CTextureEntry** entries, int32_t count);
  // The levels from the forced level on while the pending area exceeds the free page area.
  void Entry_Compress(CTextureEntry** entries, int32_t count);
  // entries[first..last] by key, smallest first.
  void Entry_QSortInit(CTextureEntry** entries, int32_t first, int32_t last);
  // Locks and unlocks the first page of the class of that side count times: texel bytes moved per
  // 16 profiler cycles; 0 without such a page or when a lock or unlock fails.
  float TestUploadSpeed(int32_t size, int32_t count);
  int GenerateTexturePages();
  int PackTextures();
  int ArrangeNonwrappingTextures(std::vector<CTextureEntry*>& candidates, SPlacement* placements, int32_t side);
  int UploadToVRAM(CTextureLink* link, const SPlacement& placement, CTextureEntry* entry);
  void MergeListsConditional(CTextureEntry* oldEntries);
  int PortCacheGrow(CTextureEntry* entry);
  int AddPage(int32_t cls);
  void BalanceCache_FreeLockedTextureSpace();
  void BalanceCache_LevelSurfaceUsage();
  // Empties the page; with queueUsed its entries used this frame go back on the pending list.
  void BalanceCache_ClearTexture(CTextureLink* link, bool queueUsed = true);
  void SortPending();
  bool Reshuffling() const { return md_Flags & CACHEFLAG_RESHUFFLE; }
  int32_t Available(int32_t cls) const { return mReusable[cls] - mNextReusable[cls]; }
  float ShareLeft(int32_t cls) const;
  void LogPrepare(CTextureEntry* entry, float distance);
  void LogFrameMark();

  CTextureLink* mLinks[SURFACESIZES][kMaxPagesPerClass] = {};
  int32_t mPageCount[SURFACESIZES] = {};
  int32_t mReusable[SURFACESIZES] = {};
  int32_t mNextReusable[SURFACESIZES] = {};
  int32_t mFreeLockedLimit = 4;
  float mClassShare[SURFACESIZES] = {0.5f, 0.25f, 0.17f, 0.065f, 0.012f, 0.003f};
  int32_t mClassPages[SURFACESIZES] = {};
  CTextureEntry* mPending = nullptr;
  uint32_t md_Flags = 0;
  int32_t mFreeArea = 0, mUsedArea = 0, mPageArea = 0, mPendingArea = 0;
  int32_t mSizeMask = 7;
  int32_t mPaddedCells = 0;
  int32_t mLargestPageSide = 2;
  int32_t mInterfaceTextureSize = 16;
  int32_t mQuality = 0;
  int32_t mForcedLevels = 0;
  float mUVScale = 1.0f;
  float mBandLimits[5] = {};
  int32_t mWidestTried = 0, mTallestTried = 0;
  int32_t mQualityOverride = 0;
  int32_t mArrangementCut = 0;
  int32_t mFormat = 4;
  std::vector<CTextureEntry*> mSortArray;
};

extern CTextureCache* gei_TCache;
int TCache_Init(int32_t unused);
int TCache_Close();

// Set by the game when the launcher asks for a far zoom, a free camera or a
// longer draw distance: only then may the cache add pages past its start-up size.
extern bool gTextureCacheMayGrow;

extern uint32_t gTextureCutDowns, gTextureSizeSteps, gTextureQuadsPlaced, gTextureQuadsPending, gTexturePageUpdates,
    gPortCachePagesOpened, gPortCachePagesAdded;
