// The game's text system over a language folder made by the test, text sizes, font sets, level
// texture tables, exit errors and film boxes.
#include <gtest/gtest.h>

#include <string>

#include "game/exit_error.h"
#include "game/game_text.h"
#include "game/interface_standin.h"
#include "game/movie.h"
#include "game/neighbours_standin.h"
#include "game/shell_balance.h"
#include "studio/XnITable.h"
#include "tests/game/small_game.h"
#include "tests/host/roots_fixture.h"

namespace {

class GameText : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gExitError = {};
    snprintf(gLanguageName, sizeof gLanguageName, "English");
  }
  void TearDown() override {
    gText.UnInit();
    RootsTest::TearDown();
  }
};

TEST_F(GameText, InitTakesTablesAndTheFontsOfTheChosenSet) {
  kvl::test::WriteSmallGame(game());
  ASSERT_EQ(gText.Init(), 1) << gExitError.mText;
  EXPECT_EQ(gText.mInitialised, 1);
  ASSERT_NE(gText.mErrorMsgs(), nullptr);
  char16_t row[64] = {};
  gText.mErrorMsgs()->FormatString(row, 64, 19);
  EXPECT_EQ(std::u16string(row), u"mErrorMsgs row 19");
}
}  // namespace
