/*
 * Runs ChooseStartMode over a table of option mixes and captures what it prints. A refused mix
 * must return false, set the code to 2 and print exactly the row's message; an accepted one must
 * return true and yield the row's mode. The options are built afresh for each row, but the game
 * folder lives in the shared config, so it is set in every pass and cleared at the end.
 */
#include <gtest/gtest.h>

#include "base/config.h"
#include "launcher/startup.h"

namespace {

using kvl::launcher::StartMode;
using kvl::launcher::StartupOptions;

TEST(StartMode, ForbiddenMixesAreRefusedWithTwo) {
  struct Case {
    const char* name;
    bool import, verify, game, play, data;
    const char* message;  // empty when the choice goes on
    // Compared only in rows with an empty message; a refused row does not check it.
    StartMode mode;
  };
  const Case cases[] = {
      {"import with verify", true, true, false, false, false, "launcher: --import and --verify are separate runs\n",
       StartMode::Import},
      {"import with game", true, false, true, false, false,
       "launcher: --import fills the launcher's data folder and exits; it takes no --game or --play\n",
       StartMode::Import},
      {"verify with play", false, true, false, true, false,
       "launcher: --verify checks the launcher's data folder and exits; it takes no --game or --play\n",
       StartMode::Verify},
      {"game with play", false, false, true, true, false,
       "launcher: --data and --play start from the launcher's data folder; --game names the game itself\n",
       StartMode::GameFolder},
      {"game with data", false, false, true, false, true,
       "launcher: --data and --play start from the launcher's data folder; --game names the game itself\n",
       StartMode::GameFolder},
      {"import", true, false, false, false, true, "", StartMode::Import},
      {"verify", false, true, false, false, false, "", StartMode::Verify},
      {"game", false, false, true, false, false, "", StartMode::GameFolder},
      {"data folder with play", false, false, false, true, true, "", StartMode::DataFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupOptions options;
    if (c.import) options.importPaths = {"disc.iso"};
    options.verify = c.verify;
    options.gameGiven = c.game;
    // Written in both cases: otherwise "import" would still see the folder set by "game with data"
    // just before it.
    kvl::config().gameFolder = c.game ? "/games/park" : "";
    if (c.play) options.playEdition = "us";
    if (c.data) options.dataFolder = "/data";
    StartMode mode = StartMode::DataFolder;
    // No row expects -1, so the 2 of a refused mix must come from the call.
    int code = -1;
    testing::internal::CaptureStderr();
    const bool goOn = kvl::launcher::ChooseStartMode(options, mode, code);
    const std::string err = testing::internal::GetCapturedStderr();
    if (*c.message) {
      EXPECT_FALSE(goOn);
      EXPECT_EQ(code, 2);
      EXPECT_EQ(err, c.message);
    } else {
      EXPECT_TRUE(goOn);
      EXPECT_EQ(mode, c.mode);
    }
  }
  kvl::config().gameFolder.clear();
}

}  // namespace
