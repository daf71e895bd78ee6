// The game's text system at start-up and close with its font sets, and the level texture tables
// read from ".tct" files.
#include "game/game_text.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/game_switches.h"
#include "base/log.h"
#include "engine/models/mesh_load.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "host/arena.h"
#include "studio/QdFile.h"
#include "studio/XnIFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/old_text_tables.h"

CText gText;
// The group names are the headings looked for in a ".tct" file, matched without regard to case.
sExtraTextureTable gExtraTextureTable = {2, {{"PathTex", 0, nullptr}, {"QueueTex", 0, nullptr}}, 0, 0, nullptr, 0, {}, 0};

const TextTableSlot kTextTableSlots[kTextTables] = {
    {1020, "mShortcutKeys", "KEYBOARD::TableID"},
    {1000, "mErrorMsgs", "ERRORMSG::TableID"},
    {1001, "mIngredients", "INGREDIENT::TableID"},
    {1002, "mTagSystem", "TAG_SYSTEM::TableID"},
    {1006, "mUIText", "UITEXT::TableID"},
    {1007, "mUIHelpText", "UIHELPTEXT::TableID"},
    {1003, "mUIThoughts", "THOUGHTS::TableID"},
    {1004, "mUIKidStates", "KIDSTATES::TableID"},
    {1005, "mUIStaffStates", "STAFFSTATES::TableID"},
    {1011, "mHandymanNames", "HANDYMAN_NAMES::TableID"},
    {1012, "mMechanicNames", "MECHANIC_NAMES::TableID"},
    {1013, "mEntertainerNames", "ENTERTAINER_NAMES::TableID"},
    {1014, "mGuardNames", "GUARD_NAMES::TableID"},
    {1015, "mResearcherNames", "RESEARCHER_NAMES::TableID"},
    {1016, "mFemaleNames", "FEMALE_NAMES::TableID"},
    {1019, "mStaffTypes", "STAFF_TYPES::TableID"},
    {1018, "mLenderNames", "LOANNAMES::TableID"},
    {1008, "mChatCommands", "CHAT_COMMANDS::TableID"},
    {1010, "mObjectNames", "OBJECT_NAMES::TableID"},
    {1017, "mObjectTypeNames", "ITEMTYPES::TableID"},
    {1009, "mThemeNames", "THEMENAMES::TableID"},
};

// Each row is a font set and each column a font's place within it. The font at row s, column n
// goes to slot s * kFontsPerSet + n, the same index that gUIFontTable uses, so columns cannot be
// reordered on their own. An id may occur more than once in a row.
const uint32_t kFontIds[kFontSets][kFontsPerSet] = {
    {1045, 1039, 1040, 1048, 1023, 1036, 1021, 1023, 1021, 1021, 1034, 1023, 1052},
    {1046, 1041, 1042, 1049, 1024, 1037, 1024, 1026, 1024, 1024, 1034, 1024, 1052},
    {1047, 1043, 1044, 1050, 1031, 1038, 1026, 1028, 1024, 1026, 1034, 1026, 1052},
    {1047, 1043, 1044, 1051, 1032, 1038, 1028, 1030, 1032, 1028, 1034, 1028, 1052},
};

namespace {
constexpr const char kLanguageFolder[] = "data:Language:";
constexpr int kWideUnitWidth = 2048;
}  // namespace

CText::~CText() = default;

// An override of 0 leaves the choice to the player: 0 to 2 stand as they are and anything else
// gives set 3. Overrides 1 to 4 give sets 0 to 3, with values beyond either end held to the
// nearest set.
int TextFontSet(int32_t resolutionOverride, int32_t playerResolution) {
  if (resolutionOverride == 0) return playerResolution >= 0 && playerResolution <= 2 ? playerResolution : 3;
  if (resolutionOverride <= 1) return 0;
  return resolutionOverride >= 4 ? 3 : resolutionOverride - 1;
}

// The limits belong to the smaller size: a width of 800 gives 2, and 801 gives 3.
int TextSizeOfWidth(int32_t width) {
  if (width <= 512) return 0;
  if (width <= 640) return 1;
  if (width <= 800) return 2;
  return 3;
}

const char* CText::GetLanguageName() const { return gLanguageName; }

// Filled slots are skipped, so a repeated call loads only what is lacking. With an older index the
// old font is tried first and the normal resource is the fallback. On failure the fonts loaded so
// far stay in their slots for UnInit to release.
bool CText::LoadFontSet(int set, bool olderIndex) {
  for (int n = 0; n < kFontsPerSet; ++n) {
    XnIFont*& slot = mFonts[set * kFontsPerSet + n];
    if (slot) continue;
    const uint32_t id = kFontIds[set][n];
    if (olderIndex && OldTextFont(mResources, &slot, id)) continue;
    if (mResources.GetResource(&slot, id) < 0 || !slot) return false;
  }
  return true;
}

// The steps build on each other: the folder must be open before the language is set, and the
// language set before any resource is fetched. Each failure records an exit error and returns 0
// without releasing what was already loaded; UnInit does that.
int CText::Init() {
  if (mResources.Open(kLanguageFolder) < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, kLanguageFolder);
    return 0;
  }
  if (mResources.SetLanguage(GetLanguageName()) < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, GetLanguageName());
    return 0;
  }
  // A language whose character maps cannot be loaded stops the start-up with its reason, not quietly
  // as if the player had quit.
  if (mResources.GetResource(&mFromUnicode, 2) < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, "UniToMB.dat");
    return 0;
  }
  if (mResources.GetResource(&mToUnicode, 1) < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, "MBToUni.dat");
    return 0;
  }
  for (int i = 0; i < kTextTables; ++i) {
    if (mResources.GetResource(&mTables[i], kTextTableSlots[i].id) < 0 || !mTables[i]) {
      KellsUtilities::UDebug("Unable to load string table ( %s, %s )", kTextTableSlots[i].member,
                             kTextTableSlots[i].table);
      gExitError.SetError(CExitError::kFileMissing, 0, kTextTableSlots[i].table);
      return 0;
    }
  }
  for (int i = 0; i < kTextTables; ++i)
    OldTextTable(mResources, &mTables[i], kTextTableSlots[i].id, kTextTableSlots[i].table);
  const bool olderIndex = OldTextIndex(mResources);
  // The set in use loads first. The others follow only when the resolution may change during play,
  // because SetRez can then switch to any of them.
  const int set = TextFontSet(gResolutionBalance.Int(RESOLUTION_RESOLUTION), gPlayerSettings.mResolution);
  if (!LoadFontSet(set, olderIndex)) {
    gExitError.SetError(CExitError::kFileMissing, 0, "Font");
    return 0;
  }
  if (gPortLiveResolution)
    for (int other = 0; other < kFontSets; ++other)
      if (other != set && !LoadFontSet(other, olderIndex)) {
        gExitError.SetError(CExitError::kFileMissing, 0, "Font");
        return 0;
      }
  OldTextDone();
  mRenderParams.UseAlphaWriteMode();
  LinkInterface(set);
  mInitialised = 1;
  return 1;
}

// Wraps the slots of all sets, so those of sets not loaded get null. mFontSet must therefore name
// a loaded set.
void CText::LinkInterface(int set) {
  mFontSet = set;
  for (int i = 0; i < kFontSets * kFontsPerSet; ++i) gUIFontTable[i].SetStudioFont(mFonts[i]);
}

void CText::SetRez(int32_t screenWidth) {
  int32_t width = screenWidth;
  // On a very wide interface the width says little about text size, so a 4:3 width is worked out
  // from the height: 600 gives 800 and size 2, 1080 gives 1440 and size 3.
  if (UI_UnitWidth() > kWideUnitWidth) width = UI_RealScreenHeight() * 4 / 3;
  mTextSize = TextSizeOfWidth(width);
  // Every set is loaded only when the size may change; otherwise the interface keeps the one loaded.
  if (mInitialised && gPortLiveResolution) mFontSet = mTextSize;
}

// The wrappers let go of their fonts first, so none is left pointing at a released one. Each
// pointer is set to null after its release, which makes a second call harmless to it.
void CText::UnInit() {
  mInitialised = 0;
  mFontSet = 0;
  for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(nullptr);
  for (XnIFont*& font : mFonts) {
    if (font) font->Release();
    font = nullptr;
  }
  if (mToUnicode) mToUnicode->Release();
  if (mFromUnicode) mFromUnicode->Release();
  mToUnicode = nullptr;
  mFromUnicode = nullptr;
  for (XnITable*& table : mTables) {
    if (table) table->Release();
    table = nullptr;
  }
  mResources.Close();
  // A manager opens its folder once in its life: a later Init gets a fresh one.
  mResources.~XnTextResourceManager();
  // Rebuilt in place straight after the destructor call, because CText's own destructor will
  // destroy this member again and needs a live object there.
  new (&mResources) XnTextResourceManager();
}

// ---- Lexer ----

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNumber(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsComment(uint8_t c) { return c == '#' || c == ';'; }
// Printable characters from 33 to 126 that are neither letters nor digits, including the comment
// signs '#' and ';'. Together with letters, digits and white space this covers each byte value
// exactly once.
bool IsMiscChar(uint8_t c) { return c >= 33 && c <= 126 && !IsLetter(c) && !IsNumber(c); }
bool IsWhiteSpace(uint8_t c) { return c < 33 || c > 126; }

// Returns 1 when the data is used up, which is what ends the scan.
int SkipWhitespace(sFileParse* parse) {
  while (parse->position < parse->length && IsWhiteSpace(parse->data[parse->position])) ++parse->position;
  return parse->position >= parse->length ? 1 : 0;
}

// Copies characters of the allowed classes until another one, a full buffer or the end of the
// data, and leaves the rest unread. A buffer of at least one byte always ends in a zero. The
// remarks flag matters only without others, since others already lets '#' and ';' through. A
// result of 1 means the data has ended, not that reading failed.
int GetString(sFileParse* parse, char* buffer, int capacity, bool letters, bool digits, bool others, bool remarks) {
  if (capacity <= 1) {
    if (capacity == 1) buffer[0] = '\0';
    return 0;
  }
  int n = 0;
  while (parse->position < parse->length && n < capacity - 1) {
    const uint8_t c = parse->data[parse->position];
    const bool allowed = (letters && IsLetter(c)) || (digits && IsNumber(c)) || (others && IsMiscChar(c)) ||
                         (!others && remarks && IsComment(c));
    if (!allowed) break;
    buffer[n++] = static_cast<char>(c);
    ++parse->position;
  }
  buffer[n] = '\0';
  return parse->position >= parse->length ? 1 : 0;
}

namespace {

constexpr int kTokenRoom = 256;
constexpr int kNumberRoom = 12;

// Stops on the line end itself, which the next SkipWhitespace passes over.
void SkipLine(sFileParse* parse) {
  while (parse->position < parse->length && parse->data[parse->position] != '\n') ++parse->position;
}

// One pass over the file: each item of a selected group goes to the visitor.
template <typename Visit>
void ScanTct(const uint8_t* data, uint32_t length, sExtraTextureTable* table, Visit visit) {
  // Each branch of the loop consumes at least one character, so the scan always comes to an end.
  // The data needs no closing zero, because reads are bounded by the length.
  sFileParse parse{data, 0, length};
  int group = -1;
  char token[kTokenRoom];
  while (!SkipWhitespace(&parse)) {
    const uint8_t c = parse.data[parse.position];
    if (IsComment(c)) {
      SkipLine(&parse);
    } else if (IsLetter(c)) {
      GetString(&parse, token, kTokenRoom, true, true, false, false);
      // A heading that matches no group leaves this at -1, and the items below it are read but not
      // passed on until a known heading follows.
      group = -1;
      for (int g = 0; g < table->groupCount; ++g)
        if (strcasecmp(token, table->groups[g].name) == 0) group = g;
    } else if (IsNumber(c)) {
      char number[kNumberRoom];
      // Punctuation is taken along with the digits so that a separator does not end up in the
      // name: in "12,Grass" this reads "12," and the name becomes "Grass". strtoll then stops at
      // the comma and gives 12.
      GetString(&parse, number, kNumberRoom, false, true, true, false);
      long long value = strtoll(number, nullptr, 10);
      // The buffer holds up to 11 digits, more than 32 bits can take, so 99999999999 becomes
      // INT32_MAX.
      if (value > INT32_MAX) value = INT32_MAX;
      if (value < INT32_MIN) value = INT32_MIN;
      SkipWhitespace(&parse);
      GetString(&parse, token, kTokenRoom, true, true, true, false);
      if (group >= 0) visit(group, static_cast<int32_t>(value), token);
    } else {
      SkipLine(&parse);
    }
  }
}

}  // namespace

// Scans the same data twice: once to count items and add up the space, then, after one allocation,
// to fill it. A missing, empty or unreadable file gives an empty table, and the result is still 1.
int ParseLevelTCT(const char* path, sExtraTextureTable* table) {
  for (int g = 0; g < table->groupCount; ++g) table->groups[g].count = 0;
  std::vector<uint8_t> data;
  void* file = nullptr;
  if (QdFile_Open(file, path, 0x80000000) >= 0 && file) {
    const int32_t size = QdFile_GetSize(file);
    if (size > 0) {
      data.resize(static_cast<size_t>(size));
      int32_t read = 0;
      QdFile_Read(file, data.data(), static_cast<uint32_t>(size), &read);
      // Cuts the buffer to what was really read, so a short read does not leave zero bytes to be
      // scanned.
      data.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    QdFile_Close(file);
  }
  int32_t total = 0;
  uint32_t blockSize = 0;
  ScanTct(data.data(), static_cast<uint32_t>(data.size()), table, [&](int group, int32_t, const char* name) {
    ++total;
    ++table->groups[group].count;
    // One of the 13 bytes is the name's closing zero and the other 12 are for its item record.
    // Names of 4 and 7 letters need 17 + 20 = 37 bytes.
    blockSize += 13 + static_cast<uint32_t>(strlen(name));
  });
  // Frees the block of an earlier parse; the groups' item pointers into it are replaced below.
  MReleaseFreeF(table->block);
  table->stored = 0;
  table->totalItems = total;
  table->blockSize = blockSize;
  table->block = blockSize ? static_cast<uint8_t*>(MReleaseAllocF(blockSize, 1)) : nullptr;
  auto* items = reinterpret_cast<sExtraTextureItem*>(table->block);
  // Lays the groups' items out one after another: with 3 items in the first group and 2 in the
  // second, the second starts at item 3 and the names begin after item 5.
  for (int g = 0; g < table->groupCount; ++g) {
    table->groups[g].items = items;
    if (items) items += table->groups[g].count;
  }
  char* names = reinterpret_cast<char*>(items);
  // The counts serve as write positions in the second scan, which brings them back to the same
  // values.
  for (int g = 0; g < table->groupCount; ++g) table->groups[g].count = 0;
  if (!table->block) return 1;
  ScanTct(data.data(), static_cast<uint32_t>(data.size()), table, [&](int group, int32_t number, const char* name) {
    sExtraTextureGroup& g = table->groups[group];
    sExtraTextureItem& item = g.items[g.count++];
    const size_t length = strlen(name);
    memcpy(names, name, length + 1);
    // The name is stored as an offset from the arena's base instead of a pointer, so the block
    // must lie in the arena. ExtraTextureName turns it back.
    item = {number, kvl::ArenaOffset(names), 0, {0, 0}};
    names += length + 1;
    ++table->stored;
  });
  return 1;
}

const char* ExtraTextureName(const sExtraTextureItem& item) {
  return reinterpret_cast<const char*>(kvl::gArenaBase + item.name);
}

int BuildHFieldTextureTable(tag_sV3E2Header* model) {
  std::string theme = get_theme_path();
  while (!theme.empty() && theme.back() == ':') theme.pop_back();
  const std::string& name = gGame.GetCurrentThemeName();
  const std::string table = theme + ":Terrain:" + name + ".tct";
  // A theme without a terrain table is no error: the model and the global table stay as they are.
  if (!FindFilePath(table.c_str(), 0x1)) return 1;
  ParseLevelTCT(table.c_str(), &gExtraTextureTable);
  // The table's groups are folders of the theme's terrain folder under the file's root (none before
  // the game has its root list: the project's own folder).
  const char* base = FindFilePath(table.c_str(), 0);
  std::string folder = base ? base : "";
  if (!folder.empty() && folder.back() != ':') folder += ':';
  // The item names are relative to this folder, so it has to end in a colon.
  folder += "data:levels:" + name + ":Terrain:";
  InterceptAndInsertV3E2Textures(model, &gExtraTextureTable, folder.c_str());
  return 1;
}

void FreeHFieldTextureTable() {
  // The merged records came from the engine's allocator and go back to it.
  FreeMergedTextures(&gExtraTextureTable);
  // The block goes only after the merged records, because the groups passed to FreeMergedTextures
  // still point into it. Clearing the pointers afterwards lets the next parse start from an empty
  // table.
  MReleaseFreeF(gExtraTextureTable.block);
  gExtraTextureTable.block = nullptr;
  for (int g = 0; g < ExtraTextureGroups(&gExtraTextureTable); ++g) {
    gExtraTextureTable.groups[g].count = 0;
    gExtraTextureTable.groups[g].items = nullptr;
  }
  gExtraTextureTable.totalItems = gExtraTextureTable.stored = 0;
}
