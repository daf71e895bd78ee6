// The progress bar: opening with a text row, the same row again, another row, the fill in percent and
// closing, with the rows read from a kit text table.
#include "game/panels/progress_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/kit/text_resources.h"

namespace {

class ProgBarClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};

class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    UI_SetClockTickFunction(&clock_);
    UI_SetRealScreenRez(1024, 768);
    UI_InitSystem(128, 2048, 0);
    params_ = XnFontRenderParams{};  // the text system's shared settings, fresh for each test
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(&font_);
    std::vector<std::string> rows;
    for (int r = 0; r < 8; ++r) rows.push_back("step " + std::to_string(r));
    const std::string bytes = kvl::kit::StringTable(1006, rows);
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(static_cast<int32_t>(bytes.size()) + 64), 0);
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file.Seek(0, 0);
    TableFactory factory;
    XnResource* made = nullptr;
    ASSERT_EQ(factory.CreateInterface(file, &made, 1006, nullptr), 0);
    table_ = static_cast<XnITable*>(made);
    table_->m_mbToUnicode = &font_.converter;
    gText.mTables[4] = table_;
  }
  void TearDown() override {
    UI_CloseSystem();
    gText.mTables[4] = nullptr;
    if (table_) {
      table_->m_mbToUnicode = nullptr;
      table_->Release();
    }
    params_.SetFont(nullptr);
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(nullptr);
    UI_SetClockTickFunction(nullptr);
    UI_SetRealScreenRez(0, 0);
  }
  // The words the bar shows, as its text object laid them out.
  static std::u16string BarWords() {
    InterfaceWindow* words = gUIProgressBar ? gUIProgressBar->GetWindow(kProgBarTextId) : nullptr;
    auto* text = words ? static_cast<InterfaceTextObjectSprite*>(words->GetClientDrawObject()) : nullptr;
    std::u16string s;
    if (text)
      for (const CCharacterInfo& c : text->mFormatter.Characters()) s += c.character;
    return s;
  }
  ProgBarClock clock_;
  KitTestFont font_{6, 10};
  XnFontRenderParams& params_ = gText.mRenderParams;
  XnITable* table_ = nullptr;
};

TEST_F(ProgressBar, WithoutAnOpenBarUpdatingAndClosingDoNothing) {
  UpdateUIProgressBar(50);
  CloseUIProgressBar();
  EXPECT_EQ(gUIProgressBar, nullptr);
  EXPECT_EQ(gUIRootWindow->GetWindow(kProgBarId), nullptr);
}

TEST_F(ProgressBar, ARowOpensTheBarAndTheSameRowAgainChangesNothing) {
  CreateUIProgressBar(3);
  ASSERT_NE(gUIProgressBar, nullptr);
  EXPECT_EQ(gUIProgressBar->GetParent(), gUIRootWindow);
  EXPECT_EQ(gUIProgressBar->mDepth, 35);
  EXPECT_TRUE(gUIProgressBar->GetAttr() & UIATTR_DISABLED);  // it takes no input
  EXPECT_EQ(gUIProgressBar->GetValue(), 0);
  EXPECT_EQ(BarWords(), u"step 3");

  // A plain text keeps the remembered row: the same row again leaves the words alone.
  InterfaceWindow* bar = gUIProgressBar;
  UpdateUIProgressBar(30);
  CreateUIProgressBar(u"by hand");
  CreateUIProgressBar(3);
  EXPECT_EQ(gUIProgressBar, bar);
  EXPECT_EQ(BarWords(), u"by hand");
  // Another row re-texts the open bar and keeps its fill.
  CreateUIProgressBar(5);
  EXPECT_EQ(gUIProgressBar, bar);
  EXPECT_EQ(gUIProgressBarText, 5);
  EXPECT_EQ(BarWords(), u"step 5");
  EXPECT_EQ(bar->GetValue(), 307);

  CloseUIProgressBar();
  EXPECT_EQ(gUIProgressBar, nullptr);
  EXPECT_EQ(gUIRootWindow->GetWindow(kProgBarId), nullptr);
  // Closed, the same row opens it again.
  CreateUIProgressBar(5);
  EXPECT_NE(gUIProgressBar, nullptr);
  EXPECT_EQ(BarWords(), u"step 5");
}

TEST_F(ProgressBar, PercentFillsTruncatedAndClamped) {
  CreateUIProgressBar(u"working");
  ASSERT_NE(gUIProgressBar, nullptr);
  const struct {
    int32_t percent, level;
  } cases[] = {{50, 512}, {0, 0}, {1, 10}, {99, 1013}, {100, 1024}, {250, 1024}, {-3, 0}, {2147483647, 1024}};
  for (const auto& c : cases) {
    UpdateUIProgressBar(c.percent);
    EXPECT_EQ(gUIProgressBar->GetValue(), c.level) << c.percent;
  }
}

}  // namespace
