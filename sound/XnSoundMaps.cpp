// Reading the bank map and the SFX map of a category into the registry.
#include <cstring>
#include <utility>
#include <vector>

#include "host/content_overlays.h"
#include "sound/XnBank.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"

const XnGUID kBankMapId = {0xE9612C01u, 0x31D0, 0x11D2, {0xB4, 0x09, 0x00, 0xA0, 0xC9, 0x93, 0xF2, 0x03}};
const XnGUID kSfxMapId = {0xE9612C00u, 0x31D0, 0x11D2, {0xB4, 0x09, 0x00, 0xB0, 0xC9, 0x93, 0xF2, 0x03}};

bool XnGUID::operator==(const XnGUID& o) const {
  return mData1 == o.mData1 && mData2 == o.mData2 && mData3 == o.mData3 && std::memcmp(mData4, o.mData4, 8) == 0;
}

namespace {

// The top byte is widened before its shift, because 0x80 or more shifted by 24 does not fit a
// signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Maps come from asset packs and converted worlds: every count is held to the block before the
// walk follows it.
class Walk {
 public:
  Walk(uint8_t* begin, uint32_t size, const std::vector<uint32_t>& translation, CCatagoryContainer& container,
       bool runningTotals)
      : mEnd(begin + size), mTranslation(translation), mContainer(container), mRunningTotals(runningTotals) {}

  // Byte counts come in as 64-bit products: 24 * 0x0AAAAAAB would wrap to 8 in 32 bits and pass. p
  // must not lie beyond mEnd, so the cursor moves only after a check has passed.
  bool Fits(const uint8_t* p, uint64_t bytes) const { return bytes <= static_cast<uint64_t>(mEnd - p); }

  // Links the tables in place. All 24-byte records come first, then depth first each record's
  // events, each event's sounds, and for each sound its samples followed by its branches. The
  // cursor p is shared by reference with Event and Sound, so every table starts where the one
  // before it ended and the order of these reads is the file layout.
  bool Records(uint8_t* block, uint32_t count) {
    if (!Fits(block, 24ull * count)) return false;
    uint8_t* p = block + 24ull * count;
    for (uint32_t r = 0; r < count; ++r) {
      auto* record = reinterpret_cast<CCatagoryData*>(block + 24ull * r);
      const uint32_t events = record->mEventCount;
      if (!Fits(p, 20ull * events)) return false;
      record->mEvents = kvl::ArenaOffset(p);
      auto* event = reinterpret_cast<CEventData*>(p);
      p += 20ull * events;
      for (uint32_t e = 0; e < events; ++e)
        if (!Event(p, event[e])) return false;
    }
    return true;
  }

 private:
  bool Event(uint8_t*& p, CEventData& event) {
    const uint32_t count = event.mSoundCount;
    if (!Fits(p, 42ull * count)) return false;
    event.mSounds = kvl::ArenaOffset(p);
    auto* sounds = reinterpret_cast<CSoundData*>(p);
    p += 42ull * count;
    // Every sound must be read before the branch pass below, which follows the mBranches offsets
    // set here.
    for (uint32_t s = 0; s < count; ++s)
      if (!Sound(p, sounds[s])) return false;
    // Turns running totals into single weights: 10, 25, 60 become 10, 15, 35. The stored total is
    // saved before it is overwritten, since the next difference needs it.
    if (mRunningTotals) {
      uint32_t before = 0;
      for (uint32_t s = 0; s < count; ++s) {
        const uint32_t stored = sounds[s].mWeight;
        if (s) sounds[s].mWeight = stored - before;
        before = stored;
      }
    }
    for (uint32_t s = 0; s < count; ++s) {
      auto* branch = ArenaAt<CSoundBranchData>(sounds[s].mBranches);
      for (uint32_t b = 0; b < sounds[s].mBranchCount; ++b) {
        const uint32_t target = branch[b].mTarget;
        // Targets count from 1 within the same event: with 5 sounds, 3 becomes the offset of
        // sounds[2], while 0 or 6 becomes 0.
        branch[b].mTarget = target == 0 || target > count ? 0 : kvl::ArenaOffset(&sounds[target - 1]);
      }
    }
    return true;
  }

  bool Sound(uint8_t*& p, CSoundData& sound) {
    const uint32_t samples = sound.mSampleCount;
    if (!Fits(p, 16ull * samples)) return false;
    sound.mSamples = kvl::ArenaOffset(p);
    auto* sample = reinterpret_cast<CSampleData*>(p);
    p += 16ull * samples;
    if (!Fits(p, 8ull * sound.mBranchCount)) return false;
    sound.mBranches = kvl::ArenaOffset(p);
    p += 8ull * sound.mBranchCount;
    for (uint32_t i = 0; i < samples; ++i) {
      const uint32_t n = sample[i].mBank;
      if (n == 0) continue;
      // The file's bank number counts from 1 into the translation table and is replaced by the
      // registry index found there. A number past the table gives 0.
      const uint32_t bank = n <= mTranslation.size() ? mTranslation[n - 1] : 0;
      // An index too large for the 16-bit field becomes 0, as cutting it short would name another
      // bank.
      sample[i].mBank = static_cast<uint16_t>(bank <= 0xFFFF ? bank : 0);
      // Each bank is listed once in the container, however many samples use it.
      if (sample[i].mBank && !mContainer.Find(sample[i].mBank)) mContainer.Add(sample[i].mBank);
    }
    return true;
  }

  uint8_t* mEnd;
  const std::vector<uint32_t>& mTranslation;
  CCatagoryContainer& mContainer;
  bool mRunningTotals;
};

}  // namespace

// Gives the part after the last backslash: "sfx\town" gives "town". The text need not end in a
// null, as length bounds it. The scan begins at 1, so a backslash in first place does not count,
// and one at the very end leaves an empty name.
std::string XnMapStreamer::RemovePath(const char* text, uint32_t length) {
  if (!text) return {};
  uint32_t start = 0;
  for (uint32_t i = 1; i < length; ++i)
    if (text[i] == '\\') start = i + 1;
  const char* from = text + start;
  return std::string(from, strnlen(from, length - start));
}

// Answers 0 in every case, so the result does not tell whether banks were registered.
int32_t XnMapStreamer::RegisterBankData(wml::FileSystem::CFile& file, const char* folder) {
  CFileHeader header;
  if (file.Read(&header, sizeof header) != static_cast<int32_t>(sizeof header) || !(header.mId == kBankMapId))
    return 0;
  uint8_t map[8];
  if (file.Read(map, 8) != 8) return 0;
  const uint32_t count = Le32(map + 4);
  const int32_t size = file.GetSize(), position = file.GetPos();
  if (size < 0 || position < 0 || position > size) return 0;
  std::vector<uint8_t> block(static_cast<size_t>(size - position));
  if (!block.empty() && file.Read(block.data(), static_cast<uint32_t>(block.size())) != static_cast<int32_t>(block.size()))
    return 0;
  if (11ull * count > block.size()) return 0;
  // Names must lie inside the block with a length below 128; registration stops at the first that does not.
  size_t at = 11ull * count;
  for (uint32_t i = 0; i < count; ++i) {
    if (block.size() - at < 4) break;
    const uint32_t length = Le32(&block[at]);
    // The 4 length bytes are known to be there, so the subtraction cannot wrap.
    if (length >= 128 || block.size() - at - 4 < length) break;
    CBankData record;
    std::memcpy(&record, &block[11ull * i], sizeof record);
    const std::string name = RemovePath(reinterpret_cast<const char*>(&block[at + 4]), length);
    // Names follow each other without padding: with 2 records the first length is at 22, and a
    // 9-byte name puts the next at 35.
    at += 4 + length;
    AddBank(record, name, folder ? folder : "");
  }
  return 0;
}

bool XnMapStreamer::IsSFXHeaderValid(const CFileHeader& header) {
  // Kept for ReadSampleData, so the header must be checked before the block is walked.
  mWeightForm = header.mWeightForm == 0;
  return header.mId == kSfxMapId;
}

int32_t XnMapStreamer::RegisterSFXData(wml::FileSystem::CFile& file, uint32_t& index) {
  CFileHeader header;
  if (file.Read(&header, sizeof header) != static_cast<int32_t>(sizeof header) || !IsSFXHeaderValid(header)) return -1;
  uint8_t map[8];
  if (file.Read(map, 8) != 8) return -1;
  const uint32_t records = Le32(map + 4);
  const int32_t size = file.GetSize(), position = file.GetPos();
  if (size < 0 || position < 0 || position > size) return -1;
  const uint32_t length = static_cast<uint32_t>(size - position);
  // The block lives in the arena because the walk links its tables by arena offsets. The 8 extra
  // bytes keep an empty table at the very end of the data inside the allocation.
  auto* block = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(length + 8));
  if (!block) return -1;
  if (length && file.Read(block, length) != static_cast<int32_t>(length)) {
    kvl::ArenaFree(block);
    return -1;
  }
  CCatagoryContainer* container = GetCatagory(mCurrent);
  if (!container) {
    kvl::ArenaFree(block);
    return -1;
  }
  // Pointers and offsets into the category's earlier table are dead from here on.
  if (container->mTable) kvl::ArenaFree(container->mTable);
  container->mTable = reinterpret_cast<CCatagoryData*>(block);
  // Stays 0 until the walk succeeds. After a failed walk the container still owns the half-linked
  // block but shows no records.
  container->mRecordCount = 0;
  if (!ReadSampleData(block, length, records)) return -1;
  container->mRecordCount = records;
  // Must follow the record count, which bounds the repair's loop.
  if (gModBkwWorlds && kvl::gBkwThemeIsMod) RepairMissingSamples(*container);
  index = mCurrent;
  return 0;
}

bool XnMapStreamer::ReadSampleData(uint8_t* block, uint32_t size, uint32_t records) {
  CCatagoryContainer* container = GetCatagory(mCurrent);
  if (!container) return false;
  Walk walk(block, size, mTranslation, *container, mWeightForm);
  return walk.Records(block, records);
}

namespace {

struct Usable {
  uint32_t mNumber, mDuration;
  uint16_t mBank;
};

}  // namespace

// Replaces samples that have no data with usable ones of the same event. The first pass sorts the
// samples of all sounds, the second overwrites the bad ones from lists copied beforehand, so
// replacements never feed on each other.
void XnMapStreamer::RepairMissingSamples(CCatagoryContainer& container) {
  auto unusable = [&](const CSampleData& sample) {
    CBankContainer* record = GetBankContainer(sample.mBank);
    Bank::CBank* bank = record ? record->mBank : nullptr;
    if (record && !bank && mpSoundManager) bank = mpSoundManager->GetBank(sample.mBank);
    // A bank that cannot be opened or is not of type 1 tells nothing about its samples, so they
    // count as usable and stay as they are.
    if (!bank || !bank->IsType(1)) return false;
    XnSampleHeader* header = nullptr;
    return !bank->RetrieveSample(&header, sample.mNumber) || !header || header->mDataSize == 0;
  };
  for (uint32_t r = 0; r < container.mRecordCount; ++r) {
    const CCatagoryData& record = container.mTable[r];
    auto* events = ArenaAt<CEventData>(record.mEvents);
    for (uint32_t e = 0; e < record.mEventCount; ++e) {
      const uint32_t count = events[e].mSoundCount;
      auto* sounds = ArenaAt<CSoundData>(events[e].mSounds);
      std::vector<std::vector<Usable>> lists(count);
      std::vector<bool> marked(count, false);
      bool any = false;
      for (uint32_t s = 0; s < count; ++s) {
        auto* samples = ArenaAt<CSampleData>(sounds[s].mSamples);
        for (uint32_t i = 0; i < sounds[s].mSampleCount; ++i) {
          if (unusable(samples[i]))
            marked[s] = true;
          else
            lists[s].push_back({samples[i].mNumber, samples[i].mDuration, samples[i].mBank});
        }
        any = any || !lists[s].empty();
      }
      // Without one usable sample in the event there is nothing to copy from.
      if (!any) continue;
      for (uint32_t s = 0; s < count; ++s) {
        if (!marked[s]) continue;
        int32_t donor = lists[s].empty() ? -1 : static_cast<int32_t>(s);
        // Looks outwards from s, the lower neighbour first: sound 1 of 4 tries 0, 2, then 3. A
        // sound with usable samples of its own skips the search.
        for (uint32_t d = 1; donor < 0 && count > 1 && d < count; ++d) {
          if (s >= d && !lists[s - d].empty())
            donor = static_cast<int32_t>(s - d);
          else if (s + d < count && !lists[s + d].empty())
            donor = static_cast<int32_t>(s + d);
        }
        if (donor < 0) continue;
        const std::vector<Usable>& list = lists[donor];
        auto* samples = ArenaAt<CSampleData>(sounds[s].mSamples);
        uint32_t counter = 0;
        for (uint32_t i = 0; i < sounds[s].mSampleCount; ++i) {
          if (!unusable(samples[i])) continue;
          // Takes the donor's samples in turn: three bad samples and a list of A, B give A, B, A.
          // mThreshold stays as read.
          const Usable& from = list[counter % list.size()];
          samples[i].mNumber = from.mNumber;
          samples[i].mDuration = from.mDuration;
          samples[i].mBank = from.mBank;
          ++counter;
        }
      }
    }
  }
}
