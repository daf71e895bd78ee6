// Placing the queued entries into pages, uploading them, growing and balancing the page classes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/texture_cache.h"
#include "host/msl.h"
#include "platform/gamework.h"

namespace {

// Enough for a full page: the list starts with one rectangle and a placement adds at most one.
constexpr int32_t kMaxQuads = 2 * kMaxEntriesPerPage + 2;

int32_t DestArea(const CTextureEntry* e) { return e->mDestWidth * e->mDestHeight; }

// Width decides and height breaks ties: 128 by 64 gives 8388672, above any 127-wide rectangle less
// than 65536 tall.
int32_t QuadKey(const SAvailableQuad& q) { return q.height + q.width * 65536; }

// Largest key first, so a search from the end meets the narrowest rectangles first.
void SortQuads(SAvailableQuad* quads, int32_t count) {
  std::stable_sort(quads, quads + count,
                   [](const SAvailableQuad& a, const SAvailableQuad& b) { return a.key > b.key; });
}

// Clears mNext, so a caller walking a list must read the next entry beforehand.
void DropEntry(CTextureEntry* e) {
  e->mNext = nullptr;
  e->mLink = nullptr;
  e->mPageTexture = nullptr;
  e->ResetEntry();
}

}  // namespace

// Three pages available out of twelve give 0.25; a class without pages counts as 0 rather than
// dividing by zero.
float CTextureCache::ShareLeft(int32_t cls) const {
  return mPageCount[cls] ? static_cast<float>(Available(cls)) / static_cast<float>(mPageCount[cls]) : 0.0f;
}

// Takes over the entries of a page about to be refilled. Those still in use return to mPending,
// the others are reset. It clears TEFLAG_HELD, so it must run before the new uploads set that bit.
void CTextureCache::MergeListsConditional(CTextureEntry* oldEntries) {
  CTextureEntry* next;
  for (CTextureEntry* e = oldEntries; e; e = next) {
    next = e->mNext;
    e->md_Flags &= ~(TEFLAG_HELD | TEFLAG_QUEUED | TEFLAG_LOCKED);
    e->mPageTexture = nullptr;
    e->mLink = nullptr;
    if (e->md_Flags & TEFLAG_USED) {
      e->md_Flags |= TEFLAG_QUEUED;
      // Keeps mPending in falling key order, which it must already have: a new 5 joining 9, 5, 2
      // goes before the old 5.
      CTextureEntry** at = &mPending;
      while (*at && (*at)->mKey > e->mKey) at = &(*at)->mNext;
      e->mNext = *at;
      *at = e;
    } else {
      e->mNext = nullptr;
      e->ResetEntry();
      SUsage& u = *e->mUsage;
      // The total loses exactly what the current frequency slot loses, so the two stay in step.
      u.total -= u.hits[gFrequencyIndex];
      u.hits[gFrequencyIndex] = 0;
      u.recent /= 2;
    }
  }
}

// Copies one entry into its place on the page and records where it lives. Returns 0 when the
// download fails, before the entry is tied to the link. PackTextures has the surface locked around
// the call.
int CTextureCache::UploadToVRAM(CTextureLink* link, const SPlacement& placement, CTextureEntry* entry) {
  int32_t x = placement.x, y = placement.y, w = placement.width, h = placement.height;
  if ((entry->md_Flags & TEFLAG_CENTRE) && entry->mSrcWidth < w && entry->mSrcHeight < h) {
    // A 40-wide source in a 64-wide place moves right by 12. From here on the rectangle is the
    // source's, so the texture coordinates leave out the margin.
    x += (w - entry->mSrcWidth) / 2;
    y += (h - entry->mSrcHeight) / 2;
    w = entry->mSrcWidth;
    h = entry->mSrcHeight;
    entry->md_Flags &= ~TEFLAG_CENTRE;
  }
  ++kvl_probe::gCounters[kProbeTexUpload];
  if (!link->mPage->Download(entry, x, y)) return 0;
  entry->mLink = link;
  // PackTextures later tells placed entries from waiting ones by TEFLAG_HELD.
  entry->md_Flags = (entry->md_Flags | TEFLAG_HELD) & ~TEFLAG_QUEUED;
  if (gei_System.ms_RenderSystemKind == 3) {
    const float wp = static_cast<float>(link->mPage->mWidth), hp = static_cast<float>(link->mPage->mHeight);
    const float s = mUVScale;
    // A wrapping entry whose flagged second data is absent gets the coordinates of its placed
    // rectangle instead of the whole page.
    const bool secondGone = (entry->md_Flags & TEFLAG_SECOND_DATA) && !entry->mSecondData;
    if (!entry->IsWrapping() || secondGone) {
      float gx = gei_TextureSettings.mUploadFactor, gy = gx, ox = 0, oy = 0;
      if (entry->md_Flags & TEFLAG_UV_FIXUP) {
        gx = gei_TextureSettings.mUVFixup[0];
        gy = gei_TextureSettings.mUVFixup[1];
        ox = gei_TextureSettings.mUVFixup[2];
        oy = gei_TextureSettings.mUVFixup[3];
      }
      // The rectangle is drawn in by the factor on each side: x 64, width 32, page 256, factor 0.5
      // and scale 1 give origin 64.5/256 and extent 31/256.
      entry->mUVOriginU = (x + gx + ox) / wp * s;
      entry->mUVOriginV = (y + gy + oy) / hp * s;
      entry->mUVExtentU = (w - 2 * gx) / wp * s;
      entry->mUVExtentV = (h - 2 * gy) / hp * s;
    } else {
      const float inset = gei_TextureSettings.mUploadFactor;
      // A wrapping axis runs from 0 over the full extent of 1, so repeats meet at the page edge;
      // the other axis keeps the inset at both ends.
      entry->mUVOriginU = s / wp * ((entry->md_Flags & TEFLAG_WRAP_U) ? 0 : inset);
      entry->mUVOriginV = s / hp * ((entry->md_Flags & TEFLAG_WRAP_V) ? 0 : inset);
      entry->mUVExtentU = 1 - 2 * entry->mUVOriginU;
      entry->mUVExtentV = 1 - 2 * entry->mUVOriginV;
    }
  }
  link->mPage->GetTexture();
  entry->mPageTexture = link->mPage;
  return 1;
}

// Places candidates in order, each in the narrowest free rectangle that holds it, and returns 1 if
// they all fitted. The placements end with a null entry, so the array needs kMaxEntriesPerPage + 1
// places.
int CTextureCache::ArrangeNonwrappingTextures(std::vector<CTextureEntry*>& candidates, SPlacement* placements,
                                              int32_t side) {
  SAvailableQuad quads[kMaxQuads];
  int32_t quadCount = 1;
  quads[0] = {0, 0, side, side, 0};
  quads[0].key = QuadKey(quads[0]);
  mWidestTried = mTallestTried = 0;
  mArrangementCut = 0;
  gTextureQuadsPending = 0;
  int32_t placed = 0;
  bool complete = true;
  for (size_t i = 0; i < candidates.size(); ++i) {
    CTextureEntry* e = candidates[i];
    mWidestTried = std::max<int32_t>(mWidestTried, e->mDestWidth);
    mTallestTried = std::max<int32_t>(mTallestTried, e->mDestHeight);
    if (placed >= kMaxEntriesPerPage || quadCount == 0) {
      complete = false;
      break;
    }
    int32_t found = -1;
    for (int32_t q = quadCount - 1; q >= 0; --q)
      if (quads[q].width >= e->mDestWidth && quads[q].height >= e->mDestHeight) {
        found = q;
        break;
      }
    if (found < 0) {
      // With nothing placed, the free rectangle is still the whole page, so the entry is larger
      // than the page itself. While reshuffling it is cut down instead of being passed over.
      if (placed == 0 && Reshuffling() && e->CanCutDown()) {
        e->CutDown();
        candidates.erase(candidates.begin() + i);
        size_t at = i;
        while (at < candidates.size() && candidates[at]->mKey > e->mKey) ++at;
        candidates.insert(candidates.begin() + at, e);
        mArrangementCut = 1;
        // The index may wrap below zero here; the loop's increment brings it back, so the same
        // position is tried again with whichever entry now stands there.
        --i;
        continue;
      }
      complete = false;
      continue;
    }
    SAvailableQuad& q = quads[found];
    placements[placed++] = {q.x, q.y, e->mDestWidth, e->mDestHeight, e};
    const int32_t spareW = q.width - e->mDestWidth, spareH = q.height - e->mDestHeight;
    // Leftovers of 8 or less are given up. Otherwise the rectangle is split without overlap: 100
    // by 60 in a 256 page leaves 100 by 196 below and 156 by 256 to the right. The lower part is
    // stored first because it is computed from q before q is overwritten.
    if (spareW > 8 && spareH > 8) {
      quads[quadCount++] = {q.x, q.y + e->mDestHeight, e->mDestWidth, spareH, 0};
      quads[quadCount - 1].key = QuadKey(quads[quadCount - 1]);
      q = {q.x + e->mDestWidth, q.y, spareW, q.height, 0};
    } else if (spareW > 8) {
      q = {q.x + e->mDestWidth, q.y, spareW, q.height, 0};
    } else if (spareH > 8) {
      q = {q.x, q.y + e->mDestHeight, q.width, spareH, 0};
    } else {
      // Nothing useful is left, so the last rectangle fills the gap. If the used one was itself
      // last, it simply drops off and needs no key.
      q = quads[--quadCount];
    }
    if (found < quadCount) q.key = QuadKey(q);
    SortQuads(quads, quadCount);
    ++gTextureQuadsPlaced;
    ++gTextureQuadsPending;
  }
  placements[placed] = {0, 0, 0, 0, nullptr};
  return complete ? 1 : 0;
}

// Fills one page from mPending, which must not be empty. It returns -1 when no page suits and 0
// when a surface or upload fails; otherwise the result is PageUpdated's.
int CTextureCache::PackTextures() {
  ++kvl_probe::gCounters[kProbeTexPack];
  CTextureEntry* head = mPending;
  const auto firstAvailable = [this](int32_t from) {
    for (int32_t c = from; c < SURFACESIZES; ++c)
      if (Available(c) > 0) return c;
    return -1;
  };
  if (head->IsWrapping()) {
    const int32_t best = head->GetBestSize();
    if (best > 5) return -1;
    int32_t cls = firstAvailable(best);
    if (cls < 0) return -1;
    // The class found may have smaller pages than the best one, so the entry is cut down until its
    // width fits.
    while (head->mDestWidth > kPageSides[cls] && head->CanCutDown()) {
      head->CutDown();
      ++gTextureCutDowns;
    }
    if (head->mDestWidth > kPageSides[cls]) return -1;
    // Goes one class smaller when that class has at least as large a share left: 6 of 12 pages
    // beats 2 of 8. This saves the scarcer pages.
    if (head->CanCutDown() && cls < SURFACESIZES - 1 && Available(cls + 1) > 0 &&
        ShareLeft(cls + 1) >= ShareLeft(cls)) {
      head->CutDown();
      ++gTextureCutDowns;
      ++cls;
    }
    CTextureLink* link = mLinks[cls][mNextReusable[cls]++];
    // The head leaves the list before the merge, which may put a returning entry in front of it.
    mPending = head->mNext;
    head->mNext = nullptr;
    if (link->IsPositionLocked() && !Reshuffling())
      msl_assertion_failed("position-locked page reused", __FILE__, __LINE__);
    CTextureEntry* old = link->mEntries;
    link->mEntries = nullptr;
    MergeListsConditional(old);
    if (!link->mPage->LockSurface()) return 0;
    const SPlacement whole = {0, 0, head->mDestWidth, head->mDestHeight, head};
    if (!UploadToVRAM(link, whole, head)) {
      link->mPage->UnlockSurface();
      return 0;
    }
    link->mEntries = head;
    uint32_t flags = PAGEFLAG_WRAPPING;
    // BalanceCache_LevelSurfaceUsage skips wrapping pages with this flag, since cutting down could
    // gain nothing there.
    if (!head->CanCutDown()) flags |= PAGEFLAG_SMALLEST;
    if (head->IsLocked()) flags |= PAGEFLAG_POSITION_LOCKED;
    link->mPage->SetFlags(flags);
    return link->PageUpdated();
  }

  const int32_t startCls = firstAvailable(0);
  if (startCls < 0) return -1;
  // Entries still in use on the page to be refilled compete with the waiting ones. Tallest go
  // first, then widest; on a tie those already on the page stay ahead.
  const auto buildCandidates = [this](CTextureLink* link, std::vector<CTextureEntry*>& out) {
    out.clear();
    for (CTextureEntry* e = link->mEntries; e; e = e->mNext)
      if (e->md_Flags & TEFLAG_USED) out.push_back(e);
    for (CTextureEntry* e = mPending; e; e = e->mNext)
      if (!e->IsWrapping()) out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const CTextureEntry* a, const CTextureEntry* b) {
      if (a->mSrcHeight != b->mSrcHeight) return a->mSrcHeight > b->mSrcHeight;
      return a->mSrcWidth > b->mSrcWidth;
    });
  };
  struct SAttempt {
    int32_t cls;
    std::vector<CTextureEntry*> candidates;
    std::vector<SPlacement> placements;
    int32_t area;
    int complete;
  };
  const auto attempt = [&](int32_t cls, SAttempt& out) {
    out.cls = cls;
    buildCandidates(mLinks[cls][mNextReusable[cls]], out.candidates);
    out.placements.assign(kMaxEntriesPerPage + 1, SPlacement{});
    out.complete = ArrangeNonwrappingTextures(out.candidates, out.placements.data(), kPageSides[cls]);
    out.area = 0;
    for (CTextureEntry* e : out.candidates) out.area += DestArea(e);
  };
  SAttempt first, chosen;
  attempt(startCls, first);
  chosen = first;
  int32_t cls = startCls;
  bool cut = mArrangementCut != 0;
  // A smaller class is tried while everything fits and the largest sides take at most half the
  // page: 100 wide and 120 tall qualify on a side of 256. A trial that leaves something out keeps
  // the previous arrangement.
  while (chosen.complete && 2 * mWidestTried <= kPageSides[cls] && 2 * mTallestTried <= kPageSides[cls]) {
    const int32_t smaller = firstAvailable(cls + 1);
    if (smaller < 0) break;
    SAttempt trial;
    attempt(smaller, trial);
    cut = cut || mArrangementCut;
    ++gTextureSizeSteps;
    if (!trial.complete) break;
    chosen = std::move(trial);
    cls = smaller;
  }
  // Cutting changes the entries themselves, even in a trial that is not chosen, so mPending must
  // be put back in order before entries are merged into it.
  if (cut) SortPending();
  // The larger page is taken back only if all three tests hold. The last asks for candidates
  // covering over three quarters of the smaller page: above 12288 of 16384 pixels.
  if (cls > startCls && ShareLeft(cls) > 2 * ShareLeft(startCls) && Available(cls) > Available(startCls) + 10 &&
      3 * mLinks[cls][mNextReusable[cls]]->mPage->GetPixelCount() < 4 * chosen.area) {
    chosen = std::move(first);
    cls = startCls;
  }
  // No page has been taken yet, so the caller can grow the cache and try again with the same list.
  if (!chosen.placements[0].ps_TextureEntry) {
    SortPending();
    return -1;
  }
  CTextureLink* link = mLinks[cls][mNextReusable[cls]++];
  if (link->IsPositionLocked() && !Reshuffling())
    msl_assertion_failed("position-locked page reused", __FILE__, __LINE__);
  CTextureEntry* old = link->mEntries;
  link->mEntries = nullptr;
  // Afterwards all entries chosen for the page are on mPending, both those it held before and
  // those that were waiting.
  MergeListsConditional(old);
  if (!link->mPage->LockSurface()) return 0;
  bool anyCut = false, anyLocked = false;
  CTextureEntry** tail = &link->mEntries;
  for (const SPlacement& p : chosen.placements) {
    if (!p.ps_TextureEntry) break;
    if (!UploadToVRAM(link, p, p.ps_TextureEntry)) {
      link->mPage->UnlockSurface();
      // The placed entries are still on mPending, so GenerateTexturePages resets them with the
      // rest.
      return 0;
    }
    anyCut = anyCut || p.ps_TextureEntry->CanCutDown();
    anyLocked = anyLocked || p.ps_TextureEntry->IsLocked();
  }
  // Placed entries are held now: take them off the pending list in one pass.
  CTextureEntry** at = &mPending;
  while (*at) {
    CTextureEntry* e = *at;
    if (e->md_Flags & TEFLAG_HELD) {
      *at = e->mNext;
      e->mNext = nullptr;
      *tail = e;
      tail = &e->mNext;
    } else {
      at = &e->mNext;
    }
  }
  uint32_t flags = 0;
  if (anyLocked) flags |= PAGEFLAG_POSITION_LOCKED;
  if (!anyCut) flags |= PAGEFLAG_SMALLEST;
  link->mPage->SetFlags(flags);
  SortPending();
  return link->PageUpdated();
}

// Returns 0 when the class is at its limit or CreateSurfaces adds nothing. With 6 pages and 4
// reusable, the new page at index 6 changes places with index 4 and mReusable becomes 5.
int CTextureCache::AddPage(int32_t cls) {
  if (mPageCount[cls] >= kMaxPagesPerClass) return 0;
  const int32_t before = mPageCount[cls];
  if (CreateSurfaces(cls, before + 1, mFormat, mPaddedCells) == before) return 0;
  // The new page joins the pages reusable this frame.
  std::swap(mLinks[cls][before], mLinks[cls][mReusable[cls]]);
  ++mReusable[cls];
  ++gPortCachePagesAdded;
  return 1;
}

// Returns 1 when another packing attempt is worthwhile. If a suitable class still has a page
// available, the failure was not for want of pages, so it returns 0 and the retry loop ends.
int CTextureCache::PortCacheGrow(CTextureEntry* entry) {
  if (!gTextureCacheMayGrow) return 0;
  if (entry->IsWrapping()) {
    const int32_t cls = entry->GetBestSize();
    if (cls > 5) return 0;
    if (Available(cls) > 0) return 0;
    if (AddPage(cls)) return 1;
    // With no page to add, one of the pages held back from reuse this frame is opened instead.
    if (mReusable[cls] < mPageCount[cls]) {
      ++mReusable[cls];
      ++gPortCachePagesOpened;
      return 1;
    }
    return 0;
  }
  const int32_t cls = CTextureEntry::BestSize(std::max(entry->mDestWidth, entry->mDestHeight));
  for (int32_t c = 0; c <= cls; ++c)
    if (Available(c) > 0) return 0;
  // Tries the best-fitting class first, then ever larger pages: from class 3 the order is 3, 2, 1,
  // 0.
  for (int32_t c = cls; c >= 0; --c)
    if (AddPage(c)) return 1;
  return 0;
}

// Packs until nothing waits. An entry without a suitable page is dropped by itself and the result
// can still be 1; a failed surface or upload drops the whole list and returns 0.
int CTextureCache::GenerateTexturePages() {
  for (int32_t& next : mNextReusable) next = 0;
  while (mPending) {
    const int result = PackTextures();
    if (result == 1) continue;
    if (result == -1) {
      if (PortCacheGrow(mPending)) continue;
      CTextureEntry* head = mPending;
      mPending = head->mNext;
      DropEntry(head);
      continue;
    }
    CTextureEntry* next;
    for (CTextureEntry* e = mPending; e; e = next) {
      next = e->mNext;
      DropEntry(e);
    }
    mPending = nullptr;
    return 0;
  }
  return 1;
}

// Empties a page outside packing. Unlike MergeListsConditional it keeps the lock of requeued
// entries and pushes them to the front without regard to mKey, so mPending needs sorting
// afterwards.
void CTextureCache::BalanceCache_ClearTexture(CTextureLink* link, bool queueUsed) {
  CTextureEntry* next;
  for (CTextureEntry* e = link->mEntries; e; e = next) {
    next = e->mNext;
    const bool locked = e->IsLocked();
    e->md_Flags &= ~(TEFLAG_HELD | TEFLAG_QUEUED | TEFLAG_LOCKED);
    e->mPageTexture = nullptr;
    e->mLink = nullptr;
    if (queueUsed && (e->md_Flags & TEFLAG_USED)) {
      e->md_Flags |= TEFLAG_QUEUED | (locked ? TEFLAG_LOCKED : 0);
      e->mNext = mPending;
      mPending = e;
    } else {
      e->mNext = nullptr;
      e->ResetEntry();
    }
  }
  link->mEntries = nullptr;
  link->mPage->SetFlags(0);
}

void CTextureCache::BalanceCache_FreeLockedTextureSpace() {
  const int32_t limit = std::min(mFreeLockedLimit, 16);
  for (int32_t c = 0; c < SURFACESIZES; ++c) {
    std::vector<CTextureLink*> picked;
    const int32_t pixels = kPageSides[c] * kPageSides[c];
    for (int32_t i = 0; i < mPageCount[c]; ++i) {
      CTextureLink* link = mLinks[c][i];
      link->CalcUsage(0);
      // Picks pages held by a few locked entries: at 128 by 128, a locked area below 4096 pixels
      // and a used area below 8192.
      if (link->mEntries && link->mLockedArea > 0 && 4 * link->mLockedArea < pixels && 2 * link->mUsedArea < pixels)
        picked.push_back(link);
    }
    // The least used pages come first, so the limit, at most 16 in each class, is spent where the
    // least must be uploaded again.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const CTextureLink* a, const CTextureLink* b) { return a->mUsedArea < b->mUsedArea; });
    for (int32_t i = 0; i < static_cast<int32_t>(picked.size()) && i < limit; ++i)
      BalanceCache_ClearTexture(picked[i], true);
  }
}

// Compares the reusable share of neighbouring classes and empties held-back pages where it is low,
// so that their entries are packed anew. Classes at 0.67 or above are left alone.
void CTextureCache::BalanceCache_LevelSurfaceUsage() {
  float t[SURFACESIZES];
  for (int32_t c = 0; c < SURFACESIZES; ++c)
    t[c] = mPageCount[c] ? static_cast<float>(mReusable[c]) / static_cast<float>(mPageCount[c]) : 0.0f;
  // A difference of 0.6 gives 0.15, cut to 0, plus 1: one page.
  const auto pagesToTake = [](float difference) { return std::min(16, static_cast<int32_t>(difference * 0.25f) + 1); };
  bool emptied = false;
  for (int32_t o = 0; o < SURFACESIZES; ++o) {
    if (!mPageCount[o] || t[o] >= 0.67f) continue;
    const int32_t pixels = kPageSides[o] * kPageSides[o];
    // Shares of 0.2 here and 0.4 in the larger class qualify, since 0.3 is below 0.4. The page
    // with the fewest used entries is emptied.
    if (o > 0 && 1.5f * t[o] < t[o - 1]) {
      for (int32_t n = pagesToTake(t[o - 1] - t[o]); n > 0; --n) {
        CTextureLink* best = nullptr;
        int32_t fewest = 0;
        for (int32_t i = mPageCount[o] - 1; i >= mReusable[o]; --i) {
          CTextureLink* link = mLinks[o][i];
          if (!link->mEntries || (link->IsPositionLocked() && !Reshuffling()) ||
              (link->mPage->mFlags & PAGEFLAG_WRAPPING))
            continue;
          int32_t used = 0;
          for (CTextureEntry* e = link->mEntries; e; e = e->mNext) used += (e->md_Flags & TEFLAG_USED) ? 1 : 0;
          if (!best || used < fewest) best = link, fewest = used;
        }
        if (!best) break;
        BalanceCache_ClearTexture(best, true);
        emptied = true;
      }
    }
    if (o < SURFACESIZES - 1 && 1.5f * t[o] < t[o + 1]) {
      for (int32_t n = pagesToTake(t[o + 1] - t[o]); n > 0; --n) {
        CTextureLink* best = nullptr;
        int32_t bestValue = 0;
        for (int32_t i = mReusable[o]; i < mPageCount[o]; ++i) {
          CTextureLink* link = mLinks[o][i];
          if (!link->mEntries || (link->IsPositionLocked() && !Reshuffling())) continue;
          const bool wrapping = link->mPage->mFlags & PAGEFLAG_WRAPPING;
          // Moving to smaller pages needs something to gain: a wrapping page must still be able to
          // shrink, a shared one must be less than half used.
          if (wrapping ? (link->mPage->mFlags & PAGEFLAG_SMALLEST) != 0 : 2 * link->mUsedArea >= pixels) continue;
          const CTextureEntry* e = link->mEntries;
          const float close = (1.5f - e->mDistance) * 2047.0f;
          // Judges the page by its first entry. At distances from 0 to 1.5 the first part stays
          // below 4096, so one more cut-down left outweighs any nearness: distance 0.5 with one
          // left gives 6143. A NaN counts as 0 because converting it to an integer is undefined.
          const int32_t value = (std::isnan(close) ? 0 : static_cast<int32_t>(close)) + e->CutDownsLeft() * 4096;
          if (!best || value > bestValue) best = link, bestValue = value;
        }
        if (!best) break;
        // The cut comes before clearing, which takes the list apart.
        for (CTextureEntry* e = best->mEntries; e; e = e->mNext)
          if (e->CanCutDown()) e->CutDown();
        BalanceCache_ClearTexture(best, true);
        emptied = true;
      }
    }
  }
  // Requeued entries sit unsorted at the front of mPending and some have changed size, so the
  // order is restored once after all the moves.
  if (emptied) {
    SortTextures();
    SortEntries();
  }
}
