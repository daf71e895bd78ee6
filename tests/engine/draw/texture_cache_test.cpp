// The texture cache over fake pages: page budget, sizing, reuse order, packing and UVs.
#include "engine/draw/texture_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/core/display.h"
#include "engine/scene/capture.h"
#include "platform/gamework.h"
#include "tests/engine/texture_fakes.h"

namespace {

constexpr int32_t kUnit = 2 * 65536;  // one 256 x 256 page of 16-bit texels

// A cache with the given pages per class, made through the fake render system.
std::unique_ptr<CTextureCache> MakeCache(std::initializer_list<int32_t> pages) {
  // Pages are counted per size class, starting with sides of 256 and halving: class 1 has 128 and
  // class 4 has 16. Format and counts must be set before the surfaces are made, and the
  // initialised flag is set by hand because TCache_Init is bypassed.
  auto cache = std::make_unique<CTextureCache>();
  cache->mFormat = 4;
  cache->mSizeMask = 0;
  int32_t c = 0;
  for (int32_t count : pages) cache->mClassPages[c++] = count;
  EXPECT_EQ(cache->AutoCreateSurfaces(), 1);
  cache->md_Flags |= CACHEFLAG_INITIALISED;
  return cache;
}

void MakeEntry(CTextureEntry& e, int32_t w, int32_t h, uint32_t allowed = 0, uint32_t extra = 0) {
  // The number of cut-downs allowed sits in the flags from bit 6 upwards, so 3 becomes 0xC0. The
  // bits are only ORed in, so this expects a fresh entry.
  e.SetSize(w, h);
  e.md_Flags |= allowed << 6 | extra;
}

int32_t CountEntries(const CTextureLink* link) {
  int32_t n = 0;
  for (CTextureEntry* e = link->mEntries; e; e = e->mNext) ++n;
  return n;
}

class TextureCacheTest : public testing::Test {
 protected:
  void SetUp() override { InitFrequencyTable(); }
  // The scope is built before SetUp runs and outlives the caches a test makes.
  FakeRenderScope scope_;
};

TEST_F(TextureCacheTest, QualityAndForcedLevelsFollowThePagesTheMemoryHolds) {
  // The cases stand on both sides of the limits 48, 80 and 112. Each step up in quality takes four
  // forced levels away, from 12 down to 0.
  struct Case {
    int32_t n, quality, forced;
  } cases[] = {{47, 0, 12}, {48, 1, 8}, {79, 1, 8}, {80, 2, 4}, {111, 2, 4}, {112, 3, 0}};
  for (const Case& c : cases) {
    CTextureCache cache;
    cache.mFormat = 4;
    // The wanted memory is given in bytes and takes precedence over the 1000 pages passed as the
    // device's capacity.
    gei_TextureSettings.mMemoryWanted = c.n * kUnit;
    cache.DecidePages(1000);
    EXPECT_EQ(cache.mQuality, c.quality) << c.n;
    EXPECT_EQ(cache.mForcedLevels, c.forced) << c.n;
  }
  // The setting is global, and a value left here would override the device's capacity in later
  // tests.
  gei_TextureSettings.mMemoryWanted = 0;
}

TEST_F(TextureCacheTest, WithoutAMemorySettingRoomIsLeftFromWhatTheDeviceHolds) {
  struct Case {
    // In these cases the amount held back grows with the memory: nothing at 32 and below, 2 pages
    // from 33 to 64, 4 at 100 and 128, 8 at 200 and 256. Anything above 256 is treated as 256.
    int32_t n, kept;
  } cases[] = {{300, 248}, {257, 248}, {256, 248}, {200, 192}, {128, 124}, {100, 96},
               {64, 62},   {50, 48},   {33, 31},   {32, 32},   {20, 20}};
  for (const Case& c : cases) {
    CTextureCache cache;
    cache.mFormat = 4;
    cache.DecidePages(c.n);
    EXPECT_EQ(gei_TextureSettings.mMemoryGranted / kUnit, c.kept) << c.n;
  }
  CTextureCache small;
  small.mFormat = 4;
  small.DecidePages(20);  // fewer than 32 count as 32
  // In units of a 256 page, 32 pages of side 128 are worth 8 and 87 of side 64 about 5.4. With the
  // 16 large ones that makes 29.4, which stays under the 32.
  EXPECT_EQ(small.mClassPages[0], 16);
  EXPECT_EQ(small.mClassPages[1], 32);
  EXPECT_EQ(small.mClassPages[2], 87);
  EXPECT_EQ(small.mSizeMask, 0);
}

TEST_F(TextureCacheTest, AnEntryPreparedTwiceKeepsTheSmallerDistanceAndIsQueuedOnce) {
  auto cache = MakeCache({3});
  CTextureEntry e, never;
  MakeEntry(e, 32, 32);
  MakeEntry(never, 32, 32, 0, TEFLAG_NEVER_PREPARED);
  cache->Refresh();
  // A null entry and one marked never prepared are ignored, so only the third entry can reach the
  // pending list.
  cache->Prepare(nullptr, 0.5f);
  cache->Prepare(&never, 0.5f);
  cache->Prepare(&e, 0.8f);
  cache->Prepare(&e, 0.3f);
  cache->Prepare(&e, 0.6f);
  EXPECT_FLOAT_EQ(e.mDistance, 0.3f);
  ASSERT_EQ(cache->mPending, &e);
  EXPECT_EQ(e.mNext, nullptr);
  // The usage counts all three prepares, although the entry is queued once.
  EXPECT_EQ(e.mUsage->total, 3);
  EXPECT_FALSE(never.md_Flags & TEFLAG_QUEUED);
}

TEST_F(TextureCacheTest, FarEntriesThatAllowThreeCutDownsHalveFirstAndNeverCutOnesKeepTheirSize) {
  auto cache = MakeCache({2});  // 131072 free texels
  CTextureEntry far[4], near[4], never;
  cache->Refresh();
  // This entry is the farthest and allows three cut-downs, so the flag alone protects it from
  // being the first one cut.
  MakeEntry(never, 128, 128, 3, TEFLAG_NEVER_CUT);
  cache->Prepare(&never, 1.0f);
  for (auto& e : far) MakeEntry(e, 128, 128, 3), cache->Prepare(&e, 0.9f);
  for (auto& e : near) MakeEntry(e, 128, 128, 3), cache->Prepare(&e, 0.1f);
  // SortTextures works out which pages can be refilled, and SortEntries then cuts the pending
  // entries to fit them.
  cache->SortTextures();
  cache->SortEntries();
  // 9 x 16384 wanted: two far cuts bring it under the free area, and nothing else is touched.
  int32_t halved = 0;
  // The excess is 147456 - 131072 = 16384 texels. Halving a 128 side saves 12288, which is not
  // enough, and the second cut brings the sum to 122880.
  for (auto& e : far) halved += e.mDestWidth == 64 ? 1 : 0;
  EXPECT_EQ(halved, 2);
  for (auto& e : near) EXPECT_EQ(e.mDestWidth, 128);
  EXPECT_EQ(never.mDestWidth, 128);
  EXPECT_EQ(cache->mPending, &never);  // never-cut entries lead the key order
}

TEST_F(TextureCacheTest, APageMoreThanHalfUsedThisFrameIsNotRefilled) {
  // On a page of 256 texels a height of 12 uses 192, more than half, and a height of 8 uses
  // exactly 128.
  for (int32_t height : {12, 8}) {
    auto cache = MakeCache({0, 0, 0, 0, 3});  // 16 x 16 pages
    // The pointer is kept because SortTextures reorders the links, after which the first position
    // may hold another page.
    CTextureLink* busy = cache->mLinks[4][0];
    CTextureEntry e;
    MakeEntry(e, 16, height);
    // The entry is tied to the page by hand, in both directions, as if it had been uploaded and
    // used this frame.
    e.md_Flags |= TEFLAG_HELD | TEFLAG_USED;
    e.mLink = busy;
    busy->mEntries = &e;
    cache->SortTextures();
    if (height == 12) {
      // One of the three pages is always held back, so two is the most that can be reusable; the
      // busy page lowers that to one.
      EXPECT_EQ(cache->mReusable[4], 1);
      EXPECT_NE(cache->mLinks[4][0], busy);
    } else {
      EXPECT_EQ(cache->mReusable[4], 2);  // exactly half used may be refilled
    }
    // The entry dies before the cache does, so the page must let go of it here.
    busy->mEntries = nullptr;
  }
}

TEST_F(TextureCacheTest, APageWrittenInTheLastFifteenFramesScoresHigher) {
  gei_Display.md_FrameCounter = 100;
  FakePage page;
  page.Create(32, 32, 4, 0);
  CTextureEntry e;
  MakeEntry(e, 16, 16);
  CTextureLink recent, older;
  // Both links share the page and the entry, so the scores can differ only through their age.
  for (CTextureLink* link : {&recent, &older}) link->mPage = &page, link->mEntries = &e;
  // At frame 100 an update in frame 85 is 15 frames old and still earns the bonus, while one in
  // frame 84 is 16 old and does not. The bonus equals the page's 1024 texels.
  recent.mLastUpdate = 85;
  older.mLastUpdate = 84;
  recent.CalcUsage(0);
  older.CalcUsage(0);
  EXPECT_EQ(recent.mScore - older.mScore, 32 * 32);
  EXPECT_EQ(older.mScore, 8 * 256 + 2);
}

TEST_F(TextureCacheTest, AtMost127EntriesGoIntoOnePage) {
  auto cache = MakeCache({3});
  std::vector<CTextureEntry> entries(128);
  cache->Refresh();
  // 128 pictures of 8 x 8 fill only an eighth of a 256 page, so it is the limit on entries, not
  // space, that sends the last one to a second page.
  for (auto& e : entries) MakeEntry(e, 8, 8), cache->Prepare(&e, 0.5f);
  ASSERT_EQ(cache->Execute(), 1);
  std::vector<int32_t> counts;
  for (int32_t i = 0; i < 3; ++i)
    if (int32_t n = CountEntries(cache->mLinks[0][i])) counts.push_back(n);
  // Which page receives the larger share is not fixed, so the counts are sorted before comparing.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 127}));
  for (auto& e : entries) EXPECT_TRUE(e.md_Flags & TEFLAG_HELD);
}

TEST_F(TextureCacheTest, SpareStripsOfEightPixelsAreGivenUpAndNineAreKept) {
  CTextureCache cache;
  // On a page of 64 a width of 56 leaves a strip of 8 and a width of 55 leaves 9. The small
  // picture would fit in both, but only the second strip is kept for use.
  for (int32_t width : {56, 55}) {
    CTextureEntry wide, small;
    MakeEntry(wide, width, 64);
    MakeEntry(small, 8, 8);
    std::vector<CTextureEntry*> candidates = {&wide, &small};
    // A placement without an entry marks the end of the list, which is why the array has one slot
    // more than a page can hold.
    SPlacement placements[kMaxEntriesPerPage + 1];
    const int complete = cache.ArrangeNonwrappingTextures(candidates, placements, 64);
    if (width == 56) {
      EXPECT_EQ(complete, 0);
      EXPECT_EQ(placements[1].ps_TextureEntry, nullptr);
    } else {
      EXPECT_EQ(complete, 1);
      EXPECT_EQ(placements[1].ps_TextureEntry, &small);
      EXPECT_EQ(placements[1].x, 55);
    }
  }
}

TEST_F(TextureCacheTest, AWrappingTextureIsCutToTheSmallerPageWhenTheLargeClassIsFull) {
  auto cache = MakeCache({1, 3});  // one 256 page is never reusable
  // The first entry may be halved once, the second not at all, and the third does not wrap and can
  // share a page.
  CTextureEntry cuttable, whole, flat;
  MakeEntry(cuttable, 256, 256, 1, TEFLAG_WRAP_U | TEFLAG_WRAP_V);
  MakeEntry(whole, 256, 256, 0, TEFLAG_WRAP_U | TEFLAG_WRAP_V);
  MakeEntry(flat, 32, 16);
  cache->Refresh();
  cache->Prepare(&cuttable, 0.2f);
  cache->Prepare(&whole, 0.2f);
  cache->Prepare(&flat, 0.2f);
  ASSERT_EQ(cache->Execute(), 1);
  ASSERT_TRUE(cuttable.md_Flags & TEFLAG_HELD);
  EXPECT_EQ(cuttable.mDestWidth, 128);
  EXPECT_EQ(cuttable.mLink->mPage->mWidth, 128);
  // A wrapping texture fills its page, so its coordinates span 0 to 1 with no inset and can
  // repeat.
  EXPECT_FLOAT_EQ(cuttable.mUVOriginU, 0);
  EXPECT_FLOAT_EQ(cuttable.mUVExtentU, 1);
  // With no large page to take it and no cut allowed, the entry is dropped for this frame at its
  // full size, neither held nor left in the queue.
  EXPECT_FALSE(whole.md_Flags & (TEFLAG_HELD | TEFLAG_QUEUED));
  EXPECT_EQ(whole.mDestWidth, 256);
  // A flat picture gets its rectangle inset by half a texel.
  ASSERT_TRUE(flat.md_Flags & TEFLAG_HELD);
  const float side = static_cast<float>(flat.mLink->mPage->mWidth);
  auto* page = static_cast<FakePage*>(flat.mLink->mPage);
  ASSERT_FALSE(page->downloads.empty());
  const FakeDownload& d = page->downloads.back();
  EXPECT_FLOAT_EQ(flat.mUVOriginU, (d.x + 0.5f) / side);
  // Half a texel comes off each side, so 32 texels span 31. On a page of side 128 that is about
  // 0.242.
  EXPECT_FLOAT_EQ(flat.mUVExtentU, 31.0f / side);
  EXPECT_EQ(flat.mPageTexture, flat.mLink->mPage);
}

TEST_F(TextureCacheTest, FlushAndRemoveReleaseHeldEntries) {
  auto cache = MakeCache({3});
  CTextureEntry a, b;
  MakeEntry(a, 16, 16, 2);
  MakeEntry(b, 16, 16, 2);
  cache->Refresh();
  cache->Prepare(&a, 0.5f);
  cache->Prepare(&b, 0.5f);
  ASSERT_EQ(cache->Execute(), 1);
  // Removing one entry must unlink only that one: its neighbour stays on the page and is its only
  // entry.
  cache->Remove(&a);
  EXPECT_FALSE(a.md_Flags & TEFLAG_HELD);
  EXPECT_EQ(CountEntries(b.mLink), 1);
  // The flush releases what is still held and zeroes the usage, while the allowance of two
  // cut-downs is intact.
  cache->Flush(1);
  EXPECT_FALSE(b.md_Flags & TEFLAG_HELD);
  EXPECT_EQ(b.CutDownsLeft(), 2);
  EXPECT_EQ(b.mUsage->total, 0);
}

TEST_F(TextureCacheTest, TheLogHoldsPreparesAndAFrameMarkPerExecute) {
  // The process id in the folder name keeps test runs at the same time apart. The log has a
  // relative name, so the working folder is switched to this one.
  const auto folder = std::filesystem::temp_directory_path() / ("tcache-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  gei_TextureSettings.mFlags |= 0x80;
  {
    auto cache = MakeCache({3});
    cache->Refresh();
    cache->Execute();
    // A frame without any prepare adds just its mark of one byte.
    EXPECT_EQ(std::filesystem::file_size(kStreamName), 1u);
    CTextureEntry e;
    MakeEntry(e, 16, 8);
    cache->Refresh();
    cache->Prepare(&e, 0.25f);
    cache->Execute();
  }
  gei_TextureSettings.mFlags &= ~0x80u;
  std::FILE* f = std::fopen(kStreamName, "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(256);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // The folder is left and removed before the assertions, since a failing ASSERT returns at once.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(folder);
  // The first prepare of the run starts the file anew behind the settings records.
  ASSERT_EQ(bytes.size(), 88u + 17 + 1);
  EXPECT_EQ(bytes[88], 1);
  // The size is one little-endian word with the width in the low half and the height in the high
  // half: 16 and 8 give 0x00080010.
  EXPECT_EQ(bytes[97] | bytes[98] << 8 | bytes[99] << 16 | bytes[100] << 24, 16 | 8 << 16);
  EXPECT_EQ(bytes.back(), 0);
}

// A link planted under the log's name is never written through: the run's first record replaces
// it with a file of its own, and a link planted later makes the append fail, which the log says.
TEST_F(TextureCacheTest, TheLogNeverWritesThroughALink) {
  namespace fs = std::filesystem;
  const auto folder = fs::temp_directory_path() / ("tcache-link-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto cwd = fs::current_path();
  fs::current_path(folder);
  { std::ofstream("victim") << "keep"; }
  // The link points at a file of four bytes, whose size later shows whether anything was written
  // through it.
  fs::create_symlink("victim", kStreamName);
  gei_TextureSettings.mFlags |= 0x80;
  std::string log;
  {
    auto cache = MakeCache({3});
    CTextureEntry e;
    MakeEntry(e, 16, 8);
    cache->Refresh();
    cache->Prepare(&e, 0.25f);
    EXPECT_FALSE(fs::is_symlink(kStreamName));
    // The size is read while the cache is still alive, so the record must reach the file within
    // Prepare.
    EXPECT_EQ(fs::file_size(kStreamName), 88u + 17);
    fs::remove(kStreamName);
    fs::create_symlink("victim", kStreamName);
    testing::internal::CaptureStderr();
    // This frame's mark is the append that meets the second link; only its messages are captured.
    cache->Execute();
    log = testing::internal::GetCapturedStderr();
  }
  gei_TextureSettings.mFlags &= ~0x80u;
  // The size is read before the folder is removed, and the log message is compared only after the
  // cleanup.
  EXPECT_EQ(fs::file_size("victim"), 4u);
  fs::current_path(cwd);
  fs::remove_all(folder);
  EXPECT_NE(log.find("Error: texture cache log 'tcache.log' could not be written"), std::string::npos) << log;
}

TEST_F(TextureCacheTest, PrepareExecutePackingAndUploadsAreCountedForTheProbe) {
  auto cache = MakeCache({3});
  CTextureEntry a, b, never;
  MakeEntry(a, 16, 16);
  MakeEntry(b, 32, 16);
  MakeEntry(never, 16, 16, 0, TEFLAG_NEVER_PREPARED);
  // The counters are global, so they are zeroed after the cache is made and before the calls that
  // are counted.
  std::fill(std::begin(kvl_probe::gCounters), std::end(kvl_probe::gCounters), 0u);
  cache->Refresh();
  ASSERT_EQ(cache->Execute(), 1);  // nothing pending: not counted
  cache->Prepare(nullptr, 0.5f);
  cache->Prepare(&never, 0.5f);
  cache->Prepare(&a, 0.5f);
  cache->Prepare(&a, 0.4f);
  cache->Prepare(&b, 0.5f);
  ASSERT_EQ(cache->Execute(), 1);
  // The pointer refers to the live counters, so the checks after the next frame read their new
  // values.
  const uint32_t* c = kvl_probe::gCounters;
  // The five prepares split into one null, one ignored, one repeat of a queued entry, which counts
  // as held, and two newly queued.
  EXPECT_EQ(c[kProbeTexPrepare], 5u);
  EXPECT_EQ(c[kProbeTexNull], 1u);
  EXPECT_EQ(c[kProbeTexIgnored], 1u);
  EXPECT_EQ(c[kProbeTexHeld], 1u);
  EXPECT_EQ(c[kProbeTexQueued], 2u);
  EXPECT_EQ(c[kProbeTexExec], 1u);
  // The number of packing attempts is not fixed, so only a lower bound is checked.
  EXPECT_GE(c[kProbeTexPack], 1u);
  EXPECT_EQ(c[kProbeTexUpload], 2u);
  // The next frame finds both held: no packing, no upload.
  std::fill(std::begin(kvl_probe::gCounters), std::end(kvl_probe::gCounters), 0u);
  cache->Refresh();
  cache->Prepare(&a, 0.5f);
  cache->Prepare(&b, 0.5f);
  ASSERT_EQ(cache->Execute(), 1);
  EXPECT_EQ(c[kProbeTexHeld], 2u);
  EXPECT_EQ(c[kProbeTexExec] + c[kProbeTexPack] + c[kProbeTexUpload], 0u);
}

TEST_F(TextureCacheTest, TheUploadTestLocksTheFirstPageOfTheClassUnderItsFlag) {
  auto cache = MakeCache({0, 2});
  auto* page = static_cast<FakePage*>(cache->mLinks[1][0]->mPage);
  EXPECT_EQ(cache->TestUploadSpeed(256, 4), 0.0f);  // no page of that side
  EXPECT_EQ(cache->TestUploadSpeed(100, 4), 0.0f);  // no such side
  // The speed is measured with the given number of locks, each paired with an unlock, on the first
  // page of that class alone.
  EXPECT_GT(cache->TestUploadSpeed(128, 5), 0.0f);
  EXPECT_EQ(page->locks, 5);
  EXPECT_EQ(page->unlocks, 5);
  // The flag has to be up while the page is locked and gone again afterwards.
  EXPECT_TRUE(page->flagsAtLock & 0x20000000);
  EXPECT_FALSE(gei_TextureSettings.mFlags & 0x20000000);
  EXPECT_EQ(static_cast<FakePage*>(cache->mLinks[1][1]->mPage)->locks, 0);
  // The page counts its locks across runs: five are done, so the eighth is the third of the next
  // run. The test then stops there and returns 0.
  page->failLock = 8;  // the third lock of the next run
  EXPECT_EQ(cache->TestUploadSpeed(128, 5), 0.0f);
  EXPECT_EQ(page->locks, 8);
  // The flag must be cleared on the failing way out as well.
  EXPECT_FALSE(gei_TextureSettings.mFlags & 0x20000000);
}

TEST_F(TextureCacheTest, TheMachineReportTimesUploadsToTheFirst256Page) {
  auto cache = MakeCache({1});
  auto* page = static_cast<FakePage*>(cache->mLinks[0][0]->mPage);
  // The report is written to the working folder.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kvl_upload_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  SMachineParameters none;
  // With no cache in place the upload speed stays 0 and the report still succeeds.
  EXPECT_EQ(none.Suggest(), 1);
  EXPECT_EQ(none.mUploadSpeed, 0.0f) << "no cache";
  CTextureCache* saved = gei_TCache;
  gei_TCache = cache.get();
  SMachineParameters report;
  EXPECT_EQ(report.Suggest(), 1);
  // The global pointer is put back straight away because the cache belongs to this test.
  gei_TCache = saved;
  std::filesystem::current_path(before);
  std::filesystem::remove_all(folder);
  EXPECT_GT(report.mUploadSpeed, 0.0f);
  // All sixteen locks come from the second report, as the first had no cache to reach the page
  // through.
  EXPECT_EQ(page->locks, 16);
  EXPECT_EQ(page->unlocks, 16);
}

TEST_F(TextureCacheTest, TheKeptHelpersCutAndSortAsTheFrameDoes) {
  auto cache = MakeCache({1});  // 65536 free texels
  cache->mForcedLevels = 1;     // level 0: far entries allowing three cut-downs
  CTextureEntry e[4];
  for (auto& x : e) MakeEntry(x, 128, 128, 3);
  cache->Refresh();
  for (int i = 0; i < 4; ++i) cache->Prepare(&e[i], i < 2 ? 0.9f : 0.1f);
  cache->SortTextures();
  cache->SortEntries();  // sets the bands; every entry went back on the pending list
  // The sizes go back to 128 because SortEntries may already have cut them; only the distance
  // bands it set are wanted.
  for (auto& x : e) x.SetSize(128, 128);
  CTextureEntry* list[4] = {&e[0], &e[1], &e[2], &e[3]};
  cache->mPendingArea = 4 * 128 * 128;
  cache->AutoMipmap(list, 4);
  EXPECT_EQ(e[0].mDestWidth, 64);
  EXPECT_EQ(e[1].mDestWidth, 64);
  EXPECT_EQ(e[2].mDestWidth, 128);
  // The far pair is halved, so the area falls from 65536 to 2 x 16384 + 2 x 4096 = 40960.
  EXPECT_EQ(cache->mPendingArea, 2 * 128 * 128 + 2 * 64 * 64);
  // This leaves 32768 texels free, less than the 40960 pending, so Entry_Compress has to cut
  // further.
  cache->mUsedArea = cache->mPageArea - 32768;
  // Level 2 halves the far pair again; level 6 cuts one near entry and the area then fits.
  cache->Entry_Compress(list, 4);
  EXPECT_EQ(e[0].mDestWidth, 32);
  EXPECT_EQ(e[2].mDestWidth, 64);
  EXPECT_EQ(e[3].mDestWidth, 128);
  // Halving the far pair again gives 34816, still too much. One near entry cut as well brings it
  // to 22528, which fits, so the last entry keeps its size.
  EXPECT_EQ(cache->mPendingArea, 2 * 32 * 32 + 64 * 64 + 128 * 128);
  // The sizes were changed since the keys were made, so these are computed again before sorting by
  // them.
  for (auto& x : e) x.CalcKey();
  cache->Entry_QSortInit(list, 0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_LE(list[i]->mKey, list[i + 1]->mKey);
}

// Only one cache can exist at a time: a second start and a second close each return 0 and the
// first result stands.
TEST_F(TextureCacheTest, StartAndCloseMakeAndFreeThePages) {
  ASSERT_EQ(TCache_Init(4), 1);
  EXPECT_EQ(TCache_Init(4), 0);
  EXPECT_GT(gei_TCache->mPageCount[0], 0);
  EXPECT_EQ(gei_TCache->mLargestPageSide, 256);
  EXPECT_TRUE(gei_TCache->md_Flags & CACHEFLAG_INITIALISED);
  EXPECT_EQ(TCache_Close(), 1);
  EXPECT_EQ(TCache_Close(), 0);
}

}  // namespace
