/*
 * Loads sound categories from pairs of map files, shares banks between them, and finds their
 * events, sounds and samples again. RegisterCatagory picks a slot, reads the BANK map and then the
 * SFX map, and files the category under its folder and name; releasing its last reference runs
 * UnloadCatagory, which gives its banks back. mCatagories and mKeys run in parallel, emptied slots
 * are reused, and index 0 stands for no category or no bank. The fix-up table turns category
 * numbers from a saved table into current ones by name.
 */
#include "sound/XnMapStreamer.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "sound/XnBank.h"
#include "sound/XnSoundManager.h"

XnSoundManager* XnMapStreamer::mpSoundManager = nullptr;

// Recursive because locked methods nest: RemoveCatagory can drop the last reference, and the
// container's destructor then calls UnloadCatagory, which locks again. It is never deleted, so it
// still works while statics are being destroyed.
std::recursive_mutex& SoundDataLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

namespace {

const std::string kEmpty;

}  // namespace

// ---- containers ----

CBankContainer::~CBankContainer() {
  if (mBank) mBank->Release();
}

CCatagoryContainer::~CCatagoryContainer() {
  // Has to come first: UnloadCatagory walks the bank list that is freed below.
  XnMapStreamer::Instance().UnloadCatagory(this);
  if (mTable) kvl::ArenaFree(mTable);
  while (mBanks) {
    BankNode* next = mBanks->mNext;
    delete mBanks;
    mBanks = next;
  }
}

bool CCatagoryContainer::Find(uint32_t bank) const {
  for (const BankNode* n = mBanks; n; n = n->mNext)
    if (n->mIndex == bank) return true;
  return false;
}

// Puts the bank at the head without looking for duplicates. UnloadCatagory releases a bank once
// per node, so each node has to stand for one reference.
void CCatagoryContainer::Add(uint32_t bank) { mBanks = new BankNode{bank, mBanks}; }

// ---- streamer ----

XnMapStreamer& XnMapStreamer::Instance() {
  // Never destroyed: its tables live in the arena, which outlasts every static.
  static XnMapStreamer* streamer = new XnMapStreamer;
  return *streamer;
}

// Builds category 0, whose zeroed record has no events, and fills bank slot 0 with null. Real
// banks therefore start at 1, and AddBank can return 0 for failure.
XnMapStreamer::XnMapStreamer() {
  auto* container = new CCatagoryContainer(0);
  auto* record = static_cast<CCatagoryData*>(kvl::ArenaAllocZeroed(sizeof(CCatagoryData)));
  record->mKept10 = 13;
  record->mKept12 = 0.2f;
  record->mKept16 = 2.0f;
  record->mKept20 = 0.5f;
  container->mTable = record;
  container->mRecordCount = 1;
  mCatagories.push_back(container);
  mKeys.emplace_back();
  mBanks.push_back(nullptr);
}

CCatagoryContainer* XnMapStreamer::GetCatagory(uint32_t index) {
  return index < mCatagories.size() ? mCatagories[index] : nullptr;
}

CBankContainer* XnMapStreamer::GetBankContainer(uint32_t index) {
  return index < mBanks.size() ? mBanks[index] : nullptr;
}

void XnMapStreamer::EnsureCatagory(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  if (index >= mCatagories.size()) {
    // Widened before adding 1, so the highest index can't wrap the new size to 0.
    mCatagories.resize(static_cast<size_t>(index) + 1, nullptr);
    mKeys.resize(mCatagories.size());
  }
}

const std::string& XnMapStreamer::Key(uint32_t index) const { return index < mKeys.size() ? mKeys[index] : kEmpty; }

std::string XnMapStreamer::ContainerName(const std::string& folder, const std::string& name) {
  // Cuts off what precedes the last :data:, so the name doesn't depend on where the data lies:
  // disc:game:data:sound: and Ride give :data:sound:Ride.
  const size_t data = folder.rfind(":data:");
  return (data == std::string::npos ? folder : folder.substr(data)) + name;
}

int32_t XnMapStreamer::SetPath(const char* folder) {
  mStorage.Close();
  mStorageOpen = folder && mStorage.Open(folder) == 0;
  return mStorageOpen ? 0 : -1;
}

// Looks for a bank with the same folder and name. On a match it also records the bank in
// mTranslation, so the caller must not; otherwise holder may carry the storage of another bank in
// that folder, sparing AddBank a second open.
bool XnMapStreamer::BankDoesNotExist(uint32_t& index, const std::string& name, const std::string& folder,
                                     wml::FileSystem::CFileStorage& holder, bool& holderSet) {
  for (uint32_t i = 0; i < mBanks.size(); ++i) {
    CBankContainer* bank = mBanks[i];
    if (!bank || bank->mFolder != folder) continue;
    holder = bank->mStorage;
    holderSet = true;
    if (bank->mName == name) {
      mTranslation.push_back(i);
      index = i;
      return false;
    }
  }
  return true;
}

uint32_t XnMapStreamer::AddBank(const CBankData& record, const std::string& name, const std::string& folder) {
  std::string where = folder;
  if (record.mFlags & kBankGlobal) {
    where = mpSoundManager && mpSoundManager->GetSoundPath().m_text ? mpSoundManager->GetSoundPath().m_text : "";
    where += "Global:";
  }
  uint32_t index = 0;
  wml::FileSystem::CFileStorage holder;
  bool holderSet = false;
  if (!BankDoesNotExist(index, name, where, holder, holderSet)) {
    mBanks[index]->AddRef();
    return index;
  }
  auto* bank = new CBankContainer(name, record.mFlags, where);
  if (holderSet) {
    bank->mStorage = holder;
  } else {
    wml::FileSystem::CDiscFileStorage disc;
    if (disc.Open(where.c_str()) != 0) {
      // Kept in the translation as no bank, so later banks of the map keep their positions.
      delete bank;
      mTranslation.push_back(0);
      return 0;
    }
    bank->mStorage = disc;
  }
  // Slot 0 is null too, so the search starts past it. Among null, A, null, B it picks 2, and the
  // other banks keep their indices.
  auto slot = std::find(mBanks.begin() + 1, mBanks.end(), nullptr);
  index = static_cast<uint32_t>(slot - mBanks.begin());
  if (slot == mBanks.end())
    mBanks.push_back(bank);
  else
    *slot = bank;
  mTranslation.push_back(index);
  if (mpSoundManager) mpSoundManager->GetBank(index);
  return index;
}

// A map that can't be opened counts as success here, unlike in RegisterSFXDataFromStorage, so a
// category may do without a bank map.
int32_t XnMapStreamer::RegisterBankDataFromStorage(const char* fileName) {
  wml::FileSystem::CFile file;
  if (!mStorageOpen || mStorage.OpenFile(file, fileName, 0x80000001) != 0) return 0;
  const char* root = mStorage.GetRootPath();
  return RegisterBankData(file, root ? root : "");
}

int32_t XnMapStreamer::RegisterSFXDataFromStorage(const char* fileName, uint32_t& index) {
  wml::FileSystem::CFile file;
  if (!mStorageOpen || mStorage.OpenFile(file, fileName, 0x80000001) != 0) return -1;
  return RegisterSFXData(file, index);
}

void XnMapStreamer::FailRegistration(CCatagoryContainer* made) {
  if (made) {
    // Copied first, since made may be deleted by the Release; after that only its address is
    // compared.
    const uint32_t index = made->mIndex;
    // The last reference: unloading empties the slot.
    made->Release();
    if (index < mCatagories.size() && mCatagories[index] == made) mCatagories[index] = nullptr;
  }
  mTranslation.clear();
}

int32_t XnMapStreamer::RegisterCatagory(const char* folder, const char* name, uint32_t& index) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  if (SetPath(folder) != 0 || !name) {
    FailRegistration(nullptr);
    return -1;
  }
  const std::string key = std::string(folder) + name;
  for (uint32_t i = 0; i < mKeys.size(); ++i) {
    if (mKeys[i] == key && GetCatagory(i)) {
      index = i;
      mCatagories[i]->AddRef();
      return 0;
    }
  }
  auto slot = std::find(mCatagories.begin(), mCatagories.end(), nullptr);
  mCurrent = static_cast<uint32_t>(slot - mCatagories.begin());
  EnsureCatagory(mCurrent);
  auto* container = new CCatagoryContainer(mCurrent);
  mCatagories[mCurrent] = container;
  container->mName = ContainerName(folder, name);
  RegisterBankDataFromStorage((std::string(name) + "BANK.map").c_str());
  if (RegisterSFXDataFromStorage((std::string(name) + "SFX.map").c_str(), index) != 0) {
    FailRegistration(container);
    return -1;
  }
  // A category that arrives while droppable banks are excluded is excluded from them too.
  if (mDroppable && container->First()) {
    CCatagoryData* record = container->First();
    auto* events = ArenaAt<CEventData>(record->mEvents);
    for (uint32_t e = 0; e < record->mEventCount; ++e) {
      auto* sounds = ArenaAt<CSoundData>(events[e].mSounds);
      for (uint32_t s = 0; s < events[e].mSoundCount; ++s) ReShuffleSoundForDroppable(&sounds[s]);
    }
  }
  mTranslation.clear();
  // Set last, so a failed registration leaves no key for a later call to match.
  mKeys[mCurrent] = key;
  return 0;
}

// Splits a full path at its last colon: disc:sound:RideSFX.map becomes folder disc:sound: and name
// Ride. The folder keeps its colon because names are appended straight to it.
int32_t XnMapStreamer::RegisterCatagory(const char* path, uint32_t& index) {
  if (!path) return -1;
  const std::string text = path;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::string file = text.substr(colon + 1);
  const size_t sfx = file.find("SFX.map");
  if (sfx == std::string::npos) return -1;
  return RegisterCatagory(text.substr(0, colon + 1).c_str(), file.substr(0, sfx).c_str(), index);
}

int32_t XnMapStreamer::RemoveCatagory(uint32_t index) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  CCatagoryContainer* container = GetCatagory(index);
  if (!container) return -1;
  // Drops one reference only; the category goes with its last one, so each successful
  // RegisterCatagory needs its own removal.
  container->Release();
  return 0;
}

int32_t XnMapStreamer::UnloadCatagory(CCatagoryContainer* container) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  for (CCatagoryContainer::BankNode* n = container->mBanks; n; n = n->mNext) {
    CBankContainer* bank = GetBankContainer(n->mIndex);
    if (!bank) continue;
    // Release returns 0 when the last reference went, and the slot must then be emptied so that no
    // index leads to a deleted bank.
    if (bank->Release() == 0) mBanks[n->mIndex] = nullptr;
  }
  const uint32_t index = container->mIndex;
  // The slot is emptied only if it still holds this container, so another category in that place
  // is left alone.
  if (GetCatagory(index) != container) return -1;
  mCatagories[index] = nullptr;
  mKeys[index].clear();
  return 0;
}

uint32_t XnMapStreamer::FindCatagory(const char* containerName) {
  if (!containerName || !*containerName) return 0;
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  for (uint32_t i = 0; i < mCatagories.size(); ++i)
    if (mCatagories[i] && mCatagories[i]->mName == containerName) return i;
  return 0;
}

// Moves samples from droppable banks behind the others and shortens mSampleCount to hide them: A,
// D, B with D droppable becomes A, B, D with count 2 and full count 3. mSampleCount must be the
// full count on entry, because it is saved first.
void XnMapStreamer::ReShuffleSoundForDroppable(CSoundData* sound) {
  XnMapStreamer& streamer = Instance();
  sound->mFullSampleCount = sound->mSampleCount;
  auto* samples = ArenaAt<CSampleData>(sound->mSamples);
  // Signed, so an empty sound gives back = -1 and the loop doesn't start.
  int64_t front = 0, back = static_cast<int64_t>(sound->mSampleCount) - 1;
  while (back >= front) {
    CBankContainer* bank = streamer.GetBankContainer(samples[front].mBank);
    if (bank && (bank->mFlags & kBankDroppable)) {
      // front stays put, because the sample just swapped in hasn't been checked yet.
      std::swap(samples[front], samples[back]);
      --sound->mSampleCount;
      --back;
    } else {
      ++front;
    }
  }
}

// Turning off restores the counts saved by turning on, so the two calls have to alternate. Samples
// keep their shuffled order.
void XnMapStreamer::SetDroppable(bool on) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  mDroppable = on;
  for (CCatagoryContainer* container : mCatagories) {
    CCatagoryData* record = container ? container->First() : nullptr;
    if (!record || !record->mEventCount) continue;
    auto* events = ArenaAt<CEventData>(record->mEvents);
    for (uint32_t e = 0; e < record->mEventCount; ++e) {
      auto* sounds = ArenaAt<CSoundData>(events[e].mSounds);
      for (uint32_t s = 0; s < events[e].mSoundCount; ++s) {
        if (on) {
          ReShuffleSoundForDroppable(&sounds[s]);
        } else {
          sounds[s].mSampleCount = sounds[s].mFullSampleCount;
          sounds[s].mFullSampleCount = 0;
        }
      }
    }
  }
}

// ---- the category fix-up table ----

namespace {

bool WriteAll(wml::FileSystem::CFile& file, const void* data, uint32_t n) {
  return file.Write(data, n) == static_cast<int32_t>(n);
}

}  // namespace

int32_t XnMapStreamer::SaveCatgoryFixupTable(wml::FileSystem::CFile& file) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  const int32_t start = file.GetPos();
  const uint32_t count = static_cast<uint32_t>(mCatagories.size());
  // Layout: the size of all that follows the first 8 bytes, the slot count, one zeroed word per
  // slot, then a length byte and name per slot.
  std::vector<uint8_t> bytes(8 + 4ull * count, 0);
  std::memcpy(&bytes[0], &count, 4);
  std::memcpy(&bytes[4], &count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    if (!mCatagories[i]) {
      bytes.push_back(0);
      continue;
    }
    std::string name = mCatagories[i]->mName;
    if (name.size() >= 255) {
      // Its length would wrap the length byte: the slot is saved empty.
      kvl::Log("sound: the category name %s is too long for the saved table; saved as empty", name.c_str());
      bytes.push_back(0);
      continue;
    }
    std::replace(name.begin(), name.end(), ':', '\\');
    // The length counts the closing null: Ride is stored as 5, four letters and 0.
    bytes.push_back(static_cast<uint8_t>(name.size() + 1));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
  }
  const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
  std::memcpy(&bytes[0], &size, 4);
  if (start < 0 || !WriteAll(file, bytes.data(), static_cast<uint32_t>(bytes.size()))) return -1;
  return 0;
}

int32_t XnMapStreamer::LoadCatgoryFixupTable(wml::FileSystem::CFile& file) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  // Dropping the old table first means a failed load leaves none, and FixUpCatagoryIndex then
  // answers 0.
  UnloadCatgoryFixupTable();
  uint8_t head[8];
  if (file.Read(head, 8) != 8) return -1;
  uint32_t size, count;
  std::memcpy(&size, head, 4);
  std::memcpy(&count, head + 4, 4);
  const int32_t total = file.GetSize(), position = file.GetPos();
  // The table comes from saved and downloaded parks: it must lie within what the file holds.
  if (total < 0 || position < 0 || position > total || size > static_cast<uint32_t>(total - position)) return -1;
  std::vector<uint8_t> buffer(size);
  if (size && file.Read(buffer.data(), size) != static_cast<int32_t>(size)) return -1;
  // Worked out in 64 bits, because a count of 1073741825 times 4 would wrap to 4 and pass. The
  // test also bounds the table allocated next.
  if (4ull * count > size) return -1;
  std::vector<uint32_t> table(count, 0);
  size_t at = 4ull * count;
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= size) return -1;
    const uint32_t length = buffer[at++];
    if (length > size - at) return -1;
    if (length) {
      // strnlen stops at length, so a name without its closing null stays inside its field.
      std::string name(reinterpret_cast<const char*>(&buffer[at]), strnlen(reinterpret_cast<const char*>(&buffer[at]), length));
      std::replace(name.begin(), name.end(), '\\', ':');
      table[i] = FindCatagory(name.c_str());
    }
    at += length;
  }
  mFixups = std::move(table);
  return 0;
}

void XnMapStreamer::UnloadCatgoryFixupTable() {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  mFixups.clear();
}

uint32_t XnMapStreamer::FixUpCatagoryIndex(uint32_t saved) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  // If slot 3 was Ride in the saved table and Ride sat in slot 5 when that table was loaded, 3
  // gives 5. An index past the table, or a name that wasn't found, gives 0.
  return saved < mFixups.size() ? mFixups[saved] : 0;
}

// ---- look-ups ----

CEventData* XnEventMapper::MapEvent(uint32_t category, uint32_t eventId) {
  if (eventId == 0 || category == 0) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  CCatagoryContainer* container = XnMapStreamer::Instance().GetCatagory(category);
  CCatagoryData* record = container ? container->First() : nullptr;
  if (!record) return nullptr;
  auto* events = ArenaAt<CEventData>(record->mEvents);
  for (uint32_t e = 0; e < record->mEventCount; ++e)
    if (events[e].mId == eventId && events[e].mSoundCount) return &events[e];
  return nullptr;
}

// No reference is added, so the pointer is only good while something else keeps the category
// registered.
CCatagoryContainer* CMapReference::GetSoundPointer(uint32_t category) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  return XnMapStreamer::Instance().GetCatagory(category);
}

// Works back from pointers to indices: it finds the category whose event array covers the event's
// arena offset, then gets each index from the distance to its array's start. All four stay 0 when
// a pointer is null or no category matches.
void CMapReference::GetSoundIds(uint32_t& category, uint32_t& event, uint32_t& sound, uint32_t& sample,
                                const CEventData* eventData, const CSoundData* soundData,
                                const CSampleData* sampleData) {
  category = event = sound = sample = 0;
  if (!eventData || !soundData || !sampleData) return;
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  XnMapStreamer& streamer = XnMapStreamer::Instance();
  const uint32_t at = kvl::ArenaOffset(eventData);
  const CCatagoryData* found = nullptr;
  for (uint32_t i = 0; i < streamer.CatagoryCount() && !found; ++i) {
    CCatagoryContainer* container = streamer.GetCatagory(i);
    const CCatagoryData* record = container ? container->First() : nullptr;
    if (record && at >= record->mEvents && at <= record->mEvents + 20ull * record->mEventCount) {
      found = record;
      category = i;
    }
  }
  if (!found) return;
  // Turns a byte offset into an array index: 1084 from base 1000 with 42-byte records gives 2, and
  // with only two records it is held to 1.
  auto index = [](uint32_t offset, uint32_t base, uint32_t size, uint32_t count) -> uint32_t {
    if (offset < base) return 0;
    const uint32_t i = (offset - base) / size;
    if (count == 0) return 0;
    return i >= count ? count - 1 : i;
  };
  // The strides 20, 42 and 16 have to match the sizes of CEventData, CSoundData and CSampleData.
  event = index(at, found->mEvents, 20, found->mEventCount);
  sound = index(kvl::ArenaOffset(soundData), eventData->mSounds, 42, eventData->mSoundCount);
  sample = index(kvl::ArenaOffset(sampleData), soundData->mSamples, 16, soundData->mSampleCount);
}
