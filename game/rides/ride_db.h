// The ride database: one record for every attraction type of the current world (rides, features,
// upgrades, shops, sideshows), filled from the world's item folders when a world is entered and
// emptied when the level is left. Types are looked up by their 16-bit id through a one-entry cache.
#pragma once

#include <cstdint>

#include "game/save/ride_names.h"
#include "game/shell/balance.h"

class CKVItemListResource;
class CKVResourceManager;
class CKVItemResource;
namespace wml::FileSystem {
class CFile;
class CFileStorage;
}  // namespace wml::FileSystem

inline constexpr int kRideBalanceRows = 132;
inline constexpr int kRideBalanceSlots = 168;
extern const BalanceDescription gRideBalanceDescription[kRideBalanceRows];

// A ride balance key named once: the description table never changes, so the key's entry is found
// on its first read and every later read goes straight to the value (visitors weigh every
// attraction each turn).
struct RideKey {
  constexpr RideKey(const char* g, const char* f) : group(g), field(f) {}
  const char* group;
  const char* field;
  int entry = -2;  // the field's entry in the description table; -1 when the table lacks the key
  int rows = 0;    // rows of its group (1) or table
};

class CRideBalance : public CBalanceTableOf<kRideBalanceSlots> {
 public:
  CRideBalance() : CBalanceTableOf(gRideBalanceDescription) {}
  // The value slot of a key ("Info", "Id"; a table's row), or null for a key the table lacks.
  const BalanceSlot* Value(const char* group, const char* field, int row = 0) const;
  int32_t Int(const char* group, const char* field, int row = 0) const;
  float Float(const char* group, const char* field, int row = 0) const;
  // Read for every attraction a visitor weighs: defined here, so the read folds into its caller.
  const BalanceSlot* Value(RideKey& key, int row = 0) const {
    if (key.entry == -2) FindEntry(key);
    const BalanceValueRef* refs = Refs();
    if (key.entry < 0 || !refs || row < 0 || row >= key.rows || !refs[key.entry].value) return nullptr;
    return refs[key.entry].value + row * refs[key.entry].stride;
  }
  int32_t Int(RideKey& key, int row = 0) const {
    const BalanceSlot* v = Value(key, row);
    return v ? v->i : 0;
  }
  float Float(RideKey& key, int row = 0) const {
    const BalanceSlot* v = Value(key, row);
    return v ? v->f : 0.0f;
  }
  const char* Text(const char* group, const char* field, int row = 0) const;
  const RideShape* Map(const char* group, const char* field) const;
  // How many rows of a table were set.
  int32_t RowsSet(const char* table) const;

 protected:
  // The residual values of every category's upgrade levels, for item files that name none.
  void SetBuiltInDefaults() override;

 private:
  // Finds a key's entry and rows in the description table, on its first read.
  static void FindEntry(RideKey& key);
};

inline constexpr int kRideFolderSize = 1024;
inline constexpr int kRideNameSize = 64;
inline constexpr int kMaxRides = 330;

struct RideInfo {
  RideInfo() = default;
  ~RideInfo();
  RideInfo(const RideInfo&) = delete;
  RideInfo& operator=(const RideInfo&) = delete;

  uint32_t GetCustomParticleEffect(int slot) const { return slot >= 0 && slot < 4 ? mCustomEffects[slot] : 0; }
  uint32_t GetCustomSoundBank() const { return mSoundBank; }
  void SetIsCustomRide() { mFlags |= 1; }
  void LoadStrings(wml::FileSystem::CFile& file);
  void LoadParticles(wml::FileSystem::CFileStorage& storage);
  void LoadSounds(wml::FileSystem::CFileStorage& storage);
  void DeallocStrings();
  int32_t Int(RideKey& key, int row = 0) const { return mBalance.Int(key, row); }
  float Float(RideKey& key, int row = 0) const { return mBalance.Float(key, row); }
  // The record's "NAME", "SIGNA" or "SIGNB" text, or null.
  const char16_t* String(int which) const { return which >= 0 && which < 4 ? mStrings[which] : nullptr; }

  uint16_t mId = 0;
  CRideBalance mBalance;
  char mFolder[kRideFolderSize] = {};
  char16_t mFileName[kRideNameSize] = {};
  char16_t mName[kRideNameSize] = {};
  uint32_t mRideType = 0;
  int32_t mEntranceX = 0, mEntranceY = 0;
  uint8_t mEntranceDir = 0;
  int32_t mExitX = 0, mExitY = 0;
  uint8_t mExitDir = 0;
  int32_t mUIType = 0, mMapOffsetX = 0, mMapOffsetY = 0;
  int32_t mNumSupplementalMeshes = 0;
  uint32_t mSupplementalRideTypes[8] = {};
  uint32_t mCustomEffects[4] = {};
  uint32_t mSoundBank = 0;
  char16_t* mStrings[4] = {};
  uint32_t mFlags = 0;
  int32_t mLoadFailed = 0;
};

// The texts' tags, in the order of mStrings.
enum RideString { RIDE_STRING_NAME = 0, RIDE_STRING_SIGNA = 1, RIDE_STRING_SIGNB = 2 };
// The shared text of a file that lacks a tag.
extern const char16_t kMissingString[];
// Reads a ride text file's bytes into the four texts (see RideInfo::LoadStrings); texts read
// before an unknown tag stay.
void ReadRideStrings(const uint8_t* bytes, uint32_t size, char16_t* strings[4]);

class CRideDatabase {
 public:
  CRideDatabase();
  ~CRideDatabase() {}
  CRideDatabase(const CRideDatabase&) = delete;
  CRideDatabase& operator=(const CRideDatabase&) = delete;

  // The game's resource manager's item lists; the text is not used.
  int LoadTheme(const char* unused);
  // The same over a given resource manager (the game object passes its own).
  int LoadThemeFrom(CKVResourceManager* manager);
  int ScanDirectory(CKVItemListResource& list);
  int LoadItem(const CKVItemListResource& list, wml::FileSystem::CFileStorage& storage, CKVItemResource& item);
  void ClearDatabase();
  RideInfo* GetFirstRide();
  RideInfo* GetNextRide();
  RideInfo* GetRideInfo(uint16_t id);
  const char16_t* GetFileName(uint16_t id);
  const char16_t* GetTypeName(uint16_t id);
  char16_t* GetTypeName(uint16_t id, char16_t* buffer, uint32_t size);
  void GetSignNameA(uint16_t id, char16_t* buffer, uint32_t size);
  void GetSignNameB(uint16_t id, char16_t* buffer, uint32_t size);
  void DeleteCustomEffects();
  int32_t Count() const { return mNumRides; }
  // The record's entrance and exit cells from its footprint map, its interface type, map offsets
  // and id from its balance values.
  void ProcessShape(RideInfo& info);

  RideInfo* mRides[kMaxRides];
  int32_t mNumRides;
  CRideNameDB mNameDB;
  int32_t mIterator;
  uint16_t mCachedId;
  RideInfo* mCachedInfo;

 private:
  void SetDisplayName(RideInfo& info);
  void SignName(uint16_t id, char16_t* buffer, uint32_t size, int which);
};

extern CRideDatabase gRideDatabase;

// Puts the module's globals into their start state before a game starts.
void __sinit_RideDB_cpp();
