// The registry of loaded sound data: categories registered from their bank and SFX maps under small
// indexes, sample banks shared between categories under registry indexes, the exclusion of
// droppable banks, and the category fix-up table that saved sound state finds its categories by.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sound/XnSoundMapRecords.h"
#include "studio/FileSystem.h"

namespace Bank {
class CBank;
}
class XnSoundManager;

// Guards the registry's arrays, the loaded records and the opening of banks against the audio
// thread's look-ups. Taken after a channel's lock, never before.
std::recursive_mutex& SoundDataLock();

class CBankContainer : public XnRefRelease {
 public:
  CBankContainer(const std::string& name, uint8_t flags, const std::string& folder)
      : mName(name), mFlags(flags), mFolder(folder) {}
  ~CBankContainer() override;

  Bank::CBank* mBank = nullptr;  // opened by the sound manager on first use
  std::string mName;
  uint32_t mFlags;
  std::string mFolder;
  wml::FileSystem::CFileStorage mStorage;
};

class CCatagoryContainer : public XnRefRelease {
 public:
  explicit CCatagoryContainer(uint32_t index) : mIndex(index) {}
  ~CCatagoryContainer() override;
  bool Find(uint32_t bank) const;
  void Add(uint32_t bank);
  // The first category-data record, or none.
  CCatagoryData* First() const { return mRecordCount ? mTable : nullptr; }

  CCatagoryData* mTable = nullptr;  // the SFX map's data block in the arena
  uint32_t mRecordCount = 0;
  uint32_t mIndex;
  struct BankNode {
    uint32_t mIndex;
    BankNode* mNext;
  };
  BankNode* mBanks = nullptr;  // the banks the category's samples use, newest first
  std::string mName;           // the container name the fix-up table keeps
};

class XnMapStreamer {
 public:
  static XnMapStreamer& Instance();
  static void SetSoundManager(XnSoundManager* manager) { mpSoundManager = manager; }
  static XnSoundManager* mpSoundManager;

  // Registers the category called name in the folder (a path ending in a colon).
  int32_t RegisterCatagory(const char* folder, const char* name, uint32_t& index);
  // The same for the full path of an SFX map.
  int32_t RegisterCatagory(const char* path, uint32_t& index);
  int32_t RegisterBankDataFromStorage(const char* fileName);
  int32_t RegisterSFXDataFromStorage(const char* fileName, uint32_t& index);
  int32_t RegisterBankData(wml::FileSystem::CFile& file, const char* folder);
  int32_t RegisterSFXData(wml::FileSystem::CFile& file, uint32_t& index);
  bool IsSFXHeaderValid(const CFileHeader& header);
  int32_t SetPath(const char* folder);
  bool BankDoesNotExist(uint32_t& index, const std::string& name, const std::string& folder,
                        wml::FileSystem::CFileStorage& holder, bool& holderSet);
  int32_t RemoveCatagory(uint32_t index);
  int32_t UnloadCatagory(CCatagoryContainer* container);
  uint32_t FindCatagory(const char* containerName);
  void SetDroppable(bool on);
  static void ReShuffleSoundForDroppable(CSoundData* sound);

  int32_t SaveCatgoryFixupTable(wml::FileSystem::CFile& file);
  int32_t LoadCatgoryFixupTable(wml::FileSystem::CFile& file);
  void UnloadCatgoryFixupTable();
  uint32_t FixUpCatagoryIndex(uint32_t saved);

  // A bank text without its folder part: after its last backslash past the first byte.
  static std::string RemovePath(const char* text, uint32_t length);
  // The folder from its last ":data:" on (or whole), then the name.
  static std::string ContainerName(const std::string& folder, const std::string& name);

  // Look-ups; the caller holds SoundDataLock() while it uses what they give.
  CCatagoryContainer* GetCatagory(uint32_t index);
  CBankContainer* GetBankContainer(uint32_t index);
  uint32_t CatagoryCount() const { return static_cast<uint32_t>(mCatagories.size()); }
  uint32_t BankCount() const { return static_cast<uint32_t>(mBanks.size()); }
  // Grows the categories array to hold the index; new slots are empty.
  void EnsureCatagory(uint32_t index);
  const std::string& Key(uint32_t index) const;

 private:
  XnMapStreamer();
  uint32_t AddBank(const CBankData& record, const std::string& name, const std::string& folder);
  bool ReadSampleData(uint8_t* block, uint32_t size, uint32_t records);
  void RepairMissingSamples(CCatagoryContainer& container);
  void FailRegistration(CCatagoryContainer* made);

  std::vector<uint32_t> mFixups;
  std::vector<std::string> mKeys;
  wml::FileSystem::CDiscFileStorage mStorage;
  bool mStorageOpen = false;
  std::vector<CCatagoryContainer*> mCatagories;
  std::vector<CBankContainer*> mBanks;  // slot 0 is never handed out: a sample's bank 0 means none
  std::vector<uint32_t> mTranslation;
  uint32_t mCurrent = 0;
  bool mWeightForm = false;
  bool mDroppable = false;
};

// Event look-up: the first event of the category's first record with this id that has sounds.
class XnEventMapper {
 public:
  static CEventData* MapEvent(uint32_t category, uint32_t eventId);
};

class CMapReference {
 public:
  static CCatagoryContainer* GetSoundPointer(uint32_t category);
  // Turns an instance's records into indexes; all 0 when the event lies in no category.
  static void GetSoundIds(uint32_t& category, uint32_t& event, uint32_t& sound, uint32_t& sample,
                          const CEventData* eventData, const CSoundData* soundData, const CSampleData* sampleData);
};
