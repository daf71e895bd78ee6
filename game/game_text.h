// The game's text system (the language's converters, string tables and interface fonts) and the
// level texture tables read from ".tct" files with a small character-class lexer.
#pragma once

#include <cstdint>

#include "engine/models/extra_textures.h"
#include "studio/XnTextResourceManager.h"
#include "studio/draw/XnFontRenderParams.h"

struct tag_sV3E2Header;

class XnITable;
class XnIFont;
class XnIMBToUnicode;
class XnIUnicodeToMB;

constexpr int kTextTables = 21;
constexpr int kFontsPerSet = 13;
constexpr int kFontSets = 4;

struct TextTableSlot {
  uint32_t id;
  const char* member;
  const char* table;
};
extern const TextTableSlot kTextTableSlots[kTextTables];
extern const uint32_t kFontIds[kFontSets][kFontsPerSet];

class CText {
 public:
  CText() = default;
  ~CText();
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  int Init();
  void SetRez(int32_t screenWidth);
  void UnInit();
  const char* GetLanguageName() const;
  int32_t GetLanguageId() const { return mLanguageId; }
  void SetLanguageId(int32_t id) { mLanguageId = id; }
  bool IsHebrew() const { return mLanguageId == 1037; }
  void InitThemeSpecific() {}
  void DeInitThemeSpecific() {}

  XnITable* mErrorMsgs() const { return mTables[1]; }
  XnITable* mUIText() const { return mTables[4]; }
  XnITable* mUIHelpText() const { return mTables[5]; }
  XnITable* mChatCommands() const { return mTables[17]; }
  XnIFont* Font(int set, int number) const { return mFonts[set * kFontsPerSet + number]; }

  int32_t mInitialised = 0;
  int32_t mTextSize = 1;
  // The font set (0 to 3) the interface draws with: the loaded one, or the size's one when every
  // set is loaded for live size changes.
  int32_t mFontSet = 0;
  int32_t mLanguageId = 0;
  XnTextResourceManager mResources;
  XnIFont* mFonts[kFontSets * kFontsPerSet] = {};
  XnFontRenderParams mRenderParams;
  XnIMBToUnicode* mToUnicode = nullptr;
  XnIUnicodeToMB* mFromUnicode = nullptr;
  XnITable* mTables[kTextTables] = {};

 private:
  bool LoadFontSet(int set, bool olderIndex);
  // Hands the converters, tables and fonts to the interface's text objects and font wrappers.
  void LinkInterface(int set);
};

extern CText gText;

// The font set the start-up loads: by the resolution override when set, else the player's choice.
int TextFontSet(int32_t resolutionOverride, int32_t playerResolution);
// The text size of a screen width: 0 up to 512, 1 up to 640, 2 up to 800, 3 above.
int TextSizeOfWidth(int32_t width);

// ---- Level texture tables ----

struct sFileParse {
  const uint8_t* data;
  uint32_t position;
  uint32_t length;
};

bool IsLetter(uint8_t c);
bool IsNumber(uint8_t c);
bool IsComment(uint8_t c);
bool IsMiscChar(uint8_t c);
bool IsWhiteSpace(uint8_t c);
int SkipWhitespace(sFileParse* parse);
int GetString(sFileParse* parse, char* buffer, int capacity, bool letters, bool digits, bool others, bool remarks);

extern sExtraTextureTable gExtraTextureTable;

int ParseLevelTCT(const char* path, sExtraTextureTable* table);
// Reads the theme's "<theme>.tct" from its terrain folder and lets the engine put its textures into
// the terrain model; a model without the file keeps its own textures. Always 1.
int BuildHFieldTextureTable(tag_sV3E2Header* model);
void FreeHFieldTextureTable();
// The name of an item as text.
const char* ExtraTextureName(const sExtraTextureItem& item);
