// Sprite and text draw objects: texture sizes, value formats, passwords, Hebrew and size changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/draw/texture_entry.h"
#include "engine/terrain/map_who.h"
#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/kit/text_resources.h"

namespace {

// Latin-1 glyphs, every one 8 pixels wide on 12-pixel lines.
class TestFont : public KitTestFont {
 public:
  TestFont() : KitTestFont(8, 12) {}
};

// The rows as "R<row> <variable>=<value>", so each test sees which row and value were chosen.
std::vector<std::u16string> gRows;
int32_t FakeRows(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  std::string text = "R" + std::to_string(row);
  if (variable >= 0) text += " " + std::to_string(variable) + "=" + std::to_string(value);
  uint32_t i = 0;
  for (; i < text.size() && i + 1 < capacity; ++i) out[i] = static_cast<char16_t>(text[i]);
  out[i] = 0;
  return 0;
}

std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

class Texts : public ::testing::Test {
 protected:
  void SetUp() override {
    params = XnFontRenderParams{};  // the text system's shared settings, fresh for each test
    gUIWideAspect = 0;
    UI_SetRealScreenRez(1024, 768);
    gPortLiveResolution = 1;
    // Sprite pixels come from the engine's allocator, which the game points at the arena.
    gMalloc = kvl::test::ArenaAllocate;
    gFree = kvl::test::ArenaRelease;
    gUIRowFormatter = &FakeRows;
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 1].SetStudioFont(&font);
  }
  void TearDown() override {
    params.SetFont(nullptr);
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 1].SetStudioFont(nullptr);
    gUIRowFormatter = &UI_FormatRowFromTable;
    gMalloc = DefaultMalloc;
    gFree = DefaultFree;
    gPortLiveResolution = 0;
    gText.SetLanguageId(0);
    UI_SetRealScreenRez(0, 0);
  }
  void Place(InterfaceDrawObject& o, CoolRect r) {
    DOChange c{};
    c.position = &r;
    c.depth = 5;
    o.Change(0x12, &c);
  }
  // The text last drawn, as the formatter laid it out.
  static std::u16string Drawn(const InterfaceTextObjectSprite& t) {
    std::u16string s;
    for (const CCharacterInfo& c : t.mFormatter.Characters()) s += c.character;
    return s;
  }
  void Value(InterfaceTextObjectSprite& t, int32_t v, uint32_t mask = 0x80) {
    DOChange c{};
    c.value = v;
    t.Change(mask, &c);
  }
  // Font colours 0 by default: glyphs re-coloured to white, which a 4-bit font can draw.
  void Text(InterfaceDrawObject& t, const char16_t* text, uint32_t mask = 0x20100) {
    DOTextChange tc{};
    tc.text = text;
    tc.font = 1;
    DOChange c{};
    c.text = &tc;
    t.Change(mask, &c);
  }
  TestFont font;
  XnFontRenderParams& params = gText.mRenderParams;
};

// The sprite lists linked into the engine's front list 3 (the interface's sprites).
int LinkedInFrontList3(const CMapWho& who, const CSpriteList* list) {
  int n = 0;
  for (const SMapLinkType* node = who.FrontList(3); node; node = node->mps_Next) n += node->mp_Object == list;
  return n;
}

TEST_F(Texts, TextureIsTheWindowsPixelSizeAndStaysUntilTheGameSizeChanges) {
  InterfaceTextObjectSprite text;
  Text(text, u"early");  // before any placing: neither drawn nor remembered
  EXPECT_EQ(text.mTexturesMade, 0);
  Place(text, CoolRect(0, 0, 1024, 64));
  EXPECT_EQ(text.mEngineData.mWidth, 512);
  EXPECT_EQ(text.mEngineData.mHeight, 32);
  EXPECT_FLOAT_EQ(text.mInstance.mZ, 1.0f - 5.0f / 40.0f);
  EXPECT_FLOAT_EQ(text.mInstance.mX, -1.0f);
  Place(text, CoolRect(0, 0, 2000, 500));
  EXPECT_EQ(text.mEngineData.mWidth, 512);
  Text(text, u"Hello", 0x10100);
  EXPECT_EQ(Drawn(text), u"Hello");
  // The pixels live in the arena, handed out as a 32-bit reference.
  int32_t w = 0, h = 0;
  void* reference = text.GetWritableDataArea(&w, &h);
  EXPECT_EQ(kvl::ArenaBase() + reinterpret_cast<uintptr_t>(reference), reinterpret_cast<char*>(text.mEngineData.mPixels));
  EXPECT_EQ(w, 512);
  Place(text, CoolRect(0, 0, 1024, 64));
  UI_SetRealScreenRez(1600, 1200);
  InterfaceDrawObjectSprite::PortFollowScreen();
  EXPECT_EQ(text.mEngineData.mWidth, 800);
  EXPECT_EQ(text.mEngineData.mHeight, 50);
  EXPECT_EQ(text.mInstance.mShownWidth, 800);
  EXPECT_EQ(Drawn(text), u"Hello");
}

// Text lands in the texture in the engine's texel format, whether the window asks for the font's
// own colours (255, which a 4-bit font does not have: it is drawn white for the tint) or not: 16-bit
// 4444, and the 32-bit format 5 (the settings' masks left at the 16-bit ones), whose texels hold red,
// green, blue and alpha bytes in that order.
TEST_F(Texts, TextIsDrawnInTheEnginesTexelFormat) {
  const CTextureSettings saved = gei_TextureSettings;
  gei_TextureSettings.mRedMask = 0xF000, gei_TextureSettings.mGreenMask = 0x0F00;
  gei_TextureSettings.mBlueMask = 0x00F0, gei_TextureSettings.mAlphaMask = 0x000F;
  for (int32_t format : {4, 5}) {
    gei_TextureSettings.mTexelFormat = format;
    const size_t bytes = format == 5 ? 4 : 2;
    EXPECT_EQ(UI_TextureFormat().bitsPerPixel, bytes * 8);
    for (uint8_t fontColours : {uint8_t{0}, uint8_t{255}}) {
      InterfaceTextObjectSprite text;
      Place(text, CoolRect(0, 0, 512, 64));
      DOTextChange tc{};
      tc.text = u"88";
      tc.font = 1;
      tc.fontColours = fontColours;
      DOChange c{};
      c.text = &tc;
      text.Change(0x30100, &c);
      const size_t texels = static_cast<size_t>(text.mEngineData.mWidth) * text.mEngineData.mHeight;
      size_t lit = 0, opaqueWhite = 0;
      for (size_t i = 0; i < texels; ++i) {
        const uint8_t* t = text.mEngineData.mPixels + i * bytes;
        lit += std::any_of(t, t + bytes, [](uint8_t b) { return b != 0; });
        opaqueWhite += bytes == 4 && t[0] == 255 && t[1] == 255 && t[2] == 255 && t[3] == 255;
      }
      // Two glyphs of 8 x 12 pixels, full coverage throughout.
      EXPECT_GE(lit, 2u * 8 * 12) << "format " << format << ", font colours " << int{fontColours};
      if (format == 5) {
        EXPECT_EQ(opaqueWhite, lit) << "font colours " << int{fontColours};
      }
    }
  }
  // A title's grey shadow, drawn at half alpha, shows the alpha byte last: 128 grey, 7 x 17 alpha.
  InterfaceTitleTextObject title;
  Place(title, CoolRect(0, 0, 512, 64));
  Text(title, u"88", 0x30100);
  const size_t texels = static_cast<size_t>(title.mEngineData.mWidth) * title.mEngineData.mHeight;
  size_t shadow = 0;
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* t = title.mEngineData.mPixels + i * 4;
    shadow += t[0] == 128 && t[1] == 128 && t[2] == 128 && t[3] == 119;
  }
  EXPECT_GT(shadow, 0u);
  gei_TextureSettings = saved;
}

// A texture made in 16-bit texels is made again at 4 bytes a texel before anything is drawn into it
// in a 32-bit format, and back: drawn at its old size, the text ran past its pixels into whatever
// the arena kept next to them.
TEST_F(Texts, ATextureFollowsTheTexelFormatItIsDrawnIn) {
  const CTextureSettings saved = gei_TextureSettings;
  gei_TextureSettings.mTexelFormat = 4;
  InterfaceTextObjectSprite text;
  Place(text, CoolRect(0, 0, 512, 64));
  Text(text, u"88", 0x30100);
  const size_t texels = size_t{text.mEngineData.mWidth} * text.mEngineData.mHeight;
  EXPECT_EQ(kvl::ArenaSize(text.mEngineData.mPixels), texels * 2);
  gei_TextureSettings.mTexelFormat = 3;
  gei_TextureSettings.mAlphaMask = 0xFF000000u, gei_TextureSettings.mRedMask = 0x00FF0000u;
  gei_TextureSettings.mGreenMask = 0x0000FF00u, gei_TextureSettings.mBlueMask = 0x000000FFu;
  Text(text, u"88", 0x30100);
  ASSERT_EQ(kvl::ArenaSize(text.mEngineData.mPixels), texels * 4);
  size_t lit = 0;
  for (size_t i = 0; i < texels; ++i) {
    uint32_t texel;
    std::memcpy(&texel, text.mEngineData.mPixels + i * 4, 4);
    lit += texel != 0;
  }
  EXPECT_GE(lit, 2u * 8 * 12);  // two glyphs of 8 x 12 pixels
  // A picture's surface follows the same way.
  gei_TextureSettings = saved;
  int32_t w = 0, h = 0;
  ASSERT_NE(text.GetWritableDataArea(&w, &h), nullptr);
  EXPECT_EQ(kvl::ArenaSize(text.mEngineData.mPixels), size_t(w) * h * TextureBytesPerPixel());
}

TEST_F(Texts, ShowingLinksOnceAndOnlyWhenPlaced) {
  CMapWho who;
  ASSERT_EQ(who.Init(4, 4), 1);
  std::vector<SMapLinkType> pool(16);
  for (size_t i = 0; i < pool.size(); ++i) pool[i].mps_Next = i ? &pool[i - 1] : nullptr;
  who.mps_FreeLinks = &pool.back();
  CMapWho* const engineGrid = gei_MapWho;
  gei_MapWho = &who;
  InterfaceDrawObjectSprite sprite;
  sprite.Show(1);
  EXPECT_EQ(LinkedInFrontList3(who, &sprite.mSpriteList), 0);
  Place(sprite, CoolRect(0, 0, 100, 100));
  sprite.Show(1);
  sprite.Show(1);
  EXPECT_EQ(LinkedInFrontList3(who, &sprite.mSpriteList), 1);
  sprite.Show(0);
  EXPECT_EQ(LinkedInFrontList3(who, &sprite.mSpriteList), 0);
  {
    // A shown sprite that goes leaves no link behind.
    InterfaceDrawObjectSprite gone;
    Place(gone, CoolRect(0, 0, 100, 100));
    gone.Show(1);
    EXPECT_EQ(LinkedInFrontList3(who, &gone.mSpriteList), 1);
  }
  EXPECT_EQ(who.FrontList(3), nullptr);
  gei_MapWho = engineGrid;
  who.Close();
  DOChange c{};
  c.depth = -3;
  sprite.Change(0x2, &c);
  EXPECT_EQ(sprite.mDepth, 1);
}

TEST_F(Texts, ValueFormatsChooseTheirRows) {
  struct Case {
    int kind;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, -1500, "R450 19=1500"},
      {0, 0, "R449 13=0"},
      {1, -3, "R455 23=3"},
      {1, -(kGoldenTicketMark + 100), "R450 19=100"},
      {1, kGoldenTicketMark + 7, "R449 13=7"},
      {1, 42, "R449 13=42"},
      {2, 0, ""},
      {2, -8, "R449 13=-8"},
      {3, 24, "R441 11=24"},
      {3, 25, "R442 8=1"},
      {3, 48, "R442 8=2"},
      {3, 49, "R443 8=2"},
      {4, 2147483647, "-"},
      {4, 12, "12"},
      {5, 0, "R457"},
      {5, 9, "9"},
      {6, 77, "R451 20=77"},
      {7, -12, "-12"},
  };
  for (const Case& c : cases) {
    InterfaceTextObjectSprite* t = nullptr;
    switch (c.kind) {
      case 0: t = new InterfaceCashTextObject; break;
      case 1: t = new InterfaceCashAndGTickTextObject; break;
      case 2: t = new InterfaceNullCashTextObject; break;
      case 3: t = new InterfaceVisitorTimeTextObject; break;
      case 4: t = new InterfaceRankTextObject; break;
      case 5: t = new InterfaceVisitorNumTextObject; break;
      case 6: t = new InterfacePercentTextObject; break;
      default: t = new InterfaceNumberTextObject; break;
    }
    Place(*t, CoolRect(0, 0, 400, 40));
    Text(*t, u"x", 0x10000);  // the font only
    Value(*t, c.value);
    EXPECT_EQ(Drawn(*t), U(c.text)) << c.kind << " " << c.value;
    delete t;
  }
  InterfaceNumberTextObject level;
  Place(level, CoolRect(0, 0, 400, 40));
  Text(level, u"x", 0x10000);
  Value(level, 512, 0x8);
  EXPECT_EQ(Drawn(level), u"50.00 %");
  InterfaceTextObjectSprite plain;
  Place(plain, CoolRect(0, 0, 400, 40));
  Text(plain, u"keep", 0x10100);
  Value(plain, 5);
  EXPECT_EQ(Drawn(plain), u"keep");
}

TEST_F(Texts, PasswordsShowStarsAndCaretsReportPositions) {
  InterfacePasswordTextObject password;
  Place(password, CoolRect(0, 0, 400, 40));
  Text(password, u"x", 0x30000);
  Text(password, u"abc");
  EXPECT_EQ(Drawn(password), u"***");
  ASSERT_NE(password.Query(1, 1), nullptr);
  const CoolRect second = *password.Query(1, 1);  // one shared rectangle: copied before the next
  const CoolRect end = *password.Query(1, 3);
  // At 1024 x 768 a pixel is two units.
  EXPECT_EQ(end.left - second.left, 2 * 16);
  EXPECT_EQ(password.Query(9, 0), nullptr);
  const char16_t* measured = u"abcd";
  CoolRect* bounds = password.Query(2, reinterpret_cast<uintptr_t>(measured));
  ASSERT_NE(bounds, nullptr);
  EXPECT_EQ(bounds->right - bounds->left, 4 * 8 * 2);
}

TEST_F(Texts, HebrewMirrorsJustificationAndOffsetsCountFromTheirEdge) {
  InterfaceTextObjectSprite left;
  Place(left, CoolRect(0, 0, 400, 40));  // 200 x 20 pixels
  Text(left, u"x", 0x10000);
  Text(left, u"ab");
  EXPECT_EQ(left.mDrawn.left, 0);
  gText.SetLanguageId(1037);
  Text(left, u"ab");
  EXPECT_EQ(left.mDrawn.right, 200);
  gText.SetLanguageId(0);
  DOTextChange t{};
  t.justH = 2;
  t.offsetX = 10;
  t.offsetY = 20;
  DOChange c{};
  c.text = &t;
  left.Change(0xC400, &c);
  Text(left, u"ab");
  EXPECT_EQ(left.mDrawn.right, 200 - 5);  // 10 units, 5 pixels
}

TEST_F(Texts, TitlesDrawAShadowPassFirst) {
  InterfaceTitleTextObject title;
  Place(title, CoolRect(0, 0, 400, 40));
  Text(title, u"x", 0x10000);
  Text(title, u"Park");
  EXPECT_EQ(Drawn(title), u"Park");
  EXPECT_EQ(title.mDrawn.left, 0);
}

}  // namespace

// ---- The value rows through a real text table ----

namespace {

TEST_F(Texts, ValueRowsFormatThroughTheLanguageTable) {
  std::vector<std::string> rows(458);
  for (const auto& [row, text] : kvl::kit::UiValueRows()) rows[row] = text;
  const std::string bytes = kvl::kit::StringTable(1006, rows);
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  ASSERT_EQ(file.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  file.Seek(0, 0);
  TableFactory factory;
  XnResource* made = nullptr;
  ASSERT_EQ(factory.CreateInterface(file, &made, 1006, nullptr), 0);
  auto* table = static_cast<XnITable*>(made);
  table->m_mbToUnicode = &font.converter;
  gText.mTables[4] = table;
  gUIRowFormatter = &UI_FormatRowFromTable;
  struct Case {
    int kind;
    int32_t value;
    const char16_t* text;
  };
  const Case cases[] = {{0, -1500, u"-$1500"}, {1, -3, u"3 tickets"}, {2, 0, u""},
                        {3, 49, u"2 days"},   {5, 0, u"New visitor"}, {6, 40, u"40%"}};
  for (const Case& c : cases) {
    InterfaceTextObjectSprite* t = c.kind == 0   ? static_cast<InterfaceTextObjectSprite*>(new InterfaceCashTextObject)
                                   : c.kind == 1 ? new InterfaceCashAndGTickTextObject
                                   : c.kind == 2 ? new InterfaceNullCashTextObject
                                   : c.kind == 3 ? new InterfaceVisitorTimeTextObject
                                   : c.kind == 5 ? static_cast<InterfaceTextObjectSprite*>(new InterfaceVisitorNumTextObject)
                                                 : new InterfacePercentTextObject;
    Place(*t, CoolRect(0, 0, 400, 40));
    Text(*t, u"x", 0x10000);
    Value(*t, c.value);
    EXPECT_EQ(Drawn(*t), std::u16string(c.text)) << c.kind;
    delete t;
  }
  table->m_mbToUnicode = nullptr;
  gText.mTables[4] = nullptr;
  table->Release();
}

}  // namespace
