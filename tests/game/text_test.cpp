// The game's text system over a language folder made by the test, text sizes, font sets, level
// texture tables, exit errors and film boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/models/mesh_load.h"
#include "game/game_text.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/media/movie.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/engine_files.h"
#include "studio/XnITable.h"
#include "tests/game/small_game.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/models.h"
#include "tests/kit/texture_table.h"

namespace {

class GameText : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gExitError = {};
    snprintf(gLanguageName, sizeof gLanguageName, "English");
    // The font set follows the player's size unless the balance overrides it: the player's 800 x 600
    // here, whatever an earlier test chose.
    resolutionOverride_ = gResolutionBalance.Int(RESOLUTION_RESOLUTION);
    playerResolution_ = gPlayerSettings.mResolution;
    liveResolution_ = gPortLiveResolution;
    gResolutionBalance.SetInt(RESOLUTION_RESOLUTION, 0);
    gPlayerSettings.mResolution = 2;
    gPortLiveResolution = 0;
  }
  void TearDown() override {
    gText.UnInit();
    gResolutionBalance.SetInt(RESOLUTION_RESOLUTION, resolutionOverride_);
    gPlayerSettings.mResolution = playerResolution_;
    gPortLiveResolution = liveResolution_;
    RootsTest::TearDown();
  }
  int32_t resolutionOverride_ = 0;
  int32_t playerResolution_ = 0;
  uint8_t liveResolution_ = 0;
};

TEST_F(GameText, InitTakesTablesAndTheFontsOfTheChosenSet) {
  kvl::test::WriteSmallGame(game());
  ASSERT_EQ(gText.Init(), 1) << gExitError.mText;
  EXPECT_EQ(gText.mInitialised, 1);
  ASSERT_NE(gText.mErrorMsgs(), nullptr);
  char16_t row[64] = {};
  gText.mErrorMsgs()->FormatString(row, 64, 19);
  EXPECT_EQ(std::u16string(row), u"mErrorMsgs row 19");
  for (int n = 0; n < kFontsPerSet; ++n) EXPECT_NE(gText.Font(2, n), nullptr) << n;  // the player's 800 x 600

  // The recorded error is reported through the language's table, with its detail. With no error of
  // the engine's own on its list (an earlier test may have left one), the engine's kind is unknown.
  gei_ErrorHandler.Clear();
  gExitError.SetError(12, 0, "engine.dat");
  testing::internal::CaptureStderr();
  gExitError.ReportAnyError();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gExitError.mKind, CExitError::kUnknownEngine);
  EXPECT_NE(err.find("mErrorMsgs row 26 (engine.dat)"), std::string::npos) << err;

  // With several fatal records the first one pushed is the cause and names the kind (the display
  // that did not open, 0xB0754004, not the out-of-memory that followed it); a lesser record pushed
  // before it does not count, and the list is emptied.
  gei_ErrorHandler.Push(1, 0xB0754001);
  gei_ErrorHandler.Push(3, 0xB0754004);
  gei_ErrorHandler.Push(2, 0xB0754011);
  gei_ErrorHandler.Push(3, 0xB0754000);
  gExitError.SetError(12, 0, "engine.dat");
  testing::internal::CaptureStderr();
  gExitError.ReportAnyError();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(gExitError.mKind, 14 + 4);
  EXPECT_EQ(gei_ErrorHandler.mCount, 0);
}

TEST_F(GameText, MissingPiecesAreExitErrors) {
  EXPECT_EQ(gText.Init(), 0);
  EXPECT_EQ(gExitError.mKind, CExitError::kFileMissing);
  EXPECT_STREQ(gExitError.mText, "data:Language:");
  // Without the texts the report still says what went wrong, in English.
  testing::internal::CaptureStderr();
  gExitError.ReportAnyError();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "launcher: the game stopped: a file could not be found or loaded (kind 3): \"data:Language:\"\n");
  gText.UnInit();

  kvl::test::WriteSmallGame(game());
  std::filesystem::remove(game() / "data" / "Language" / "English" / "1009.tab");
  gExitError = {};
  CText text;  // a manager opens its folder once in its life
  EXPECT_EQ(text.Init(), 0);
  EXPECT_STREQ(gExitError.mText, "THEMENAMES::TableID");
  text.UnInit();

  // A character map the loader refuses stops the start-up with its name.
  kvl::test::WriteSmallGame(game());
  for (const auto& item : std::filesystem::directory_iterator(game() / "data" / "Language" / "English")) {
    if (item.path().filename() == "mb2u.tab") std::ofstream(item.path(), std::ios::binary) << "WMMU";
  }
  gExitError = {};
  CText withoutMap;
  EXPECT_EQ(withoutMap.Init(), 0);
  EXPECT_EQ(gExitError.mKind, CExitError::kFileMissing);
  EXPECT_STREQ(gExitError.mText, "MBToUni.dat");
  withoutMap.UnInit();
}

TEST(TextSizes, ScreenWidthsAndFontSets) {
  const struct {
    int32_t width;
    int size;
  } widths[] = {{512, 0}, {640, 1}, {641, 2}, {800, 2}, {801, 3}};
  for (const auto& w : widths) {
    gText.SetRez(w.width);
    EXPECT_EQ(gText.mTextSize, w.size) << w.width;
  }
  // A wide interface takes its size from the real screen height.
  gUIWideAspect = 2560.0f / 1536.0f;
  UI_SetRealScreenRez(1000, 480);
  gText.SetRez(4000);
  EXPECT_EQ(gText.mTextSize, 1);
  gUIWideAspect = 0;
  UI_SetRealScreenRez(0, 0);

  EXPECT_EQ(TextFontSet(0, 2), 2);
  EXPECT_EQ(TextFontSet(0, 9), 3);
  EXPECT_EQ(TextFontSet(1, 2), 0);
  EXPECT_EQ(TextFontSet(3, 0), 2);
  EXPECT_EQ(TextFontSet(10, 0), 3);
}

class TextureTable : public kvl::test::RootsTest {
 protected:
  std::vector<std::pair<int32_t, std::string>> Group(int g) {
    std::vector<std::pair<int32_t, std::string>> items;
    const sExtraTextureGroup& group = gExtraTextureTable.groups[g];
    for (int i = 0; i < group.count; ++i) items.emplace_back(group.items[i].number, ExtraTextureName(group.items[i]));
    return items;
  }
  void TearDown() override {
    FreeHFieldTextureTable();
    RootsTest::TearDown();
  }
};

TEST_F(TextureTable, GroupsItemsAndRemarks) {
  Put(game(), "data/a.tct",
      "7 early.tga\n"
      "pathtex\n"
      "1 path1.tga\n"
      "; 2 remark.tga\n"
      "5 five.tga ; a remark\n"
      "Nothing\n"
      "9 dropped.tga\n"
      "QUEUETEX\n"
      "99999999999 big.tga\n"
      "PathTex\n"
      "3 three.tga\n");
  EXPECT_EQ(ParseLevelTCT("data:a.tct", &gExtraTextureTable), 1);
  using Items = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Group(0), (Items{{1, "path1.tga"}, {5, "five.tga"}, {3, "three.tga"}}));
  EXPECT_EQ(Group(1), (Items{{2147483647, "big.tga"}}));
  EXPECT_EQ(gExtraTextureTable.stored, 4);

  Put(game(), "data/b.tct", "QueueTex\n4 only.tga\n");
  ParseLevelTCT("data:b.tct", &gExtraTextureTable);
  EXPECT_TRUE(Group(0).empty());
  EXPECT_EQ(Group(1), (Items{{4, "only.tga"}}));
  ParseLevelTCT("data:none.tct", &gExtraTextureTable);
  EXPECT_EQ(gExtraTextureTable.totalItems, 0);

  const uint8_t text[] = "ab;c d";
  sFileParse parse{text, 0, 6};
  char out[8];
  EXPECT_EQ(GetString(&parse, out, 8, true, false, false, true), 0);
  EXPECT_STREQ(out, "ab;c");
  EXPECT_EQ(GetString(&parse, out, 1, true, true, true, true), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(SkipWhitespace(&parse), 0);
  EXPECT_EQ(GetString(&parse, out, 8, true, false, false, false), 1);
  EXPECT_STREQ(out, "d");
}

TEST_F(TextureTable, TheKitsWriterReadsBack) {
  kvl::kit::TextureTable table;
  table.Remark("made by the kit").Group("PathTex").Item(1, "path1.tga").Item(12, "path12.tga");
  table.Group("Unused").Item(3, "dropped.tga").Group("QueueTex").Item(2, "queue2.tga");
  Put(game(), "data/w.tct", table.Render());
  ASSERT_EQ(ParseLevelTCT("data:w.tct", &gExtraTextureTable), 1);
  using Items = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(Group(0), (Items{{1, "path1.tga"}, {12, "path12.tga"}}));
  EXPECT_EQ(Group(1), (Items{{2, "queue2.tga"}}));
  EXPECT_THROW(kvl::kit::TextureTable().Group("9lives"), std::invalid_argument);
  EXPECT_THROW(kvl::kit::TextureTable().Item(1, "two words.tga"), std::invalid_argument);
  EXPECT_THROW(kvl::kit::TextureTable().Item(1, "semi;colon.tga"), std::invalid_argument);
}

TEST_F(TextureTable, AParsedTableIsMergedIntoTheTerrainModel) {
  InstallEngineFileCallbacks();
  kvl::kit::Mesh mesh("base");
  mesh.Texture({"grass.tga"});
  mesh.Texture({"Path2.TGA"});  // the table's path item 2 takes its place, names compared case-blind
  mesh.Texture({"sand.tga"});
  kvl::kit::Terrain land;
  land.across = 3;
  land.down = 2;
  land.quadSize = 10;
  land.quadTextures = {0, 1, 2, 2, 1, 0};
  mesh.Node("root").Land(land);
  const std::vector<uint8_t> bytes = mesh.Bytes();
  Put(game(), "data/levels/jungle/Terrain/base.md2", std::string(bytes.begin(), bytes.end()));
  kvl::kit::TextureTable table;
  table.Group("PathTex").Item(1, "path1.tga").Item(2, "path2.tga").Group("QueueTex").Item(1, "queue1.tga");
  Put(game(), "data/levels/jungle/Terrain/jungle.tct", table.Render());

  ASSERT_EQ(ParseLevelTCT("data:levels:jungle:Terrain:jungle.tct", &gExtraTextureTable), 1);
  tag_sV3E2Header* model = LoadV3E2Header("data:levels:jungle:Terrain:base.md2", 2);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(InterceptAndInsertV3E2Textures(model, &gExtraTextureTable, "data:levels:jungle:Terrain:"), 1);
  // The model's own textures that stay come first, then the table's items group by group.
  ASSERT_EQ(model->us_NumTextures, 5);
  EXPECT_EQ(gExtraTextureTable.kept, 2);
  const auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  const char* names[] = {"grass.tga", "sand.tga", "path1.tga", "path2.tga", "queue1.tga"};
  for (int t = 0; t < 5; ++t) EXPECT_STREQ(V3E2At<char>(infos[t].p_Names), names[t]) << t;
  EXPECT_STREQ(V3E2At<char>(infos[2].p_Folder), "data:levels:jungle:Terrain:PathTex");
  EXPECT_STREQ(V3E2At<char>(infos[4].p_Folder), "data:levels:jungle:Terrain:QueueTex");
  EXPECT_EQ(gExtraTextureTable.groups[0].items[1].texture, 3);
  EXPECT_EQ(gExtraTextureTable.groups[1].items[0].texture, 4);

  // Cells and faces that drew the replaced texture now draw the item; sand moved down one.
  const auto* field = V3E2At<sHField>(model->p_HField);
  ASSERT_NE(field, nullptr);
  const auto* cells = V3E2At<uint16_t>(field->cells);
  const uint16_t renumbered[] = {0, 3, 1, 1, 3, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(cells[2 * c + 1], renumbered[c]) << "cell " << c;
  const auto* textures = V3E2At<sTexture>(model->p_Textures);
  const auto* sets = V3E2At<sFaceSet>(model->p_FaceSets);
  int onPath = 0;
  for (uint32_t s = 0; s < model->us_NumFaceSets; ++s) {
    const auto* t = V3E2At<sTexture>(sets[s].p_Texture);
    ASSERT_TRUE(t >= textures && t < textures + 5) << "face set " << s;
    onPath += t == textures + 3;
  }
  EXPECT_GT(onPath, 0);
  FreeV3E2Header(model);
}

TEST(ExitErrors, KindsRowsAndTheDetailText) {
  EXPECT_EQ(CExitError::ConvertEngineErrors(0xB0754005), 19);
  EXPECT_EQ(ExitErrorRow(19), 32);
  EXPECT_EQ(CExitError::ConvertEngineErrors(0xB0754000), 14);
  EXPECT_EQ(CExitError::ConvertEngineErrors(0xB0754102), 41);
  EXPECT_EQ(CExitError::ConvertEngineErrors(0xB0754019), 42);
  EXPECT_EQ(ExitErrorRow(13), -1);
  CExitError holder{};
  holder.SetError(3, 0, std::string(100, 'x').c_str());
  EXPECT_EQ(strlen(holder.mText), 79u);
  holder.SetError(8, 0, nullptr);  // no text keeps the one before
  EXPECT_EQ(strlen(holder.mText), 79u);
}

TEST(Films, BoxesOverTheGamePicture) {
  const struct {
    int32_t x, y, W, H, units;
    FilmBox box;
  } cases[] = {
      {0, 102, 1024, 768, 2048, {0, 102, 1024, 665}},
      {100, 144, 1920, 1080, 2731, {78, 0, 2042, 1080}},
      {0, 144, 2560, 1080, 3641, {298, 0, 2261, 1080}},
  };
  for (const auto& c : cases) {
    const FilmBox box = MOVIE_FilmBox(c.x, c.y, c.W, c.H, c.units);
    EXPECT_EQ(box.left, c.box.left) << c.W;
    EXPECT_EQ(box.top, c.box.top) << c.W;
    EXPECT_EQ(box.right, c.box.right) << c.W;
    EXPECT_EQ(box.bottom, c.box.bottom) << c.W;
  }
  MOVIE_SetVolume(1023);
  EXPECT_EQ(gMovieVolume, 256);
  MOVIE_SetVolume(100);
  EXPECT_EQ(gMovieVolume, 25);
  EXPECT_EQ(MOVIE_Tick(), 1);
}

}  // namespace
