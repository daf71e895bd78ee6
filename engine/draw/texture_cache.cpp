/*
 * Keeps the frame's textures packed in a limited set of pages. Refresh opens a frame by ageing the
 * usage counts and emptying the queue, Prepare marks an entry used and queues it when no page
 * holds it, and Execute places the queue. Before placing, SortTextures measures and orders the
 * pages, and SortEntries cuts down queued entries when room is short; the second relies on the
 * areas summed by the first. Entries hang in a list on their page or in mPending, both through
 * mNext, so an entry can be in only one of them.
 */
#include "engine/draw/texture_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/new_file.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/opengl.h"
#include "host/file_handles.h"
#include "host/msl.h"
#include "platform/gamework.h"

CTextureCache* gei_TCache = nullptr;
bool gTextureCacheMayGrow = false;
uint32_t gTextureCutDowns = 0, gTextureSizeSteps = 0, gTextureQuadsPlaced = 0, gTextureQuadsPending = 0,
         gTexturePageUpdates = 0, gPortCachePagesOpened = 0, gPortCachePagesAdded = 0;

#define TCACHE_CHECK(e) \
  if (!(e)) msl_assertion_failed(#e, __FILE__, __LINE__)

namespace {

// Cut-down levels: the least cut-downs an entry must allow, and the distance band.
struct SLevel {
  int32_t allowed;
  int32_t band;
};
// Tried from first to last: distant entries that allow many cut-downs suffer first, and band 0,
// the nearest, with a single cut-down allowed comes last.
constexpr SLevel kLevels[12] = {{3, 3}, {3, 2}, {2, 3}, {3, 1}, {2, 2}, {1, 3},
                                {3, 0}, {2, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}};

int32_t DestArea(const CTextureEntry* e) { return e->mDestWidth * e->mDestHeight; }

void ZeroUsage(CTextureEntry* e) { *e->mUsage = SUsage{}; }

// Keeps total equal to the sum of hits: the slot about to be counted afresh is taken out before it
// is zeroed. recent halves with each call, so the 0x8000 set by Prepare reads 0x4000 one frame
// later.
void AgeUsage(CTextureEntry* e) {
  SUsage& u = *e->mUsage;
  u.total -= u.hits[gFrequencyIndex];
  u.hits[gFrequencyIndex] = 0;
  u.recent /= 2;
}

// Restores the entry to its source size outside any page.
void ReleaseEntry(CTextureEntry* e) {
  e->md_Flags &= ~(TEFLAG_HELD | TEFLAG_QUEUED | TEFLAG_LOCKED);
  // The store-filter bits are overwritten with the copy kept two bits higher, which undoes changes
  // made to them while the entry was placed.
  e->md_Flags =
      (e->md_Flags & ~TEFLAG_ENTRY_MIPMAP_STORE_FILTER) | ((e->md_Flags >> 2) & TEFLAG_ENTRY_MIPMAP_STORE_FILTER);
  e->mDestWidth = e->mSrcWidth;
  e->mDestHeight = e->mSrcHeight;
  e->mLink = nullptr;
  e->mPageTexture = nullptr;
  e->CalcKey();
}

// Each band leaves out its lower limit and includes its upper one. A distance outside all four
// gives -1, which matches no level.
int32_t Band(const float* limits, float d) {
  for (int32_t b = 0; b < 4; ++b)
    if (limits[b] < d && d <= limits[b + 1]) return b;
  return -1;
}

}  // namespace

// ---- pages ----

int CTextureLink::CalcUsage(int32_t) {
  // Totals the page's entries and derives its flags and its score. A high score means the page is
  // costly to reuse, so SortTextures puts low ones first.
  int32_t sum = 0, used = 0, locked = 0, weighted = 0, packed = 0, count = 0;
  bool anyLocked = false, anyWrapping = false, allSmallest = true;
  for (CTextureEntry* e = mEntries; e; e = e->mNext) {
    const int32_t area = DestArea(e);
    sum += area;
    if (e->md_Flags & TEFLAG_USED) used += area;
    if (e->IsLocked()) {
      locked += area;
      anyLocked = true;
    }
    weighted += area * e->mUsage->total;
    if (e->md_Flags & TEFLAG_COMPRESSED) ++packed;
    if (e->IsWrapping()) anyWrapping = true;
    if (e->CanCutDown()) allSmallest = false;
    ++count;
  }
  const int32_t pixels = mPage->GetPixelCount();
  // This is area left over by sum, not a promise that a rectangle of that size fits.
  mFreeArea = pixels - sum;
  mUsedArea = used;
  mLockedArea = locked;
  uint32_t flags = 0;
  if (anyLocked) flags |= PAGEFLAG_POSITION_LOCKED;
  if (anyWrapping) flags |= PAGEFLAG_WRAPPING;
  // An empty page is not flagged as smallest, although no entry on it can be cut down.
  if (count && allSmallest) flags |= PAGEFLAG_SMALLEST;
  mPage->SetFlags(flags);
  int32_t score = count ? 8 * sum + 16 * packed + 4 * used + 2 * count + weighted : 0;
  const int32_t since = static_cast<int32_t>(gei_Display.md_FrameCounter) - mLastUpdate;
  // A page sent within the last 16 frames is protected, less so as it ages: 3 frames after an
  // update a 256 x 256 page gains 65536 * 13. A negative mLastUpdate adds nothing.
  if (mLastUpdate >= 0 && since < 16) score += pixels * (16 - since);
  mScore = score;
  return 1;
}

int CTextureLink::PageUpdated() {
  mLastUpdate = static_cast<int32_t>(gei_Display.md_FrameCounter);
  ++gTexturePageUpdates;
  return mPage->UnlockSurface();
}

// ---- life ----

CTextureCache::CTextureCache() = default;

CTextureCache::~CTextureCache() { DestroySurfaces(); }

// Turns a count of 256 x 256 pages into a memory grant, a quality step and a page count for each
// size class.
void CTextureCache::DecidePages(int32_t n) {
  // Bytes in one 256 x 256 page; a format outside the table is counted as format 4.
  const int32_t unit = kBytesPerPixel[mFormat >= 0 && mFormat < 6 ? mFormat : 4] * 65536;
  // A wanted amount can only lower the count. Without one, some pages are held back: 200 becomes
  // 192, and 300 becomes 248.
  if (gei_TextureSettings.mMemoryWanted > 0) {
    n = std::min(n, gei_TextureSettings.mMemoryWanted / unit);
  } else if (n > 256) {
    n = 248;
  } else if (n > 128) {
    n -= 8;
  } else if (n > 64) {
    n -= 4;
  } else if (n > 32) {
    n -= 2;
  }
  gei_TextureSettings.mMemoryGranted = unit * n;
  // With an override mForcedLevels keeps the value it had. Otherwise fewer pages mean more
  // cut-down levels applied whether or not room is short, from none at 112 pages to all twelve
  // below 48.
  if (mQualityOverride != 0) {
    mQuality = mQualityOverride;
  } else if (n < 48) {
    mQuality = 0, mForcedLevels = 12;
  } else if (n < 80) {
    mQuality = 1, mForcedLevels = 8;
  } else if (n < 112) {
    mQuality = 2, mForcedLevels = 4;
  } else {
    mQuality = 3, mForcedLevels = 0;
  }
  md_Flags &= ~CACHEFLAG_PADDED;
  mSizeMask = 0;
  mPaddedCells = 0;
  // At least 32 pages are planned for, even when the count is 0. Each class step multiplies the
  // number by four: 40 pages and a share of 0.5 give 80 in class 1.
  const int32_t m = n < 32 ? 32 : n;
  for (int32_t c = 0; c < SURFACESIZES; ++c)
    mClassPages[c] = static_cast<int32_t>(static_cast<float>(m << (2 * c)) * mClassShare[c]);
}

int CTextureCache::AutoDetectPageCreation() {
  const int32_t n = gei_OpenGL ? gei_OpenGL->MaxTextures(256, mFormat) : 0;
  DecidePages(n);
  return 1;
}

// Tops the class up to count pages and returns how many it now has. A failure ends the loop but
// keeps the pages made so far, so the caller has to compare the result with what it asked for.
int CTextureCache::CreateSurfaces(int32_t cls, int32_t count, int32_t format, int32_t flags) {
  const int32_t side = kPageSides[cls];
  CRenderSystem* renderer = gei_System.ms_RenderSystem;
  while (mPageCount[cls] < count && mPageCount[cls] < kMaxPagesPerClass) {
    CTextureBase* page = renderer ? renderer->CreateTextureBase() : nullptr;
    if (!page) break;
    if (!page->Create(side, side, format, flags)) {
      page->Destroy();
      delete page;
      break;
    }
    auto* link = new (std::nothrow) CTextureLink;
    if (!link) {
      page->Destroy();
      delete page;
      break;
    }
    link->mPage = page;
    mLinks[cls][mPageCount[cls]++] = link;
  }
  return mPageCount[cls];
}

// Entries are not touched, so those still on a page must be released first, as Close does;
// otherwise their mLink and mPageTexture would point at freed memory.
void CTextureCache::DestroySurfaces() {
  for (int32_t c = 0; c < SURFACESIZES; ++c) {
    for (int32_t i = 0; i < mPageCount[c]; ++i) {
      mLinks[c][i]->mPage->Destroy();
      delete mLinks[c][i]->mPage;
      delete mLinks[c][i];
      mLinks[c][i] = nullptr;
    }
    mPageCount[c] = mReusable[c] = mNextReusable[c] = 0;
  }
}

int CTextureCache::AutoCreateSurfaces() {
  int32_t carried = 0;
  for (int32_t c = 0; c < SURFACESIZES; ++c) {
    // Pages a class could not make are asked of the next one: 40 asked and 30 made add 10 there.
    const int32_t asked = mClassPages[c] + carried;
    carried = 0;
    if (asked <= 0) continue;
    const int32_t made = CreateSurfaces(c, asked, mFormat, 0);
    // A class that was asked for pages and has none fails the whole set, and the pages of earlier
    // classes go too.
    if (made == 0) {
      DestroySurfaces();
      return 0;
    }
    carried = asked - made;
  }
  mLargestPageSide = kPageSizes[SURFACESIZES];
  for (int32_t c = SURFACESIZES - 1; c >= 0; --c) {
    // The plan is replaced by what was made, so ReInitialize, which does not call DecidePages,
    // asks for this number again. The loop runs down to class 0, which leaves mLargestPageSide at
    // the lowest class that has pages.
    mClassPages[c] = mPageCount[c];
    if (mPageCount[c]) mLargestPageSide = kPageSizes[c];
  }
  return 1;
}

int CTextureCache::Init(int32_t) {
  AutoDetectPageCreation();
  if (!AutoCreateSurfaces()) return 0;
  md_Flags |= CACHEFLAG_INITIALISED;
  mInterfaceTextureSize = 16;
  return 1;
}

// Makes the pages again, in another format unless format is -1. Close must come first, while the
// entries can still be taken off the old pages.
int CTextureCache::ReInitialize(int32_t format) {
  if (md_Flags & CACHEFLAG_INITIALISED) Close();
  if (format != -1) mFormat = format;
  if (!AutoCreateSurfaces()) return 0;
  md_Flags |= CACHEFLAG_INITIALISED;
  return 1;
}

int CTextureCache::Close() {
  for (int32_t c = 0; c < SURFACESIZES; ++c)
    for (int32_t i = 0; i < mPageCount[c]; ++i) {
      CTextureEntry* next;
      for (CTextureEntry* e = mLinks[c][i]->mEntries; e; e = next) {
        // Read before the entry's own link is cleared, or the walk would end after one entry.
        next = e->mNext;
        e->mNext = nullptr;
        ReleaseEntry(e);
        ZeroUsage(e);
      }
      mLinks[c][i]->mEntries = nullptr;
    }
  // Queued entries are on no page, so only their mark has to go; with it left on, Prepare would
  // never queue them again.
  for (CTextureEntry* e = mPending; e; e = e->mNext) e->md_Flags &= ~TEFLAG_QUEUED;
  mPending = nullptr;
  DestroySurfaces();
  md_Flags &= ~CACHEFLAG_INITIALISED;
  return 1;
}

int TCache_Init(int32_t) {
  if (gei_TCache) return 0;
  auto* cache = new (std::nothrow) CTextureCache;
  if (!cache) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  InitFrequencyTable();
  if (gei_System.ms_RenderSystemKind == 3)
    cache->mFormat = 4;
  else
    cache->mFormat = gei_TextureSettings.mTexelFormat;
  if (!cache->Init(0)) {
    delete cache;
    return 0;
  }
  // The global is set only after Init has succeeded, so a half-made cache is never visible through
  // it.
  gei_TCache = cache;
  return 1;
}

int TCache_Close() {
  if (!gei_TCache) return 0;
  gei_TCache->Close();
  delete gei_TCache;
  gei_TCache = nullptr;
  return 1;
}

// ---- the frame ----

void CTextureCache::Refresh() {
  if (gei_System.SceneChanged())
    md_Flags |= CACHEFLAG_RESHUFFLE;
  else
    md_Flags &= ~CACHEFLAG_RESHUFFLE;
  // Comes before the ageing below, which clears the slot gFrequencyIndex then points at.
  CycleFrequencyTable();
  for (int32_t c = 0; c < SURFACESIZES; ++c)
    for (int32_t i = 0; i < mPageCount[c]; ++i) {
      CTextureLink* link = mLinks[c][i];
      for (CTextureEntry* e = link->mEntries; e; e = e->mNext) {
        e->md_Flags &= ~(TEFLAG_QUEUED | TEFLAG_USED);
        AgeUsage(e);
        // Prepare keeps the smaller of this and each new distance, so a held entry starts every
        // frame at 1.0 and a larger distance leaves it there.
        e->mDistance = 1.0f;
        // After a scene change the locks are dropped from entries and pages alike; Prepare locks a
        // page again once a locked entry on it is used.
        if (Reshuffling()) e->md_Flags &= ~TEFLAG_LOCKED;
      }
      if (Reshuffling()) link->mPage->SetFlags(link->mPage->mFlags & ~PAGEFLAG_POSITION_LOCKED);
    }
  for (CTextureEntry* e = mPending; e; e = e->mNext) e->md_Flags &= ~TEFLAG_QUEUED;
  mPending = nullptr;
}

// May be called many times a frame for one entry: each call counts as a hit, but the entry is
// queued once. It must have a source size, and a wrapping entry must pass CanWrap.
void CTextureCache::Prepare(CTextureEntry* entry, float distance) {
  ++kvl_probe::gCounters[kProbeTexPrepare];
  if (!entry) {
    ++kvl_probe::gCounters[kProbeTexNull];
    return;
  }
  TCACHE_CHECK(entry->mSrcWidth > 0 && entry->mDestWidth != 0);
  TCACHE_CHECK(!entry->IsWrapping() || CanWrap(entry));
  if (entry->md_Flags & TEFLAG_NEVER_PREPARED) {
    ++kvl_probe::gCounters[kProbeTexIgnored];
    return;
  }
  entry->md_Flags |= TEFLAG_USED;
  SUsage& usage = *entry->mUsage;
  // Hits stop at 255 for a frame, and total stops with them, so AgeUsage later subtracts exactly
  // what was added.
  if (usage.hits[gFrequencyIndex] < 255) {
    ++usage.hits[gFrequencyIndex];
    ++usage.total;
  }
  usage.recent |= 0x8000;
  // An entry on a page or already queued needs no new place; only its nearest distance is kept.
  if (entry->md_Flags & (TEFLAG_HELD | TEFLAG_QUEUED)) {
    ++kvl_probe::gCounters[kProbeTexHeld];
    entry->mDistance = std::min(entry->mDistance, distance);
    if (Reshuffling() && (entry->md_Flags & TEFLAG_HELD) && entry->IsLocked() && entry->mLink)
      entry->mLink->mPage->SetFlags(entry->mLink->mPage->mFlags | PAGEFLAG_POSITION_LOCKED);
  } else {
    ++kvl_probe::gCounters[kProbeTexQueued];
    entry->mDistance = distance;
    entry->md_Flags |= TEFLAG_QUEUED;
    entry->md_Flags = (entry->md_Flags & ~TEFLAG_ENTRY_MIPMAP_STORE_FILTER) |
                      ((entry->md_Flags >> 2) & TEFLAG_ENTRY_MIPMAP_STORE_FILTER);
    // Rounds the size up to the mask's step: with a mask of 7 a width of 20 becomes 24, and with 0
    // it stays 20. Earlier cut-downs are forgotten, as the size starts from the source again.
    entry->mDestWidth = static_cast<int16_t>((entry->mSrcWidth + mSizeMask) & ~mSizeMask);
    entry->mDestHeight = static_cast<int16_t>((entry->mSrcHeight + mSizeMask) & ~mSizeMask);
    entry->CalcKey();
    entry->mNext = mPending;
    mPending = entry;
  }
  // The marked entry's neighbour in its array is prepared too, and so on along the chain. The last
  // entry of an array must therefore not carry this flag.
  if (entry->md_Flags & TEFLAG_FOLLOWED) Prepare(entry + 1, distance);
  if (gei_TextureSettings.mFlags & 0x80) LogPrepare(entry, distance);
}

namespace {
void PutLE32(uint8_t* at, uint32_t v) {
  // Shifts put the low byte first whatever the host's byte order.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The stream in the working folder: made new for the run's first record (a link planted under its
// name is removed, not written through), later opened for appending without following a link.
std::FILE* OpenLogStream(bool first) {
  return first ? kvl::OpenNewStream(kStreamName, "w+b") : kvl::OpenWithoutFollowing(kStreamName, "ab");
}

// Writes, flushes and closes; a record that did not reach the file is said so in the log.
bool FinishLogRecord(std::FILE* file, bool written) {
  written = written && std::fflush(file) == 0;
  // fclose stands first in the condition so that the file is closed even when the write has
  // failed.
  written = std::fclose(file) == 0 && written;
  return written;
}

void LogStreamFailed() {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "texture_cache.cpp", __LINE__, 0);
  logger.Log("Error: texture cache log '%s' could not be written", kStreamName);
}
}  // namespace

void CTextureCache::LogPrepare(CTextureEntry* entry, float distance) {
  const bool first = !(md_Flags & CACHEFLAG_LOGGING);
  std::FILE* file = OpenLogStream(first);
  if (!file) {
    LogStreamFailed();
    return;
  }
  bool written = true;
  if (first) {
    // Set before the header is written, so a failed write does not make the next record start the
    // file anew.
    md_Flags |= CACHEFLAG_LOGGING;
    uint8_t head[88] = {};
    std::memcpy(head, &gei_TextureSettings, std::min<size_t>(80, sizeof(CTextureSettings)));
    std::memcpy(head + 80, &gei_System, 4);
    std::memcpy(head + 84, &gei_Display, 4);
    written = std::fwrite(head, 1, sizeof head, file) == sizeof head;
  }
  // The first byte tells records apart: 1 begins these 17 bytes, while the 0 written by
  // LogFrameMark stands alone.
  uint8_t record[17];
  record[0] = 1;
  PutLE32(record + 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry)));
  PutLE32(record + 5, entry->md_Flags);
  // Width is in the low half and height in the high one: 64 x 32 is stored as 0x00200040.
  PutLE32(record + 9, static_cast<uint16_t>(entry->mSrcWidth) |
                          static_cast<uint32_t>(static_cast<uint16_t>(entry->mSrcHeight)) << 16);
  uint32_t bits;
  std::memcpy(&bits, &distance, 4);
  PutLE32(record + 13, bits);
  written = written && std::fwrite(record, 1, sizeof record, file) == sizeof record;
  if (!FinishLogRecord(file, written)) LogStreamFailed();
}

void CTextureCache::LogFrameMark() {
  std::FILE* file = OpenLogStream(false);
  if (!file) {
    LogStreamFailed();
    return;
  }
  if (!FinishLogRecord(file, std::fputc(0, file) != EOF)) LogStreamFailed();
}

// Places what Prepare has queued. With an empty queue it succeeds without touching the pages; a
// failure to generate the pages pushes an error and returns 0.
int CTextureCache::Execute() {
  if (gei_TextureSettings.mFlags & 0x80) LogFrameMark();
  if (!mPending) return 1;
  ++kvl_probe::gCounters[kProbeTexExec];
  // Has to run before the pages are measured, since it works on the space locked entries take.
  if (Reshuffling()) BalanceCache_FreeLockedTextureSpace();
  SortTextures();
  SortEntries();
  const int32_t kind = gei_System.ms_RenderSystemKind;
  if (kind == 1 || kind == 3) BalanceCache_LevelSurfaceUsage();
  if (!GenerateTexturePages()) {
    gei_ErrorHandler.Push(2, kErrTextureUpload);
    return 0;
  }
  return 1;
}

// Takes a held entry off its page; one that is not held is left alone.
void CTextureCache::Remove(CTextureEntry* entry) {
  if (!(md_Flags & CACHEFLAG_INITIALISED) || !(entry->md_Flags & TEFLAG_HELD)) return;
  CTextureLink* link = entry->mLink;
  // Walking by the address of each link lets the first entry be unhooked like the others. Reaching
  // the end without finding the entry means that its flag and the page's list disagree.
  CTextureEntry** at = link ? &link->mEntries : nullptr;
  while (at && *at && *at != entry) at = &(*at)->mNext;
  TCACHE_CHECK(at && *at == entry);
  *at = entry->mNext;
  entry->mNext = nullptr;
  entry->mLink = nullptr;
  entry->mPageTexture = nullptr;
  entry->ResetEntry();
}

// Empties every page but keeps the pages themselves. Bit 1 of flags also wipes the usage counts,
// so the entries lose their history.
void CTextureCache::Flush(uint32_t flags) {
  for (int32_t c = 0; c < SURFACESIZES; ++c)
    for (int32_t i = 0; i < mPageCount[c]; ++i) {
      CTextureEntry* next;
      for (CTextureEntry* e = mLinks[c][i]->mEntries; e; e = next) {
        next = e->mNext;
        e->mNext = nullptr;
        ReleaseEntry(e);
        if (flags & 1) ZeroUsage(e);
      }
      mLinks[c][i]->mEntries = nullptr;
      mLinks[c][i]->mPage->SetFlags(0);
    }
}

// ---- ordering pages and sizing entries ----

void CTextureCache::SortTextures() {
  mFreeArea = mUsedArea = mPageArea = 0;
  for (int32_t c = 0; c < SURFACESIZES; ++c) {
    CTextureLink** links = mLinks[c];
    const int32_t count = mPageCount[c];
    for (int32_t i = 0; i < count; ++i) {
      // Position-locked pages are left out of the totals, so their free room is not counted when
      // SortEntries decides how far to cut.
      if (links[i]->IsPositionLocked() && !Reshuffling()) continue;
      links[i]->CalcUsage(0);
      mFreeArea += links[i]->mFreeArea;
      mUsedArea += links[i]->mUsedArea;
      mPageArea += links[i]->mPage->GetPixelCount();
    }
    int32_t candidates = count;
    if (!Reshuffling()) {
      // Gathers the unlocked pages at the front; lo ends as their number, and only these are
      // sorted below.
      int32_t lo = 0, hi = count - 1;
      while (lo <= hi) {
        if (!links[lo]->IsPositionLocked())
          ++lo;
        else if (links[hi]->IsPositionLocked())
          --hi;
        else
          std::swap(links[lo++], links[hi--]);
      }
      candidates = lo;
    }
    std::stable_sort(links, links + candidates,
                     [](const CTextureLink* a, const CTextureLink* b) { return a->mUsedArea < b->mUsedArea; });
    // Counts the leading pages that are at most half used this frame, then orders those by score.
    // Used areas of 0, 10000, 32768 and 40000 on 65536-pixel pages give 3, and one fewer, 2, is
    // recorded as reusable.
    int32_t free = 0;
    while (free < candidates && 2 * links[free]->mUsedArea <= links[free]->mPage->GetPixelCount()) ++free;
    std::stable_sort(links, links + free,
                     [](const CTextureLink* a, const CTextureLink* b) { return a->mScore < b->mScore; });
    mReusable[c] = free >= 2 ? free - 1 : 0;
  }
}

// Cuts each entry matching the level once at most. A target of 0 or more ends the pass as soon as
// the pending area falls below it; -1 goes through them all.
void CTextureCache::Entry_Specific_Compress(CTextureEntry** entries, int32_t count, int32_t level, int32_t target) {
  if (level < 0 || level >= 12) return;
  const SLevel& l = kLevels[level];
  for (int32_t i = 0; i < count; ++i) {
    CTextureEntry* e = entries[i];
    if (Band(mBandLimits, e->mDistance) != l.band) continue;
    if (e->CutDownsAllowed() < l.allowed || e->CutDownsLeft() == 0) continue;
    if (e->md_Flags & TEFLAG_NEVER_CUT) continue;
    // Wrapping entries are not cut once they are 8 texels wide or less.
    if (e->IsWrapping() && e->mDestWidth <= 8) continue;
    const int32_t before = DestArea(e);
    e->CutDown();
    // Keeps the running total in step: a cut from 64 x 64 to 32 x 32 takes off 4096 - 1024 = 3072.
    mPendingArea -= before - DestArea(e);
    if (target >= 0 && mPendingArea < target) return;
  }
}

void CTextureCache::AutoMipmap(CTextureEntry** entries, int32_t count) {
  for (int32_t level = 0; level < mForcedLevels; ++level) Entry_Specific_Compress(entries, count, level, -1);
}

void CTextureCache::Entry_Compress(CTextureEntry** entries, int32_t count) {
  const int32_t free = mPageArea - mUsedArea;
  // Goes on from where AutoMipmap stopped, and ends when the queue fits the unused area or the
  // levels run out.
  for (int32_t level = mForcedLevels; level < 12 && mPendingArea > free; ++level)
    Entry_Specific_Compress(entries, count, level, free);
}

// last is inclusive, hence the + 1 for the end iterator.
void CTextureCache::Entry_QSortInit(CTextureEntry** entries, int32_t first, int32_t last) {
  if (first < 0 || last <= first) return;
  std::stable_sort(entries + first, entries + last + 1,
                   [](const CTextureEntry* a, const CTextureEntry* b) { return a->mKey < b->mKey; });
}

float CTextureCache::TestUploadSpeed(int32_t size, int32_t count) {
  // Finds the class whose pages have this side; without such a page the result is 0, the same as
  // for a failed upload.
  int32_t cls = 0;
  while (cls < SURFACESIZES && kPageSides[cls] != size) ++cls;
  if (cls == SURFACESIZES || mPageCount[cls] == 0 || !mLinks[cls][0]) return 0;
  CTextureBase* page = mLinks[cls][0]->mPage;
  constexpr uint32_t kUploadTest = 0x20000000;
  gei_TextureSettings.mFlags |= kUploadTest;
  const uint64_t start = CProfiler::GetClockCycleCount10h();
  bool ok = true;
  for (int32_t i = 0; ok && i < count; ++i) ok = page->LockSurface() && page->UnlockSurface();
  const uint64_t elapsed = CProfiler::GetClockCycleCount10h() - start;
  // The flag is cleared on failure as well, so later uploads are not taken for a test.
  gei_TextureSettings.mFlags &= ~kUploadTest;
  if (!ok) return 0;
  const int32_t bytes = mFormat >= 0 && mFormat < 6 ? kBytesPerPixel[mFormat] : 2;
  // A clock that did not move (a fixed test clock) counts as one cycle rather than a division by zero.
  const double cycles = static_cast<double>(std::max<uint64_t>(elapsed, 1));
  // Bytes sent over 16 times the elapsed count: 4 uploads of 256 x 256 at 2 bytes in 32768 cycles
  // give 1.0.
  return static_cast<float>(static_cast<double>(count) * bytes * size * size / (16.0 * cycles));
}

void CTextureCache::SortEntries() {
  mSortArray.clear();
  if (mSortArray.capacity() < 4096) mSortArray.reserve(4096);
  for (CTextureEntry* e = mPending; e; e = e->mNext) mSortArray.push_back(e);
  mPending = nullptr;
  float v = 0;
  for (CTextureEntry* e : mSortArray) v = std::max(v, e->mDistance);
  // Band limits lie near an eighth, a quarter and half of the largest distance. For v = 1 they are
  // -0.001, 0.12425, 0.2495, 0.5 and 1.001; the small margins bring both 0 and v itself inside a
  // band.
  const float c = (v + 0.001f) + 0.001f;
  mBandLimits[0] = -0.001f;
  mBandLimits[1] = std::fmaf(c, 0.125f, -0.001f);
  mBandLimits[2] = std::fmaf(c, 0.25f, -0.001f);
  mBandLimits[3] = std::fmaf(c, 0.5f, -0.001f);
  mBandLimits[4] = v + 0.001f;
  // Farthest first, so that within a level the distant entries are cut before the target is
  // reached.
  std::stable_sort(mSortArray.begin(), mSortArray.end(),
                   [](const CTextureEntry* a, const CTextureEntry* b) { return a->mDistance > b->mDistance; });
  mPendingArea = 0;
  // Source sizes are summed before any cut, and Entry_Specific_Compress lowers the total from
  // there.
  for (CTextureEntry* e : mSortArray) mPendingArea += e->mSrcWidth * e->mSrcHeight;
  const int32_t count = static_cast<int32_t>(mSortArray.size());
  AutoMipmap(mSortArray.data(), count);
  const int32_t free = mPageArea - mUsedArea;
  if (static_cast<float>(free) < 1.5f * static_cast<float>(mPendingArea)) Entry_Compress(mSortArray.data(), count);
  Entry_QSortInit(mSortArray.data(), 0, count - 1);
  // Pushing to the front reverses the ascending order, so the queue begins with the largest key.
  // Among equal keys the nearest entry comes first, as the stable sort had left it last.
  for (CTextureEntry* e : mSortArray) {
    e->mNext = mPending;
    mPending = e;
  }
}

// Puts the queue back in order of falling key without cutting anything; entries with equal keys
// keep their places.
void CTextureCache::SortPending() {
  mSortArray.clear();
  for (CTextureEntry* e = mPending; e; e = e->mNext) mSortArray.push_back(e);
  std::stable_sort(mSortArray.begin(), mSortArray.end(),
                   [](const CTextureEntry* a, const CTextureEntry* b) { return a->mKey > b->mKey; });
  mPending = nullptr;
  // Runs backwards because each entry is put in front of the previous one.
  for (auto it = mSortArray.rbegin(); it != mSortArray.rend(); ++it) {
    (*it)->mNext = mPending;
    mPending = *it;
  }
}
