/*
 * Keeps the player's progress, moves it to and from disc, and derives tickets, keys and gate names
 * from it. One Serialise serves both directions, so the order of its moves is the file layout; it
 * passes each theme's part to that theme's record and the settings to gPlayerSettings. Load clears
 * the scalars and theme records first, which also leaves no current theme, so ChangeCurrentTheme
 * has to follow before local tickets, awards or sign names can be set. Newly won tickets are
 * flagged first and then recounted by CheckTicketTypeWon. A theme's local tickets count only if
 * its balance file loads, and that happens on demand.
 */
#include "game/save/master_save.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "game/rides/ride_db.h"
#include "game/save/file_paths.h"
#include "game/save/save_vars.h"
#include "game/shell/balance_rows.h"
#include "game/shell/game_object.h"
#include "game/shell/player_settings.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"

using namespace balance_rows;

// The value rows follow the order of GlobalParkDataSlot: CostToEnter is the third value and is
// read through slot 3. A new row needs its slot at the same place in the enum.
const BalanceDescription gGlobalParkDataDescriptions[11] = {
    G0(), I("CanEarnTicketsInTheme"), I("CanSpendTicketsInTheme"), G1("Tickets"),
    G0(), I("CostToEnter"), G1("Keys"),
    G0(), U("GateObjectId"), G1("ParkName"),
    END(),
};

CFSGlobalMasterSave* gMasterSave = nullptr;

namespace {

// Counts UTF-16 units, not characters, and takes null as an empty text.
size_t UnitLength(const char16_t* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Copies at most capacity - 1 units and terminates; nothing for capacity 0.
void CopyUnits(char16_t* out, int32_t capacity, const char16_t* text, size_t length) {
  if (!out || capacity <= 0) return;
  const size_t n = std::min(length, static_cast<size_t>(capacity - 1));
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

// Null empties the line. A text of 40 units keeps its first 32, and the terminator takes the last
// place.
void CopySign(char16_t (&line)[kSignNameUnits], const char16_t* text) {
  CopyUnits(line, kSignNameUnits, text ? text : u"", UnitLength(text));
}

bool IsBkwTheme(const char* name) {
  for (const kvl::BkwWorld& w : kvl::kBkwWorlds)
    if (strcasecmp(w.folder, name) == 0) return true;
  return false;
}

// Used while loading to hold counts and lengths from the file against the bytes really left,
// before anything is allocated for them.
int32_t Remaining(void* file) { return QdFile_GetSize(file) - QdFile_GetPosition(file); }

}  // namespace

// The name is placed between ":" separators in a game path, so a separator or ".." inside it could
// make the path lead to another folder.
bool IsSafeThemeName(const char* name, size_t length) {
  if (length > kMaxThemeNameBytes) return false;
  for (size_t i = 0; i < length; ++i) {
    // Taken as unsigned so that bytes of 128 and above, as in accented names, do not turn negative
    // and fail the test for control characters.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127 || c == ':' || c == '/' || c == '\\') return false;
  }
  return std::string(name, length).find("..") == std::string::npos;
}

// ---- CFSGlobalParkData ----

CFSGlobalParkData::CFSGlobalParkData(const char* themeName) : mThemeName(themeName ? themeName : "") {}

// The moves add up to kParkRecordBytes: 6 tickets, 4 awards of 1 + 4 bytes, 33 pairs of 2-byte
// units and 2 flags give 6 + 20 + 132 + 2 = 160. Awards alternate with their scores and line A
// with line B, unit by unit. A change here must change that constant too, since loading checks the
// theme count against it.
int CFSGlobalParkData::Serialise(void* file, int saving, int32_t) {
  for (uint8_t& ticket : mEarnedLocalTicket)
    if (MOVEVAR(file, ticket, "mEarnedLocalTicket", saving)) return 1;
  for (int i = 0; i < kGlobalAwardCount; ++i) {
    if (MOVEVAR(file, mAward[i], "mAward", saving)) return 1;
    if (MOVEVAR(file, mAwardScore[i], "mAwardScore", saving)) return 1;
  }
  for (int i = 0; i < kSignNameUnits; ++i) {
    if (MOVEVAR(file, mSignNameA[i], "mSignNameA", saving)) return 1;
    if (MOVEVAR(file, mSignNameB[i], "mSignNameB", saving)) return 1;
  }
  if (!saving) {
    // A sign line read from a file always ends inside its buffer.
    mSignNameA[kSignNameUnits - 1] = 0;
    mSignNameB[kSignNameUnits - 1] = 0;
  }
  if (MOVEVAR(file, mNameChanged, "mNameChanged", saving)) return 1;
  if (MOVEVAR(file, mAllResearchCompleted, "mAllResearchCompleted", saving)) return 1;
  return 0;
}

bool CFSGlobalParkData::HaveTicket(GoldenTicketTypeLocal ticket) const {
  // The enum can carry any 32-bit value, so the range is tested before it serves as an index.
  return ticket >= 0 && ticket < kLocalTicketCount && mEarnedLocalTicket[ticket];
}

int32_t CFSGlobalParkData::EarnedTicket(GoldenTicketTypeLocal ticket) {
  if (ticket < 0 || ticket >= kLocalTicketCount || mEarnedLocalTicket[ticket]) return kTicketNothingNew;
  mEarnedLocalTicket[ticket] = 1;
  return kTicketWon;
}

bool CFSGlobalParkData::AwardInThisPark(GoldenTicketTypeGlobal award) const {
  return award >= 0 && award < kGlobalAwardCount && mAward[award];
}

int32_t CFSGlobalParkData::ScoreForAward(GoldenTicketTypeGlobal award) const {
  // ClearAward drops only the flag and leaves the old score behind, so the flag decides whether
  // the score means anything.
  return AwardInThisPark(award) ? mAwardScore[award] : -1;
}

void CFSGlobalParkData::SetAward(GoldenTicketTypeGlobal award, int32_t score) {
  if (award < 0 || award >= kGlobalAwardCount) return;
  mAward[award] = 1;
  mAwardScore[award] = score;
}

void CFSGlobalParkData::ClearAward(GoldenTicketTypeGlobal award) {
  if (award >= 0 && award < kGlobalAwardCount) mAward[award] = 0;
}

void CFSGlobalParkData::SetSignNameA(const char16_t* text) {
  CopySign(mSignNameA, text);
  // Set even for a null or empty text: from then on the getters show the player's lines and no
  // longer the theme's own gate name.
  mNameChanged = 1;
}

void CFSGlobalParkData::SetSignNameB(const char16_t* text) {
  CopySign(mSignNameB, text);
  mNameChanged = 1;
}

int32_t CFSGlobalParkData::HowManyTickets() const {
  int32_t n = 0;
  for (uint8_t ticket : mEarnedLocalTicket) n += ticket ? 1 : 0;
  return n;
}

bool CFSGlobalParkData::CheckBalanceFile() {
  if (mBalance) return true;
  // The table is filled in a local and moved into mBalance only after Load succeeds, so a failed
  // load leaves no half-read table behind.
  auto balance = std::make_unique<CGlobalParkDataBalance>();
  balance->Init();
  char path[512];
  // The longest accepted theme name fits: 12 bytes before it, 255 of name, 11 after it and the
  // terminator make 279 of the 512.
  std::snprintf(path, sizeof path, "data:levels:%s:global.sam", Theme());
  // A theme without the file simply counts nothing: the missing file is no error of the game's.
  if (!IsSafeThemeName(Theme(), std::strlen(Theme())) || QdFile_GetLength(path) < 0 ||
      !balance->Load(path, LOAD_REPLACE))
    return false;
  mBalance = std::move(balance);
  return true;
}

// The -1 for a theme without a balance can match no key count in CheckTicketTypeWon, which
// compares only counts above 0.
int32_t CFSGlobalParkData::KeyCostToEnter() { return CheckBalanceFile() ? mBalance->Int(GPD_COSTTOENTER) : -1; }

void CFSGlobalParkData::GetSignNameA(char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  // The sources are tried in turn: the player's own line, a converted world's text, the gate
  // object's name in the ride database, then an empty text. The empty branch is intended, as
  // BkwParkGateText has already filled the buffer when it returns true.
  if (mNameChanged) {
    size_t length = UnitLength(mSignNameA);
    // A double hyphen at the end loses one: "Rock--" shows as "Rock-". A single one stays, so
    // "Rock-" is shown unchanged.
    if (length >= 2 && mSignNameA[length - 1] == u'-' && mSignNameA[length - 2] == u'-') --length;
    CopyUnits(buffer, capacity, mSignNameA, length);
  } else if (BkwParkGateText(Theme(), 1, buffer, capacity)) {
  } else if (CheckBalanceFile()) {
    gRideDatabase.GetSignNameA(static_cast<uint16_t>(mBalance->Int(GPD_GATEOBJECTID)), buffer,
                               static_cast<uint32_t>(capacity));
  } else {
    buffer[0] = 0;
  }
}

void CFSGlobalParkData::GetSignNameB(char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  if (mNameChanged) {
    CopyUnits(buffer, capacity, mSignNameB, UnitLength(mSignNameB));
  } else if (BkwParkGateText(Theme(), 2, buffer, capacity)) {
  } else if (CheckBalanceFile()) {
    gRideDatabase.GetSignNameB(static_cast<uint16_t>(mBalance->Int(GPD_GATEOBJECTID)), buffer,
                               static_cast<uint32_t>(capacity));
  } else {
    buffer[0] = 0;
  }
}

void CFSGlobalParkData::GetFullName(char16_t* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  if (mNameChanged) {
    // A hyphen at the end of line A joins the lines without a space: "Dino-" and "land" give
    // "Dinoland", and "Dino--" and "land" give "Dino-land". Without one, "Dino" and "Land" give
    // "Dino Land". An empty line adds no stray space.
    const size_t a = UnitLength(mSignNameA), b = UnitLength(mSignNameB);
    std::u16string full;
    if (a == 0)
      full.assign(mSignNameB, b);
    else if (mSignNameA[a - 1] == u'-')
      full = std::u16string(mSignNameA, a - 1) + std::u16string(mSignNameB, b);
    else if (b > 0)
      full = std::u16string(mSignNameA, a) + u" " + std::u16string(mSignNameB, b);
    else
      full.assign(mSignNameA, a);
    CopyUnits(buffer, capacity, full.c_str(), full.size());
  } else if (BkwParkGateText(Theme(), 0, buffer, capacity)) {
  } else if (CheckBalanceFile()) {
    gRideDatabase.GetTypeName(static_cast<uint16_t>(mBalance->Int(GPD_GATEOBJECTID)), buffer,
                              static_cast<uint32_t>(capacity));
  } else {
    buffer[0] = 0;
  }
}

// ---- CFSGlobalMasterSave ----

void CFSGlobalMasterSave::ResetGlobalData() {
  // These values repeat the member initialisers of the class, so a reset object and a new one
  // agree; change both together.
  std::memset(mEarnedGlobalTicket, 0, sizeof mEarnedGlobalTicket);
  std::memset(mEarnedSecretTicket, 0, sizeof mEarnedSecretTicket);
  mSpentTickets = 0;
  mExtraKeys = 0;
  mEasyModeUser = 0;
  mSwearFilterOn = 1;
  mFirstTimePlayer = 1;
}

bool CFSGlobalMasterSave::Save(const char* path) {
  if (!path) return false;
  // The whole file is made in memory first, so nothing reaches the disc unless all of it can.
  wml::FileSystem::CMemFile memory;
  if (memory.Open(4096) != 0) return false;
  const int32_t version = kMasterSaveVersion;
  // The version goes in front of the fields because Load must judge it before it calls Serialise.
  if (SAVEVAR(&memory, version, "version") || Serialise(&memory, 1, version)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(memory.GetSize()));
  // Writing left the position at the end, so it goes back to the start before the bytes are read
  // out.
  memory.Seek(0, wml::FileSystem::kSeekStart);
  if (!bytes.empty() && memory.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    return false;
  return QdFile_Save(path, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
}

bool CFSGlobalMasterSave::Load(const char* path) {
  // Cleared before the file is opened, so a missing file leaves the defaults and not the previous
  // player's values.
  ResetGlobalData();
  ClearThemeMap();
  void* file = nullptr;
  if (!path || QdFile_Open(file, path, wml::FileSystem::kModeRead) != 0 || !file) return false;
  int32_t version = 0;
  if (LOADVAR(file, version, "version") || static_cast<uint32_t>(version) <= 11) {
    QdFile_Close(file);
    ResetGlobalData();
    return false;
  }
  const int failed = Serialise(file, 0, version);
  QdFile_Close(file);
  if (failed) return false;
  if (!IsSwearFilterOn()) return true;
  // Both paths use the data path and gLanguageName, so FS_ReadRegistry and FS_ReadLanguageRegistry
  // must have run before. With "data" and "English" the first is
  // "data:Language:English:swears.txt".
  char swears[1024], alloweds[1024];
  const int swearsLength =
      std::snprintf(swears, sizeof swears, "%s:Language:%s:swears.txt", gKVFileInfo.GetDataPath(), gLanguageName);
  const int allowedsLength = std::snprintf(alloweds, sizeof alloweds, "%s:Language:%s:alloweds.txt",
                                           gKVFileInfo.GetDataPath(), gLanguageName);
  // A path cut short would name another file: the filter is then off, as when its lists are missing.
  const bool whole = swearsLength >= 0 && size_t(swearsLength) < sizeof swears && allowedsLength >= 0 &&
                     size_t(allowedsLength) < sizeof alloweds;
  // Lists that do not load are no failure of the save: Load still returns true. The switch cleared
  // here is the one Serialise writes, so a later Save stores it as off.
  if (!whole || !Init(swears, alloweds, true)) SetSwearFilter(false);
  return true;
}

int CFSGlobalMasterSave::Serialise(void* file, int saving, int32_t version) {
  for (uint8_t& ticket : mEarnedGlobalTicket)
    if (MOVEVAR(file, ticket, "mEarnedGlobalTicket", saving)) return 1;
  for (uint8_t& ticket : mEarnedSecretTicket)
    if (MOVEVAR(file, ticket, "mEarnedSecretTicket", saving)) return 1;
  if (MOVEVAR(file, mSpentTickets, "mSpentTickets", saving)) return 1;
  if (MOVEVAR(file, mExtraKeys, "mExtraKeys", saving)) return 1;
  if (MOVEVAR(file, mEasyModeUser, "mEasyModeUser", saving)) return 1;
  if (MOVEVAR(file, mSwearFilterOn, "mSwearFilterOn", saving)) return 1;
  if (MOVEVAR(file, mFirstTimePlayer, "mFirstTimePlayer", saving)) return 1;

  // When saving this is the number to write; when loading, MOVEVAR replaces it with the number
  // from the file.
  int32_t count = static_cast<int32_t>(mThemes.size());
  if (MOVEVAR(file, count, "size", saving)) return 1;
  if (saving) {
    for (auto& [name, record] : mThemes) {
      const uint32_t length = static_cast<uint32_t>(name.size());
      // The name goes out as a 4-byte length and its bytes, without a terminator. A theme called
      // "jungle" takes 4 + 6 + 160 = 170 bytes.
      if (SAVEVAR(file, length, "str_length")) return 1;
      if (length && SaveBytes(file, name.data(), length)) return 1;
      if (record->Serialise(file, 1, version)) return 1;
    }
  } else {
    // Each record takes its length word and its park record at least.
    if (count < 0 || static_cast<int64_t>(count) * (4 + kParkRecordBytes) > Remaining(file)) return 1;
    for (int32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (LOADVAR(file, length, "name_str_len")) return 1;
      // A negative remainder is raised to 0 first; cast to unsigned as it is, it would become a
      // huge number and let any length pass.
      if (length > kMaxThemeNameBytes || length > static_cast<uint32_t>(std::max(Remaining(file), 0))) return 1;
      std::string name(length, '\0');
      for (uint32_t c = 0; c < length; ++c)
        if (LoadBytes(file, &name[c], 1)) return 1;
      // A name that appears twice fails the whole load, since a theme can have only one record.
      if (!IsSafeThemeName(name.data(), name.size()) || mThemes.count(name)) return 1;
      auto record = std::make_unique<CFSGlobalParkData>(name.c_str());
      if (record->Serialise(file, 0, version)) return 1;
      // The record joins the map only once it has been read whole; on an earlier return the
      // unique_ptr frees it.
      mThemes.emplace(name, std::move(record));
    }
  }

  // The settings lie between the themes and the rides, so SerialiseLocal must read exactly the
  // bytes it wrote, or the ride count below is taken from the wrong place.
  if (gPlayerSettings.SerialiseLocal(file, saving, version)) return 1;

  int32_t rides = static_cast<int32_t>(mBoughtRides.size());
  if (MOVEVAR(file, rides, "size", saving)) return 1;
  if (saving) {
    for (uint16_t id : mBoughtRides)
      if (SAVEVAR(file, id, "ride")) return 1;
  } else {
    if (rides < 0 || static_cast<int64_t>(rides) * 2 > Remaining(file)) return 1;
    for (int32_t i = 0; i < rides; ++i) {
      uint16_t id = 0;
      if (LOADVAR(file, id, "ride")) return 1;
      mBoughtRides.insert(id);
    }
  }
  return 0;
}

CFSGlobalParkData* CFSGlobalMasterSave::CreateNewTheme(const char* name) {
  auto record = std::make_unique<CFSGlobalParkData>(name);
  CFSGlobalParkData* made = record.get();
  // The map owns the record. One already stored under this name is destroyed, along with the
  // validity of pointers to it, so callers look the name up first, as the two functions below do.
  mThemes[name ? name : ""] = std::move(record);
  return made;
}

bool CFSGlobalMasterSave::ChangeCurrentTheme(const char* name) {
  if (!name) return false;
  const auto found = mThemes.find(name);
  // The theme becomes current even when its balance file does not load; the result reports only
  // the balance.
  mCurrentTheme = found != mThemes.end() ? found->second.get() : CreateNewTheme(name);
  return mCurrentTheme->CheckBalanceFile();
}

CFSGlobalParkData* CFSGlobalMasterSave::GetInfoOn(const char* name) {
  if (!name) return nullptr;
  const auto found = mThemes.find(name);
  // Asking about an unknown name adds an empty record. It stays in the map even if the answer is
  // null, and the next Save writes it.
  CFSGlobalParkData* record = found != mThemes.end() ? found->second.get() : CreateNewTheme(name);
  return record->CheckBalanceFile() ? record : nullptr;
}

void CFSGlobalMasterSave::ClearThemeMap() {
  mThemes.clear();
  // mCurrentTheme points into the map and would dangle once the records are gone.
  mCurrentTheme = nullptr;
}

bool CFSGlobalMasterSave::HaveTicket(GoldenTicketTypeLocal ticket) const {
  return mCurrentTheme && mCurrentTheme->HaveTicket(ticket);
}

bool CFSGlobalMasterSave::HaveTicket(GoldenTicketTypeSecret ticket) const {
  return ticket >= 0 && ticket < kSecretTicketCount && mEarnedSecretTicket[ticket];
}

int32_t CFSGlobalMasterSave::EarnedTicket(GoldenTicketTypeLocal ticket) {
  // The record sets its flag first, so that the count in CheckTicketTypeWon already includes the
  // new ticket.
  if (!mCurrentTheme || mCurrentTheme->EarnedTicket(ticket) == kTicketNothingNew) return kTicketNothingNew;
  return CheckTicketTypeWon();
}

int32_t CFSGlobalMasterSave::EarnedTicket(GoldenTicketTypeSecret ticket) {
  if (ticket < 0 || ticket >= kSecretTicketCount || mEarnedSecretTicket[ticket]) return kTicketNothingNew;
  mEarnedSecretTicket[ticket] = 1;
  return CheckTicketTypeWon();
}

int32_t CFSGlobalMasterSave::EarnedTicket(GoldenTicketTypeGlobal award, int32_t score) {
  if (award < 0 || award >= kGlobalAwardCount || !mCurrentTheme) return kTicketNothingNew;
  // The first time an award is earned in any park it brings a ticket. After that it can only move
  // between parks, which leaves the ticket count as it was.
  if (!mEarnedGlobalTicket[award]) {
    mEarnedGlobalTicket[award] = 1;
    mCurrentTheme->SetAward(award, score);
    return CheckTicketTypeWon();
  }
  if (mCurrentTheme->AwardInThisPark(award)) return kTicketNothingNew;
  // The award moves only for a strictly better score: held elsewhere with 50, it moves here for 60
  // but not for another 50.
  for (auto& [name, record] : mThemes)
    if (record->AwardInThisPark(award) && record->ScoreForAward(award) < score) {
      record->ClearAward(award);
      mCurrentTheme->SetAward(award, score);
      return kTicketAwardMoved;
    }
  return kTicketNothingNew;
}

// Expects the new ticket to be counted already. With no extra keys, the sixth ticket makes 2 keys
// and 6 % 3 is 0, so a key was completed; a theme costing exactly 2 then gives
// kTicketKeyOpensTheme. Equality is used so that themes already within reach with fewer keys are
// not announced again.
int32_t CFSGlobalMasterSave::CheckTicketTypeWon() {
  const int32_t keys = HowManyKeys();
  if (keys <= 0) return kTicketWon;
  if (HowManyTicketsIncludingSecrets() % 3 != 0) return kTicketWon;
  for (auto& [name, record] : mThemes)
    if (record->CheckBalanceFile() && record->KeyCostToEnter() == keys) return kTicketKeyOpensTheme;
  return kTicketCompletesKey;
}

int32_t CFSGlobalMasterSave::HowManyTickets() {
  int32_t n = 0;
  // Global tickets belong to the player and count once, while local ones are added up theme by
  // theme.
  for (uint8_t ticket : mEarnedGlobalTicket) n += ticket ? 1 : 0;
  for (auto& [name, record] : mThemes)
    if (record->CheckBalanceFile()) n += record->HowManyTickets();
  return n;
}

int32_t CFSGlobalMasterSave::HowManyTicketsIncludingSecrets() {
  int32_t n = HowManyTickets();
  for (uint8_t ticket : mEarnedSecretTicket) n += ticket ? 1 : 0;
  return n;
}

int32_t CFSGlobalMasterSave::SpendingPower() { return HowManyTicketsIncludingSecrets() - mSpentTickets; }

// Spent tickets are not taken off here, so buying a ride costs no key: 10 earned with 4 spent
// leave a spending power of 6 but still 3 keys, plus the extra ones.
int32_t CFSGlobalMasterSave::HowManyKeys() { return HowManyTicketsIncludingSecrets() / 3 + mExtraKeys; }

int32_t CFSGlobalMasterSave::SpendTicketOn(uint16_t rideType, int32_t cost) {
  // The insert reports whether the ride is new, so a second purchase returns 0 and charges
  // nothing. The cost is not compared with SpendingPower here; that is left to the caller.
  if (!mBoughtRides.insert(rideType).second) return 0;
  mSpentTickets += cost;
  return 1;
}

void CFSGlobalMasterSave::SetSignNameA(const char16_t* text) {
  if (mCurrentTheme) mCurrentTheme->SetSignNameA(text);
}

void CFSGlobalMasterSave::SetSignNameB(const char16_t* text) {
  if (mCurrentTheme) mCurrentTheme->SetSignNameB(text);
}

void CFSGlobalMasterSave::SetAllResearchCompletedInCurrentTheme() {
  if (mCurrentTheme) mCurrentTheme->mAllResearchCompleted = 1;
}

bool CFSGlobalMasterSave::HasAllResearchBeenCompleted() const {
  for (const auto& [name, record] : mThemes) {
    // With the converted worlds switched off, their records may still be in the save; they are
    // passed over so that they cannot hold the answer at false. With no records left to check, the
    // answer is true.
    if (!gModBkwWorlds && IsBkwTheme(name.c_str())) continue;
    if (!record->mAllResearchCompleted) return false;
  }
  return true;
}

CFSGlobalMasterSave* MasterSave() {
  // Made on first use with default values only; Load has to be called to bring in a player's file.
  if (!gMasterSave) gMasterSave = new CFSGlobalMasterSave;
  return gMasterSave;
}

void DestroyMasterSave() {
  delete gMasterSave;
  gMasterSave = nullptr;
}

// Asking creates the master save when there is none, and a new one answers 1.
int MasterSave_FirstGame() { return MasterSave()->IsFirstTimePlayer() ? 1 : 0; }

// ---- Converted worlds and the theme list ----

bool BkwParkGateText(const char* theme, int part, char16_t* buffer, int32_t capacity) {
  // Returning false leaves the buffer untouched, and the name getters then go on to their next
  // source.
  if (!gModBkwWorlds || !theme || !buffer || capacity <= 0) return false;
  for (const kvl::BkwWorld& w : kvl::kBkwWorlds)
    if (strcasecmp(w.folder, theme) == 0) {
      kvl::BkwWorldText(w.title, part, buffer, capacity);
      return true;
    }
  return false;
}

int FS_ScanThemes(const char* root) {
  XnDynamicStringTemplate<char> path(root ? root : "");
  // An empty root gets no separator, so the path stays "data:levels" and does not become
  // ":data:levels"; a root of "Game" gives "Game:data:levels".
  if (path.Length() > 0) FS_AddDirectorySeparator(path);
  path += "data:levels";
  wml::FileSystem::CDiscFileStorage storage;
  if (storage.Open(path.m_text) != 0) return -1;
  wml::FileSystem::CFileInfo info{};
  if (storage.FindFirst("*", info) != 0) {
    storage.Close();
    return -1;
  }
  // FindFirst has already filled info, so the first entry is handled before FindNext is asked for
  // another.
  do {
    if (FS_IsSubDirectory(info)) gGame.AddThemeName(info.name);
  } while (storage.FindNext(info) == 0);
  storage.Close();
  return 0;
}
