/*
 * Fills a fixed array of ride records from the item lists of a theme, then answers lookups by id
 * and lets callers walk the array. LoadThemeFrom empties the database, ScanDirectory picks the
 * usable folders and packs of a list, and LoadItem builds one record from layered settings, texts,
 * sounds and emitters before it creates the ride types. The order inside LoadItem counts: settings
 * come first, ProcessShape takes the id from them, and naming and type creation need that id. A
 * result of 0 travels up and stops the load; records made so far stay until ClearDatabase.
 */
#include "game/rides/ride_db.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/coasters/coaster_types.h"
#include "game/media/sound_layer.h"
#include "game/resource_manager.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/sprites/particles.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"

// The address of this array marks a missing text. Usable and FreeString compare pointers, not
// characters, so a heap copy with the same words would count as a real name.
const char16_t kMissingString[] = u"MISSING STRING";
CRideDatabase gRideDatabase;

namespace {

// Load order as well: it decides the index of a record, and so which of two records with the same
// id GetRideInfo finds.
const char* const kItemLists[] = {"Rides", "Features", "Upgrades", "Shops", "Sideshow"};
// ReadRideStrings uses a tag's position here directly as the index of the text it fills, so the
// order must match the RIDE_STRING constants.
const char16_t* const kTags[3] = {u"NAME", u"SIGNA", u"SIGNB"};

size_t Length16(const char16_t* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// At most size - 1 characters and the terminator.
void Copy16(char16_t* out, uint32_t size, const char16_t* from, size_t count = SIZE_MAX) {
  // A null or empty target is left alone; a null source still gives an empty string. With size 5,
  // "Coaster" becomes "Coas" and the terminator.
  if (!out || size == 0) return;
  uint32_t i = 0;
  for (; from && i + 1 < size && i < count && from[i]; ++i) out[i] = from[i];
  out[i] = 0;
}

void Widen(char16_t* out, uint32_t size, const char* from) {
  if (!out || size == 0) return;
  uint32_t i = 0;
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, where a
  // signed char would be extended to 0xFFE9.
  for (; from && i + 1 < size && from[i]; ++i) out[i] = static_cast<unsigned char>(from[i]);
  out[i] = 0;
}

bool Usable(const char16_t* text) { return text && text != kMissingString; }

// Clears the caller's pointer too, so a second call on the same text does nothing. The shared
// marker is not heap memory and must not reach delete.
void FreeString(char16_t*& s) {
  if (s && s != kMissingString) delete[] s;
  s = nullptr;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  // The length test comes first, as the subtraction would otherwise point before the start of a
  // short name.
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Past one line end: CR, LF, CR LF or LF CR.
size_t SkipLineEnd(const char16_t* u, size_t n, size_t i) {
  if (i >= n || !IsLineEnd(u[i])) return i;
  const char16_t first = u[i++];
  // Only a different second character belongs to the same line end. Two LFs in a row are two line
  // ends, with an empty line between them.
  if (i < n && IsLineEnd(u[i]) && u[i] != first) ++i;
  return i;
}

size_t LineEnd(const char16_t* u, size_t n, size_t i) {
  while (i < n && !IsLineEnd(u[i])) ++i;
  return i;
}

// The start of the next line holding more than spaces and tabs, from a line start; n for none.
size_t NextNonBlank(const char16_t* u, size_t n, size_t i) {
  while (i < n) {
    size_t j = i;
    while (j < n && IsSpace(u[j])) ++j;
    // Gives the line's start, not its first visible character, so indentation stays part of the
    // line.
    if (j < n && !IsLineEnd(u[j])) return i;
    i = SkipLineEnd(u, n, LineEnd(u, n, i));
  }
  return n;
}

int MatchTag(const char16_t* u, size_t n, size_t i) {
  for (int t = 0; t < 3; ++t) {
    const char16_t* tag = kTags[t];
    size_t k = 0;
    while (tag[k] && i + k < n && u[i + k] == tag[k]) ++k;
    // A character left over in the tag means the text differed or ran out. After a full match a
    // space, a line end or the end of the text must follow, so "NAMES" is not taken for "NAME".
    if (tag[k]) continue;
    if (i + k == n || IsSpace(u[i + k]) || IsLineEnd(u[i + k])) return t;
  }
  return -1;
}

// The digit just before the extension chooses the slot: "spark3.emt" has 10 characters, so index 5
// holds '3' and the result is 3. 0 means the file has no slot. The length test keeps the index
// from falling below zero.
uint32_t ParseEmitterSlot(const std::string& name) {
  if (name.size() < 5 || !EndsWithNoCase(name, ".emt")) return 0;
  const char last = name[name.size() - 5];
  return last >= '1' && last <= '4' ? static_cast<uint32_t>(last - '0') : 0;
}

}  // namespace

// ---- The balance table ----

const BalanceSlot* CRideBalance::Value(const char* group, const char* field, int row) const {
  const BalanceValueRef* refs = Refs();
  if (!refs) return nullptr;
  int start = 0;
  for (int i = 0; i < kRideBalanceRows; ++i) {
    const BalanceDescription& d = gRideBalanceDescription[i];
    if (d.kind == BALANCE_GROUP_START || d.kind == BALANCE_TABLE_START) start = i;
    if ((d.kind != BALANCE_GROUP_END && d.kind != BALANCE_TABLE_END) || std::strcmp(d.name, group) != 0) continue;
    // A plain group has one row, so only row 0 is valid there.
    const int rows = d.kind == BALANCE_TABLE_END ? d.count : 1;
    if (row < 0 || row >= rows) return nullptr;
    for (int f = start + 1; f < i; ++f)
      if (std::strcmp(gRideBalanceDescription[f].name, field) == 0 && refs[f].value)
        return refs[f].value + row * refs[f].stride;
    return nullptr;
  }
  return nullptr;
}

// What an attraction is still worth, in percent of its price, in its first to fourth year, by
// upgrade level.
constexpr struct {
  const char* field;
  int32_t levels[3];
} kScrapValueDefaults[] = {
    {"ScrapValueYear1", {50, 60, 65}},
    {"ScrapValueYear2", {30, 40, 45}},
    {"ScrapValueYear3", {20, 30, 35}},
    {"ScrapValueYear4", {10, 15, 20}},
};

void CRideBalance::SetBuiltInDefaults() {
  // A slot the table does not have is skipped. For "ScrapValueYear2" at level 1, 40 is stored.
  for (const auto& d : kScrapValueDefaults)
    for (int level = 0; level < 3; ++level)
      if (const BalanceSlot* slot = Value("Upgrades", d.field, level)) const_cast<BalanceSlot*>(slot)->i = d.levels[level];
}

// Resolves the names to an index once. An entry of -1 means not found; rows is set as soon as the
// group matches, even if the field is missing, and is left untouched if the group is unknown.
void CRideBalance::FindEntry(RideKey& key) {
  key.entry = -1;
  int start = 0;
  for (int i = 0; i < kRideBalanceRows && key.entry < 0; ++i) {
    const BalanceDescription& d = gRideBalanceDescription[i];
    if (d.kind == BALANCE_GROUP_START || d.kind == BALANCE_TABLE_START) start = i;
    if ((d.kind != BALANCE_GROUP_END && d.kind != BALANCE_TABLE_END) || std::strcmp(d.name, key.group) != 0) continue;
    key.rows = d.kind == BALANCE_TABLE_END ? d.count : 1;
    for (int f = start + 1; f < i; ++f)
      if (std::strcmp(gRideBalanceDescription[f].name, key.field) == 0) key.entry = f;
    break;
  }
}

// A missing value reads as 0, so callers cannot tell it from a stored 0.
int32_t CRideBalance::Int(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->i : 0;
}

float CRideBalance::Float(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->f : 0.0f;
}

const char* CRideBalance::Text(const char* group, const char* field, int row) const {
  const BalanceSlot* v = Value(group, field, row);
  return v ? v->text : nullptr;
}

const RideShape* CRideBalance::Map(const char* group, const char* field) const {
  const BalanceSlot* v = Value(group, field, 0);
  return v ? v->map : nullptr;
}

int32_t CRideBalance::RowsSet(const char* table) const {
  const BalanceValueRef* refs = Refs();
  for (int i = 0; refs && i < kRideBalanceRows; ++i) {
    const BalanceDescription& d = gRideBalanceDescription[i];
    // The counter of filled rows is reached through the entry just before the table's end, its
    // last field.
    if (d.kind == BALANCE_TABLE_END && std::strcmp(d.name, table) == 0)
      return refs[i - 1].rowCount ? refs[i - 1].rowCount->i : 0;
  }
  return 0;
}

// ---- Records ----

RideInfo::~RideInfo() { DeallocStrings(); }

// Pointers are null afterwards, so the destructor can follow ClearDatabase without a second
// delete.
void RideInfo::DeallocStrings() {
  for (char16_t*& s : mStrings) FreeString(s);
}

// Reads pairs of a tag line and a value line, with blank lines allowed between them. "NAME", then
// "Big Wheel" on the next filled line, sets text 0 to "Big Wheel". The first line that should be a
// tag and is not ends the reading; texts found before it are kept.
void ReadRideStrings(const uint8_t* bytes, uint32_t size, char16_t* strings[4]) {
  if (!bytes || (size & 1)) return;  // not UTF-16: the texts stay "MISSING STRING"
  const size_t n = size / 2;
  std::vector<char16_t> text(n);
  // Built byte by byte, low byte first, so neither the alignment of the buffer nor the byte order
  // of the machine matters.
  for (size_t k = 0; k < n; ++k) text[k] = static_cast<char16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
  const char16_t* u = text.data();
  size_t i = n && (u[0] == 0xFEFF || u[0] == 0xFFFE) ? 1 : 0;
  i = NextNonBlank(u, n, i);
  while (i < n) {
    const int tag = MatchTag(u, n, i);
    if (tag < 0) return;
    const size_t value = NextNonBlank(u, n, SkipLineEnd(u, n, LineEnd(u, n, i)));
    if (value >= n) return;
    const size_t end = LineEnd(u, n, value);
    auto* copy = new (std::nothrow) char16_t[end - value + 1];
    if (!copy) return;
    std::memcpy(copy, u + value, (end - value) * sizeof(char16_t));
    copy[end - value] = 0;
    // The old text goes only after the new copy exists, so a failed allocation leaves it in place.
    // A repeated tag replaces the earlier value.
    FreeString(strings[tag]);
    strings[tag] = copy;
    i = NextNonBlank(u, n, SkipLineEnd(u, n, end));
  }
}

void RideInfo::LoadStrings(wml::FileSystem::CFile& file) {
  const int32_t size = file.GetSize();
  if (size <= 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A short read leaves the texts as they were, rather than parsing half a file.
  if (file.Read(bytes.data(), static_cast<uint32_t>(size)) != size) return;
  ReadRideStrings(bytes.data(), static_cast<uint32_t>(size), mStrings);
}

void RideInfo::LoadParticles(wml::FileSystem::CFileStorage& storage) {
  wml::FileSystem::CFileInfo info{};
  for (int32_t s = storage.FindFirst("*.emt", info); s == 0; s = storage.FindNext(info)) {
    const std::string name = info.namePtr ? info.namePtr : info.name;
    const uint32_t slot = ParseEmitterSlot(name);
    if (!slot) continue;
    wml::FileSystem::CFile file;
    if (storage.OpenFile(file, name.c_str(), kKVReadMode) != 0) continue;
    // Two files can end in the same digit; the later one takes the slot, and the earlier emitter
    // is released first so that its handle is not lost.
    if (mCustomEffects[slot - 1]) PAR_KillLibEmitter(static_cast<int32_t>(mCustomEffects[slot - 1]));
    // The library's slot is the handle. A file it cannot take gives none; so does slot 0, which the
    // game's own library always holds (without it, a type there could not be told from none).
    const int32_t handle = PAR_LoadLibEmitter(&file);
    if (handle == 0) PAR_KillLibEmitter(0);
    mCustomEffects[slot - 1] = handle > 0 ? static_cast<uint32_t>(handle) : 0;
    file.Close();
  }
}

void RideInfo::LoadSounds(wml::FileSystem::CFileStorage& storage) {
  // All three files must be there before the category is registered; otherwise the ride keeps no
  // sound bank of its own.
  for (const char* name : {"cat_rideBANK.map", "cat_rideSFX.map", "BankHD.sdt"}) {
    wml::FileSystem::CFileInfo info{};
    if (storage.FindFirst(name, info) != 0) return;
  }
  const char* root = storage.GetRootPath();
  mSoundBank = SOUND_RegisterCatagory(root ? root : "", "cat_ride");
}

// ---- The database ----

CRideDatabase::CRideDatabase() : mRides{}, mNumRides(0), mIterator(0), mCachedId(0), mCachedInfo(nullptr) {}

// The theme name is ignored; the resource manager already holds the lists to load.
int CRideDatabase::LoadTheme(const char*) { return LoadThemeFrom(gGame.resourceManager); }

int CRideDatabase::LoadThemeFrom(CKVResourceManager* manager) {
  ClearDatabase();
  // Every item's files are looked up in the same few folders.
  const kvl::ListingScope listings;
  for (const char* name : kItemLists) {
    CKVBaseResource* resource = nullptr;
    if (!manager || !manager->FindResource(name, &resource)) continue;
    auto* list = dynamic_cast<CKVItemListResource*>(resource);
    // The shell registers every list of a theme, also when the theme has no folder for it: such a
    // list holds no items. Worlds the converter wrote carry only the lists that have items, so a
    // missing folder cannot be taken for damage.
    if (!list || list->StorageCount() == 0) continue;
    if (!ScanDirectory(*list)) return 0;
  }
  return 1;
}

// Returns 0 to stop the whole theme, 1 to go on. An item that is merely unusable is dropped
// without failing the list.
int CRideDatabase::ScanDirectory(CKVItemListResource& list) {
  if (!list.mStorages || list.StorageCount() == 0) return 0;
  std::string root = list.mRoot;
  if (root.empty() || root.back() != ':') root += ':';
  for (void* at = list.mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = list.mStorages->GetNext(at);
    // Names are gathered before any item is made, so files are opened only once the listing of
    // this storage has ended.
    std::vector<CFileInfo> entries;
    CFileInfo info{};
    for (int32_t s = storage->FindFirst("*", info); s == 0; s = storage->FindNext(info)) {
      const std::string name = info.namePtr ? info.namePtr : info.name;
      if (name == "." || name == "..") continue;
      if ((info.attributes & wml::FileSystem::kAttribFolder) || EndsWithNoCase(name, ".wad")) {
        CFileInfo copy = info;
        std::snprintf(copy.name, sizeof copy.name, "%s", name.c_str());
        // The copy carries the name in its own buffer, so the entries kept in the vector do not
        // rely on a pointer from the listing.
        copy.namePtr = nullptr;
        entries.push_back(copy);
      }
    }
    for (const CFileInfo& entry : entries) {
      auto* item = new CKVItemResource(entry, (root + entry.name).c_str());
      CFile sam;
      bool keep = item->GetSamFile(sam) != 0;
      sam.Close();
      // In game type 2 an item also needs its easy settings, or it is left out.
      if (keep && gGameType == 2) {
        CFile easy;
        keep = item->GetEasySamFile(easy) != 0;
        easy.Close();
      }
      // The first item with a name wins, so an earlier storage hides an item of the same name in a
      // later one.
      if (keep && list.FindItem(item->mName.c_str())) keep = false;
      if (!keep) {
        // A rejected item is still owned here; a registered one is left to the list, also when
        // LoadItem fails.
        delete item;
        continue;
      }
      list.RegisterItem(item);
      if (!LoadItem(list, *storage, *item)) return 0;
    }
  }
  return 1;
}

int CRideDatabase::LoadItem(const CKVItemListResource& list, wml::FileSystem::CFileStorage& storage,
                            CKVItemResource& item) {
  std::string folder = item.mPath;
  // Brings folders and packs to one form: "rides:wheel" and "rides:wheel.wad" both become
  // "rides:wheel:".
  if (!folder.empty() && folder.back() == ':') folder.pop_back();
  if (EndsWithNoCase(folder, ".wad")) folder.resize(folder.size() - 4);
  folder += ':';
  // An item from a pack or a downloaded park whose folder would not fit is skipped, never cut.
  if (folder.size() >= kRideFolderSize) return 1;
  if (mNumRides >= kMaxRides) return 0;  // "Too many rides loaded"

  auto* info = new (std::nothrow) RideInfo;
  if (!info) return 0;
  info->mBalance.Init();
  // Stored before anything is loaded into it, so that ClearDatabase frees the record whichever
  // return is taken below.
  mRides[mNumRides++] = info;
  // Copies the terminator too; the length check above leaves room for it.
  std::memcpy(info->mFolder, folder.c_str(), folder.size() + 1);
  Widen(info->mFileName, kRideNameSize, item.mName.c_str());

  const char* storageRoot = storage.GetRootPath();
  const std::string rootPath = storageRoot ? storageRoot : "";
  auto named = [&](const char* prefix, const std::string& name) {
    char text[1200];
    std::snprintf(text, sizeof text, "%s:%s%s", rootPath.c_str(), prefix, name.c_str());
    return std::string(text);
  };
  auto overlay = [&](CFile& file, const char* prefix, const std::string& name) {
    const std::string n = named(prefix, name);
    if (info->mBalance.Load(n.c_str(), file, LOAD_OVERLAY)) return true;
    gExitError.SetError(CExitError::kFileMissing, 0, n.c_str());
    return false;
  };

  CFile file;
  // Settings go from general to specific: the list's file, its online file in game type 1, the
  // item's own file, then the item's online or easy file. Changing this order changes which file
  // has the last word.
  if (list.GetSamFile(&storage, file)) {
    const bool ok = info->mBalance.Load(named("", list.mName).c_str(), file, LOAD_REPLACE) != 0;
    file.Close();
    if (!ok) return 0;
    CFile online;
    if (gGameType == 1 && list.GetOnlineSamFile(&storage, online)) {
      const bool good = overlay(online, "Online_", list.mName);
      online.Close();
      if (!good) return 0;
    }
  }
  {
    CFile own;
    if (item.GetSamFile(own)) {
      const bool good = overlay(own, "", item.mName);
      own.Close();
      if (!good) return 0;
    }
  }
  if (gGameType == 1 || gGameType == 2) {
    CFile extra;
    const bool online = gGameType == 1;
    if (online ? item.GetOnlineSamFile(extra) : item.GetEasySamFile(extra)) {
      const bool good = overlay(extra, online ? "Online_" : "Easy_", item.mName);
      extra.Close();
      if (!good) return 0;
    }
  }

  if (item.mOpened) {
    info->LoadSounds(item.mStorage);
    info->LoadParticles(item.mStorage);
  }
  // Must follow the last settings file and come before SetDisplayName and LoadRideType, which use
  // the id it stores.
  ProcessShape(*info);
  {
    CFile text;
    if (item.GetTextFile(text)) {
      info->SetIsCustomRide();
      // Tags absent from the file keep the marker, which Usable rejects and FreeString does not
      // delete.
      for (char16_t*& s : info->mStrings) s = const_cast<char16_t*>(kMissingString);
      info->LoadStrings(text);
      text.Close();
    }
  }
  SetDisplayName(*info);

  const CRideBalance& b = info->mBalance;
  const bool own = b.Int("Info", "DontApplyOffset") == 1;
  uint32_t flags = own ? 0x50C00 : 0xB24A9;
  if (b.Int("Info", "DoHeadProcessing") == 1) flags |= 0x400000;
  const int32_t width = own ? b.Int("Info", "EngineFootprintWidthOverride") : 0;
  const int32_t height = own ? b.Int("Info", "EngineFootprintHeightOverride") : 0;
  info->mRideType = LoadRideType(info->mFolder, item.mName.c_str(), b.Map("Info", "Shape"), b.Map("Info", "Hoarding"),
                                 flags, info->mId, static_cast<uint32_t>(b.Int("UsageInfo", "NumSimultAnims")), nullptr,
                                 nullptr, width, height);
  if (info->mRideType == 0) {
    // The record stays, marked as failed, and the rest of the theme still loads.
    info->mLoadFailed = 1;
    return 1;
  }
  // Roller coasters: the item's "coaster.sam" makes the coaster type; without the file the type has
  // its defaults only and is never offered for building. A file that does not parse ends the world's
  // load with a named exit error, so the player learns which ride's data is damaged.
  if (!own && b.Int("Bumper", "WhichTrackType") == 3) {
    CCoasterBalance coaster;
    coaster.Init();
    CFile file;
    bool read = false;
    if (item.GetCoasterSamFile(file)) {
      read = coaster.Load("coaster.sam", file, LOAD_REPLACE) != 0;
      file.Close();
      if (!read) {
        gExitError.SetError(CExitError::kFileMissing, 0, named("", "coaster").c_str());
        return 0;
      }
    }
    LoadCoasterType(info->mRideType, info->mFolder, read ? &coaster : nullptr);
  }
  info->mLoadFailed = 0;
  info->mNumSupplementalMeshes = b.RowsSet("SupplementalMeshes");
  if (info->mNumSupplementalMeshes > 8) info->mNumSupplementalMeshes = 8;
  for (int32_t i = 0; i < info->mNumSupplementalMeshes; ++i) {
    // Each mesh gets an id following the ride's own: ride 40 with three rows uses 41, 42 and 43. A
    // row without a file name stores type 0.
    const char* name = b.Text("SupplementalMeshes", "FileName", i);
    info->mSupplementalRideTypes[i] =
        name ? LoadRideType(info->mFolder, name, nullptr, nullptr, 0xC0, info->mId + i + 1, 1, nullptr, nullptr, 0, 0)
             : 0;
  }
  return 1;
}

// Finds the entrance (cell value 9) and exit (10), and copies the id and interface settings into
// the record. X is the column and Y the row. Columns are scanned first, so of two entrances at
// column 2, row 0 and column 1, row 3, the second is used.
void CRideDatabase::ProcessShape(RideInfo& info) {
  const RideShape* shape = info.mBalance.Map("Info", "Shape");
  bool entrance = false, exit = false;
  for (int32_t kind : {9, 10}) {
    for (int32_t c = 0; shape && c < shape->width && c < kRideShapeEdge; ++c)
      for (int32_t r = 0; r < shape->height && r < kRideShapeEdge; ++r) {
        const RideShapeCell& cell = shape->cells[r][c];
        if (static_cast<int32_t>(cell.value) != kind) continue;
        if (kind == 9 && !entrance) {
          info.mEntranceX = c, info.mEntranceY = r, info.mEntranceDir = cell.edges;
          entrance = true;
        } else if (kind == 10 && !exit) {
          info.mExitX = c, info.mExitY = r, info.mExitDir = cell.edges;
          exit = true;
        }
      }
  }
  if (!exit) info.mExitX = info.mEntranceX, info.mExitY = info.mEntranceY, info.mExitDir = info.mEntranceDir;
  // Without an entrance, an exit that was found is dropped as well, and both take the fixed
  // defaults. A null shape ends here too.
  if (!entrance) {
    info.mEntranceX = info.mEntranceY = 0, info.mEntranceDir = 1;
    info.mExitX = info.mExitY = 0, info.mExitDir = 16;
  }
  info.mUIType = info.mBalance.Int("Info", "WhichUIType");
  info.mMapOffsetX = info.mBalance.Int("Info", "MapOffsetX");
  info.mMapOffsetY = info.mBalance.Int("Info", "MapOffsetY");
  info.mId = static_cast<uint16_t>(info.mBalance.Int("Info", "Id"));
}

void CRideDatabase::SetDisplayName(RideInfo& info) {
  // The first record with this id supplies the text, so a later item sharing the id shows the same
  // name when that text is usable.
  const RideInfo* record = GetRideInfo(info.mId);
  if (!record) record = &info;
  if (Usable(record->mStrings[RIDE_STRING_NAME])) {
    Copy16(info.mName, kRideNameSize, record->mStrings[RIDE_STRING_NAME]);
    return;
  }
  mNameDB.GetName(info.mId, info.mName, kRideNameSize);
  // A type the built-in table does not know and without a text file of its own is still named:
  // its settings file's name, for the game's own rides as for converted worlds.
  if (info.mName[0] == 0) Widen(info.mName, kRideNameSize, info.mBalance.Text("Info", "Name"));
  if (info.mName[0] != 0) return;
  // Nor a name in its settings: its folder's name still gives the list, the panels and the sign a
  // word to show, and the log says which type went without one.
  std::string folder = info.mFolder;
  while (!folder.empty() && folder.back() == ':') folder.pop_back();
  // "rides:wheel" gives "wheel". Without a separator, find_last_of returns npos, and adding 1
  // wraps to 0, which keeps the whole string.
  folder = folder.substr(folder.find_last_of(":/\\") + 1);
  Widen(info.mName, kRideNameSize, folder.c_str());
  KellsUtilities::UDebug("ride type %u has no name of its own: it is called %s after its folder\n",
                         static_cast<unsigned>(info.mId), folder.c_str());
}

// Releases what the record only holds by handle before deleting it. The cache must be emptied as
// well, or GetRideInfo could return a deleted record.
void CRideDatabase::ClearDatabase() {
  for (int32_t i = 0; i < mNumRides; ++i) {
    RideInfo* info = mRides[i];
    if (!info) continue;
    for (uint32_t& e : info->mCustomEffects)
      if (e) PAR_KillLibEmitter(static_cast<int32_t>(e)), e = 0;
    if (info->mSoundBank) SOUND_FreeCatagory(info->mSoundBank), info->mSoundBank = 0;
    info->DeallocStrings();
    info->mBalance.UnInit();
    delete info;
    mRides[i] = nullptr;
  }
  mNumRides = 0;
  mCachedId = 0;
  mCachedInfo = nullptr;
}

// Frees emitters and sound banks but keeps the records. Zeroed handles keep a later ClearDatabase
// from releasing them again.
void CRideDatabase::DeleteCustomEffects() {
  for (int32_t i = 0; i < mNumRides; ++i) {
    for (uint32_t& e : mRides[i]->mCustomEffects)
      if (e) PAR_KillLibEmitter(static_cast<int32_t>(e)), e = 0;
    if (mRides[i]->mSoundBank) SOUND_FreeCatagory(mRides[i]->mSoundBank), mRides[i]->mSoundBank = 0;
  }
}

// Starts a walk that GetNextRide continues. The position is shared by the whole database, so a
// walk started inside another one resets it.
RideInfo* CRideDatabase::GetFirstRide() {
  mIterator = 0;
  return mNumRides > 0 ? mRides[0] : nullptr;
}

RideInfo* CRideDatabase::GetNextRide() {
  // Stops on the last index: with three rides it returns 1 and 2, then null on further calls.
  if (mIterator < mNumRides - 1) return mRides[++mIterator];
  return nullptr;
}

// Linear search with the last hit remembered, as callers tend to repeat an id. With duplicate ids
// the lowest index is found; a miss leaves the cache alone.
RideInfo* CRideDatabase::GetRideInfo(uint16_t id) {
  if (mCachedInfo && id == mCachedId) return mCachedInfo;
  for (int32_t i = 0; i < mNumRides; ++i)
    if (mRides[i]->mId == id) {
      mCachedId = id;
      mCachedInfo = mRides[i];
      return mRides[i];
    }
  return nullptr;
}

const char16_t* CRideDatabase::GetFileName(uint16_t id) {
  const RideInfo* info = GetRideInfo(id);
  return info ? info->mFileName : nullptr;
}

const char16_t* CRideDatabase::GetTypeName(uint16_t id) {
  const RideInfo* info = GetRideInfo(id);
  return info ? info->mName : nullptr;
}

// Prefers the item's own text, then the built-in name, then the name settled at load. An id
// without a record can still get a built-in name.
char16_t* CRideDatabase::GetTypeName(uint16_t id, char16_t* buffer, uint32_t size) {
  if (!buffer || size == 0) return buffer;
  const RideInfo* info = GetRideInfo(id);
  if (info && Usable(info->mStrings[RIDE_STRING_NAME])) {
    Copy16(buffer, size, info->mStrings[RIDE_STRING_NAME]);
    return buffer;
  }
  mNameDB.GetName(id, buffer, size);
  if (info && buffer[0] == 0 && size > 1) Copy16(buffer, size, info->mName);
  return buffer;
}

void CRideDatabase::SignName(uint16_t id, char16_t* buffer, uint32_t size, int which) {
  if (!buffer || size == 0) return;
  // Here the built-in names come first, ahead of the item's own texts.
  const int known = which == RIDE_STRING_SIGNA ? mNameDB.GetNameA(id, buffer, size, 0) : mNameDB.GetNameB(id, buffer, size);
  if (known) return;
  buffer[0] = 0;
  const RideInfo* info = GetRideInfo(id);
  if (!info) return;
  if (info->mStrings[which]) {
    Copy16(buffer, size, info->mStrings[which]);
    return;
  }
  // Splits the display name at its last space: "Big Wheel Ride" has it at 9, so sign A gets "Big
  // Wheel" and sign B "Ride". Without a space, sign A takes the whole name and sign B stays empty.
  const size_t length = Length16(info->mName);
  size_t space = length;
  for (size_t k = length; k-- > 0;)
    if (info->mName[k] == u' ') {
      space = k;
      break;
    }
  if (which == RIDE_STRING_SIGNA)
    Copy16(buffer, size, info->mName, space);
  else if (space < length)
    Copy16(buffer, size, info->mName + space + 1);
}

void CRideDatabase::GetSignNameA(uint16_t id, char16_t* buffer, uint32_t size) {
  SignName(id, buffer, size, RIDE_STRING_SIGNA);
}

void CRideDatabase::GetSignNameB(uint16_t id, char16_t* buffer, uint32_t size) {
  SignName(id, buffer, size, RIDE_STRING_SIGNB);
}

void __sinit_RideDB_cpp() {
  gRideDatabase.ClearDatabase();
}
