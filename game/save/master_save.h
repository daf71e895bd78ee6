// The player's master save "gms.dat": golden tickets earned and spent, extra park keys, the easy
// mode and swear filter switches, one record per theme (its tickets, awards, gate sign and research
// state), the player's own settings and the rides bought with tickets; and the rules that count
// tickets and keys, move awards, show the gate names and find the themes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/online/swear_filter.h"
#include "game/shell/balance.h"
#include "studio/XnDynamicStringTemplate.h"

enum GoldenTicketTypeLocal : int32_t { kLocalTicketCount = 6 };
enum GoldenTicketTypeGlobal : int32_t { kGlobalAwardCount = 4 };
enum GoldenTicketTypeSecret : int32_t { kSecretTicketCount = 2 };
enum GoldenTicketTypeWon : int32_t {
  kTicketNothingNew = 0,
  kTicketWon = 1,
  kTicketCompletesKey = 2,
  kTicketKeyOpensTheme = 3,
  kTicketAwardMoved = 4,
};

constexpr int32_t kMasterSaveVersion = 12;
constexpr uint32_t kParkRecordBytes = 160;
constexpr int kSignNameUnits = 33;  // 32 characters and the terminator
// The longest theme name a master save may hold: it becomes a folder name.
constexpr uint32_t kMaxThemeNameBytes = 255;

// "data:levels:<theme>:global.sam": Tickets.CanEarnTicketsInTheme, Tickets.CanSpendTicketsInTheme,
// Keys.CostToEnter and ParkName.GateObjectId.
extern const BalanceDescription gGlobalParkDataDescriptions[11];
enum GlobalParkDataSlot { GPD_CANEARN = 1, GPD_CANSPEND, GPD_COSTTOENTER, GPD_GATEOBJECTID, GPD_SLOTS };

class CGlobalParkDataBalance final : public CBalanceTableOf<GPD_SLOTS> {
 public:
  CGlobalParkDataBalance() : CBalanceTableOf(gGlobalParkDataDescriptions) {}
};

class CFSGlobalParkData {
 public:
  explicit CFSGlobalParkData(const char* themeName);
  ~CFSGlobalParkData() = default;
  CFSGlobalParkData(const CFSGlobalParkData&) = delete;
  CFSGlobalParkData& operator=(const CFSGlobalParkData&) = delete;

  // The 160-byte park record; 0 on success, 1 at the first value that did not move.
  int Serialise(void* file, int saving, int32_t version);

  bool HaveTicket(GoldenTicketTypeLocal ticket) const;
  int32_t EarnedTicket(GoldenTicketTypeLocal ticket);
  bool AwardInThisPark(GoldenTicketTypeGlobal award) const;
  int32_t ScoreForAward(GoldenTicketTypeGlobal award) const;
  void SetAward(GoldenTicketTypeGlobal award, int32_t score);
  void ClearAward(GoldenTicketTypeGlobal award);
  void SetSignNameA(const char16_t* text);
  void SetSignNameB(const char16_t* text);
  int32_t HowManyTickets() const;
  // Loads the theme's balance on first use; a failed load is tried again next time.
  bool CheckBalanceFile();
  int32_t KeyCostToEnter();
  void GetSignNameA(char16_t* buffer, int32_t capacity);
  void GetSignNameB(char16_t* buffer, int32_t capacity);
  void GetFullName(char16_t* buffer, int32_t capacity);

  uint8_t mEarnedLocalTicket[kLocalTicketCount] = {};
  uint8_t mAward[kGlobalAwardCount] = {};
  int32_t mAwardScore[kGlobalAwardCount] = {};
  std::unique_ptr<CGlobalParkDataBalance> mBalance;
  XnDynamicStringTemplate<char> mThemeName;
  char16_t mSignNameA[kSignNameUnits] = {};
  char16_t mSignNameB[kSignNameUnits] = {};
  uint8_t mNameChanged = 0;
  uint8_t mAllResearchCompleted = 0;

 private:
  const char* Theme() const { return mThemeName.m_text ? mThemeName.m_text : ""; }
};

class CFSGlobalMasterSave : public SwearFilter {
 public:
  CFSGlobalMasterSave() = default;
  ~CFSGlobalMasterSave() = default;
  CFSGlobalMasterSave(const CFSGlobalMasterSave&) = delete;
  CFSGlobalMasterSave& operator=(const CFSGlobalMasterSave&) = delete;

  // Restores the scalar fields; bought rides and theme records stay.
  void ResetGlobalData();
  // True when the whole file went out; it is written under a temporary name and then renamed, so a
  // failed write leaves the old file as it was.
  bool Save(const char* path);
  // True when a file of version 12 or above was read whole.
  bool Load(const char* path);
  // Fields from the tickets onward, either way; 0 on success, 1 on the first failure.
  int Serialise(void* file, int saving, int32_t version);

  CFSGlobalParkData* CreateNewTheme(const char* name);
  bool ChangeCurrentTheme(const char* name);
  CFSGlobalParkData* GetInfoOn(const char* name);
  void ClearThemeMap();

  bool HaveTicket(GoldenTicketTypeLocal ticket) const;
  bool HaveTicket(GoldenTicketTypeSecret ticket) const;
  int32_t EarnedTicket(GoldenTicketTypeLocal ticket);
  int32_t EarnedTicket(GoldenTicketTypeSecret ticket);
  int32_t EarnedTicket(GoldenTicketTypeGlobal award, int32_t score);
  int32_t CheckTicketTypeWon();
  int32_t HowManyTickets();
  int32_t HowManyTicketsIncludingSecrets();
  int32_t SpendingPower();
  int32_t HowManyKeys();
  int32_t SpendTicketOn(uint16_t rideType, int32_t cost);
  bool HasBeenBought(uint16_t rideType) const { return mBoughtRides.count(rideType) != 0; }
  void GiveExtraKey() { ++mExtraKeys; }
  bool IsEasyModeUser() const { return mEasyModeUser != 0; }
  void SetEasyModeUser(bool on) { mEasyModeUser = on ? 1 : 0; }
  bool IsSwearFilterOn() const { return mSwearFilterOn != 0; }
  void SetSwearFilter(bool on) { mSwearFilterOn = on ? 1 : 0; }
  bool IsFirstTimePlayer() const { return mFirstTimePlayer != 0; }
  void ClearFirstTimePlayer() { mFirstTimePlayer = 0; }
  void SetSignNameA(const char16_t* text);
  void SetSignNameB(const char16_t* text);
  void SetAllResearchCompletedInCurrentTheme();
  bool HasAllResearchBeenCompleted() const;

  uint8_t mEarnedGlobalTicket[kGlobalAwardCount] = {};
  int32_t mSpentTickets = 0;
  int32_t mExtraKeys = 0;
  uint8_t mEasyModeUser = 0;
  uint8_t mSwearFilterOn = 1;
  uint8_t mEarnedSecretTicket[kSecretTicketCount] = {};
  std::set<uint16_t> mBoughtRides;
  // Byte order of the names, a shorter name before a longer one with the same beginning.
  std::map<std::string, std::unique_ptr<CFSGlobalParkData>> mThemes;
  CFSGlobalParkData* mCurrentTheme = nullptr;
  uint8_t mFirstTimePlayer = 1;
};

// The logged-in player's master save, or null.
extern CFSGlobalMasterSave* gMasterSave;
// gMasterSave, made empty first when there is none.
CFSGlobalMasterSave* MasterSave();
// Deletes gMasterSave and leaves none.
void DestroyMasterSave();

// Whether the name can stand as a theme folder: 255 bytes at most, no separator, no "..", no
// control character.
bool IsSafeThemeName(const char* name, size_t length);

// A converted world's gate text: part 0 whole, 1 before its last space, 2 after it. False when the
// converted worlds are off, the theme is none of them, or the capacity is 0.
bool BkwParkGateText(const char* theme, int part, char16_t* buffer, int32_t capacity);
// Hands every folder of "<root>:data:levels" to the game's theme list; 0, or -1 when the folder
// cannot be opened or holds nothing.
int FS_ScanThemes(const char* root);

// The frame's question at the start of a park: a player who has not played before.
int MasterSave_FirstGame();
