// The game object's start-up pieces: the picture size, key codes, the system balance chain, the
// online address record, file lookups and the command line.
#include "game/shell/korvoland.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/save/file_paths.h"
#include "game/save/quickload.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/shell_balance.h"
#include "game/view/engine_files.h"
#include "platform/keys.h"
#include "tests/game/small_game.h"
#include "tests/game/sound_fake.h"
#include "tests/host/roots_fixture.h"

namespace {

// Resolution 0 leaves the choice to the player's own setting: player 0 gives 512x384, 3 gives
// 1024x768 and 7 gives 640x480. From 1 up the resolution decides, and the aspect picks the shape,
// so 9 is 3200x1800 at 16:9 but 3200x2400 at aspect 0. Resolution 7 is granted with the high flag
// off, 9 is not, and 11 is refused even with it on.
TEST(GameSize, FromTheResolutionValueAndTheAspect) {
  const float wide = 16.0f / 9.0f;
  const struct {
    int32_t resolution, player;
    float aspect;
    bool high;
    int32_t width, height;
  } cases[] = {
      {9, 1, wide, true, 3200, 1800},  {10, 1, wide, true, 3840, 2160}, {2, 1, wide, true, 854, 480},
      {0, 0, 0.0f, true, 512, 384},    {0, 3, 0.0f, true, 1024, 768},   {0, 7, 0.0f, true, 640, 480},
      {7, 1, 0.0f, false, 2048, 1536}, {9, 1, 0.0f, true, 3200, 2400},  {9, 1, wide, false, 111, 222},
      {11, 1, wide, true, 111, 222},
  };
  for (const auto& c : cases) {
    // These values match no real size, so a row that expects 111 by 222 shows that a refused
    // resolution leaves both outputs untouched.
    int32_t width = 111, height = 222;
    ChooseGameSize(c.resolution, c.player, c.aspect, c.high, width, height);
    EXPECT_EQ(width, c.width) << c.resolution << " " << c.player;
    EXPECT_EQ(height, c.height) << c.resolution << " " << c.player;
  }
}

TEST(Typing, KeyCodesOfTheNumberPadAndOddCharacters) {
  // The number-pad key moves to the high byte, 0x6A to 0x6A00, though it is not flagged as
  // extended, which keeps it apart from a character with the same low value. A letter's code stays
  // as it is.
  EXPECT_EQ(TypingKeyCode(0x6A, false), 0x6A00);  // number-pad '*'
  EXPECT_EQ(TypingKeyCode(0x41, false), 0x41);
  EXPECT_EQ(TypingKeyCode(0x25, true), 0x2500);  // an extended key

  // The system table sees every key: one of its own whose rows take the codes under test.
  static int32_t released = 0;
  // A static is initialised once per process, so the count is set again here for a repeated run.
  // It has to be static because the lambda below becomes a plain function pointer and so cannot
  // capture.
  released = 0;
  KeyEntry rows[3] = {{0, 0x6A00, 0, 0, nullptr, [] { return ++released; }, nullptr, nullptr},
                      {1, 0xFFFF, 0, 0, nullptr, nullptr, nullptr, nullptr},
                      {2, 'Q', 0, 0, nullptr, nullptr, nullptr, nullptr}};
  // The table works on the rows array above, and the global is pointed at this local table. The
  // old pointer is kept so that it can go back before both leave scope.
  CKeyTable table(rows, 3, "test");
  CKeyTable* const system = gKeyTable;
  gKeyTable = &table;
  Korvoland game;
  uint16_t flags = 0;
  uint8_t star = 0;
  // HandleTyping takes a Mac key code, so the test searches for one that the engine's own mapping
  // turns into 0x6A instead of fixing a number. Zero means not found, and the loop stops at the
  // first match.
  for (int mac = 0; mac < 128 && !star; ++mac)
    if (NS_Tessel::MacToWindowsVirtualKey(static_cast<uint8_t>(mac), flags) == 0x6A) star = static_cast<uint8_t>(mac);
  ASSERT_NE(star, 0);
  game.HandleTyping('*', static_cast<char>(star), 0, true);
  EXPECT_EQ(table.GetState(0), 1);
  game.HandleTyping('*', static_cast<char>(star), 0, false);
  EXPECT_EQ(table.GetState(0), 0);
  // One press and one release move the counter once, so the row's callback does not run for both.
  EXPECT_EQ(released, 1);

  // A key without a code goes by its character: 0xFF is key -1.
  uint8_t none = 0;
  // The search runs down from 127 for a key code that maps to no virtual key, since only such a
  // key falls back on its character. Zero again stands for not found.
  for (int mac = 127; mac >= 0 && !none; --mac)
    if (NS_Tessel::MacToWindowsVirtualKey(static_cast<uint8_t>(mac), flags) == 0) none = static_cast<uint8_t>(mac);
  ASSERT_NE(none, 0);
  game.HandleTyping(static_cast<char>(0xFF), static_cast<char>(none), 0, true);
  // The character is a small q and the row holds a capital Q: the fallback must fold letters to
  // upper case to find it.
  game.HandleTyping('q', static_cast<char>(none), 0, true);
  EXPECT_EQ(table.GetState(1), 1);  // -1 in the table's 16 bits
  EXPECT_EQ(table.GetState(2), 1);
  gKeyTable = system;
}

// A 640 by 480 screen is spread over 2048 by 1536 interface units, so 320, 240 becomes 1024, 768.
// Positions are held between 0 and the screen size less 4 before scaling: 700 becomes 636, which
// gives 636 * 2048 / 640 = 2035, and 479 becomes 476, which gives 1523.
TEST(Pointer, InterfaceUnitsStopShortOfTheEdges) {
  gScreenWidth = 640;
  gScreenHeight = 480;
  UI_SetRealScreenRez(640, 480);
  const struct {
    int32_t h, v;
    int16_t x, y;
  } cases[] = {{700, -5, (640 - 4) * 2048 / 640, 0}, {320, 240, 1024, 768}, {-1, 479, 0, (480 - 4) * 1536 / 480}};
  for (const auto& c : cases) {
    KellsUtilities::UEvent event;
    event.mPosition = {c.h, c.v};
    int16_t x = -1, y = -1;
    Korvoland::GetUIMousePos(event, x, y);
    EXPECT_EQ(x, c.x) << c.h;
    EXPECT_EQ(y, c.y) << c.v;
  }
  // The interface keeps its resolution in program-wide state, so the 640 by 480 used here is
  // cleared for the tests that follow.
  UI_SetRealScreenRez(0, 0);
}

TEST(Activation, TheParkPausesAndTheLobbyOnlyItsSound) {
  testing::internal::CaptureStderr();
  Korvoland game;
  gGameOptions = kStartGameOptions;
  // Each piece of global state that the handler changes starts from a known value: active,
  // pausable and running. Without this a pause left by another test could pass for the one under
  // test.
  gKVLFlags = KVL_ACTIVE;
  gGame.SetPausable(1);
  gGame.Unpause();
  kvl::test::SoundOnScope sound;
  game.HandleActivateWindow(nullptr, false);  // no window: the game's main window is none as well
  EXPECT_EQ(gKVLFlags & KVL_ACTIVE, 0u);
  EXPECT_EQ(gGame.paused, 1);
  EXPECT_EQ(sound.audio.Count("PauseAll"), 1);  // the park's pause is a full one
  // The park must run again before the lobby case, or the last check on paused would see the first
  // pause.
  gGame.Unpause();
  gLobby = new CLBLobby();
  game.HandleActivateWindow(nullptr, true);
  EXPECT_EQ(gKVLFlags & KVL_ACTIVE, static_cast<uint32_t>(KVL_ACTIVE));
  game.HandleActivateWindow(nullptr, false);
  // The fake counts over its whole scope, so 2 means one more call since the park's pause, and the
  // activation in between added none.
  EXPECT_EQ(sound.audio.Count("PauseAll"), 2);
  EXPECT_EQ(gGame.paused, 0);  // the lobby pauses only its sound
  delete gLobby;
  // The handler tells lobby from park by this pointer, so it must not keep pointing at the deleted
  // lobby.
  gLobby = nullptr;
  testing::internal::GetCapturedStderr();
}

// The start-up code reports through globals, so each test begins with no exit error, an empty
// online record and both balance tables at their release values. A setting that one test parses
// would otherwise show up in the next.
class StartUp : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gExitError = {};
    gOnlineConfig = {};
    gOnlineBalance.InitialiseBalanceValues(INIT_RELEASE);
    gResolutionBalance.InitialiseBalanceValues(INIT_RELEASE);
  }
};

TEST_F(StartUp, SystemBalanceFilesLoadInAChain) {
  kvl::test::WriteSmallGame(game(), false);
  // The resolution file is put beside the small game's own files, and its value 4 shows that the
  // chain ran to that file as well.
  Put(game(), "data/Resolution.sam", "Res.RESOLUTION 4\n");
  EXPECT_EQ(Korvoland::LoadSystemBalanceFiles(), 1);
  EXPECT_EQ(gSoundBalance.Int(SOUND_MUSIC), 70);
  EXPECT_EQ(gOnlineConfig.loginPort, 7000);
  EXPECT_EQ(gOnlineConfig.loginServer, "login.example");
  EXPECT_EQ(gResolutionBalance.Int(RESOLUTION_RESOLUTION), 4);
  EXPECT_EQ(gExitError.mSet, 0);

  // A sound file the reader refuses stops the chain before the online file.
  Put(game(), "data/sound.sam", "SoundInfo.SOUNDON 2\n");
  // Port 9 is a marker. Had the chain gone on past the refused sound file, the login port would
  // read 9 and not 7598.
  Put(game(), "data/online.sam", "OnlineInfo.LoginPort 9\n");
  gOnlineConfig = {};
  EXPECT_EQ(Korvoland::LoadSystemBalanceFiles(), 0);
  EXPECT_EQ(gOnlineConfig.loginPort, 7598) << "the online file was not read: the built-in port stays";

  // A missing sound file is an exit error of kind 3 naming it.
  std::filesystem::remove(game() / "data" / "sound.sam");
  EXPECT_EQ(Korvoland::LoadSystemBalanceFiles(), 0);
  EXPECT_EQ(gExitError.mKind, CExitError::kFileMissing);
  EXPECT_STREQ(gExitError.mText, "data:sound.sam");
}

// Under the dummy video driver the engine finds no window: the first frame fails after the texts.
TEST_F(StartUp, AFirstFrameWithoutAWindowQuitsAndReportsAtShutdown) {
  kvl::test::WriteSmallGame(game());
  testing::internal::CaptureStderr();
  Korvoland game;
  EXPECT_TRUE(game.Initialise());
  EXPECT_EQ(gKVLFlags, static_cast<uint32_t>(KVL_INITIALISED));
  EXPECT_EQ(gGameOptions, kStartGameOptions);
  EXPECT_FALSE(game.Process());
  EXPECT_EQ(gKVLFlags & KVL_QUIT, static_cast<uint32_t>(KVL_QUIT));
  EXPECT_EQ(gKVLFlags & KVL_STARTED, 0u);
  EXPECT_EQ(gExitError.mKind, CExitError::kNoWindow);
  EXPECT_EQ(gScreenWidth, 800);  // the player's default on this machine (resolution 2), no resolution file
  // Once the quit flag is set, a further frame fails too, so a caller that asks again cannot
  // restart the game.
  EXPECT_FALSE(game.Process());
  game.Shutdown();
  const std::string err = testing::internal::GetCapturedStderr();
  // The failed frame only records the error kind. The player's message comes out as text on the
  // error stream, which is why the capture stays open until after Shutdown.
  EXPECT_NE(err.find("message box \"Korvoland\": mErrorMsgs row 18 (flags 0x10010)"), std::string::npos) << err;
  EXPECT_EQ(gText.mInitialised, 0);
}

TEST_F(StartUp, ADownloadedOverrideKeepsTheLoginOnTheConfiguredServer) {
  SetConfiguredOnlineHost("play.example");
  char start[] = "OnlineInfo.LoginServer \"play.example\"\nOnlineInfo.ChatServer \"play.example\"\n";
  ASSERT_EQ(gOnlineBalance.Parse("online.sam", start, LOAD_REPLACE), 1);
  SetInitialOnlineValues();
  // The override changes three things to show where the line is drawn. A different login host is
  // dropped with a message, a chat host that differs only in case counts as the configured one and
  // keeps its new spelling, and a port is taken as given.
  char download[] = "OnlineInfo.LoginServer \"elsewhere.example\"\nOnlineInfo.ChatServer \"PLAY.example\"\n"
                    "OnlineInfo.ChatPort 4000\n";
  ASSERT_EQ(gOnlineBalance.Parse("onlineoverride.sam", download, LOAD_OVERLAY), 1);
  testing::internal::CaptureStderr();
  SetInitialOnlineValues(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gOnlineConfig.loginServer, "play.example");
  EXPECT_EQ(gOnlineConfig.chatServer, "PLAY.example");
  EXPECT_EQ(gOnlineConfig.chatPort, 4000);
  EXPECT_NE(err.find("online: the downloaded settings name elsewhere.example for LoginServer; ignored"),
            std::string::npos)
      << err;
}

TEST_F(StartUp, KeysTheOnlineFileLeavesOutTakeTheServicesOwn) {
  SetConfiguredOnlineHost("play.example");
  // The mail port is written as 0 while the login port is left out. The first must stay 0 and the
  // second must become 7598, so the reader has to tell a named zero from a missing key.
  char partial[] = "OnlineInfo.ChatPort 4000\nOnlineInfo.MailPort 0\nOnlineInfo.NewsServer \"news.example\"\n";
  ASSERT_EQ(gOnlineBalance.Parse("online.sam", partial, LOAD_REPLACE), 1);
  SetInitialOnlineValues();
  // Named values are taken, an explicit 0 included; the rest are the services' own.
  EXPECT_EQ(gOnlineConfig.mailPort, 0);
  EXPECT_EQ(gOnlineConfig.chatPort, 4000);
  EXPECT_EQ(gOnlineConfig.loginPort, 7598);
  EXPECT_EQ(gOnlineConfig.cityPort, 7591);
  EXPECT_EQ(gOnlineConfig.newsPort, 7597);
  EXPECT_EQ(gOnlineConfig.votePort, 0);
  EXPECT_EQ(gOnlineConfig.newsServer, "news.example");
  for (const std::string* host : {&gOnlineConfig.mailServer, &gOnlineConfig.chatServer, &gOnlineConfig.loginServer,
                                  &gOnlineConfig.cityServer})
    EXPECT_EQ(*host, "play.example");
  // The vote service has no default to fall back on: with its keys left out its port stays 0 and
  // its server empty, although the other servers take the configured host.
  EXPECT_EQ(gOnlineConfig.voteServer, "");
  EXPECT_EQ(gOnlineConfig.complainEmail, "complaints@play.example");
  // The configured host lives outside the record that SetUp clears, so the test empties it itself.
  SetConfiguredOnlineHost("");
}

TEST_F(StartUp, FileLookupsCopyBoundedNames) {
  InstallEngineFileCallbacks();  // the lookups test files through the engine, as the game's first stage sets up
  Put(game(), "data/thing.txt");
  gPaths = nullptr;
  EXPECT_STREQ(FindFilePath("data:thing.txt", 0x1), "data:thing.txt");
  EXPECT_EQ(FindFilePath("data:absent.txt", 0x1), nullptr);
  // The starting 5 is neither possible answer, so the test sees the lookup write 0 for a file
  // found on the disc and -1 for one that is missing.
  int32_t entry = 5;
  EXPECT_STREQ(FindFilePath("data:thing.txt", 0x1, &entry), "data:thing.txt");
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(FindFilePath("data:absent.txt", 0x1, &entry), nullptr);
  EXPECT_EQ(entry, -1);
  const std::string longName(kFilePathBuffer + 10, 'a');
  EXPECT_EQ(FindFilePath(longName.c_str(), 0x1), nullptr);
  EXPECT_EQ(DoesFileExist("data:thing.txt", 0), 1);
}

TEST_F(StartUp, TheQuickLoadIndexAnswersFirstWhenAsked) {
  InstallEngineFileCallbacks();
  gPaths = nullptr;
  gQuickloadPathCount = 1;
  Put(game(), "data/Terrain/qickload.txt", "Base.map base.md2\n");
  Put(game(), "data/Terrain/other.map");
  // The order matters: the index file is on the disc before LoadQuickloadIndexes reads it, and
  // InitialiseQuickloading runs before the load.
  InitialiseQuickloading();
  LoadQuickloadIndexes("data:Terrain", 0);
  ASSERT_EQ(QuickloadEnabled(), 1);
  // Listed: the index answers, the disc is not asked (the map itself was never written).
  int32_t entry = -1;
  EXPECT_STREQ(FindFilePath("data:Terrain:Base.map", 0x1 | 0x2 | 0x4, &entry), "data:Terrain:Base.map");
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(FindFilePath("data:Terrain:Base.map", 0x1), nullptr) << "without 0x2 only the disc answers";
  // Not listed: with 0x4 the disc answers, without it nothing does.
  EXPECT_STREQ(FindFilePath("data:Terrain:other.map", 0x1 | 0x2 | 0x4), "data:Terrain:other.map");
  // The file does exist on the disc, so the null comes from the missing 0x4 and not from a missing
  // file.
  EXPECT_EQ(FindFilePath("data:Terrain:other.map", 0x1 | 0x2), nullptr);
  CloseQuickloading();
}

TEST_F(StartUp, CommandLineWordsAndParkFiles) {
  gCommandLineOptions = {};
  const char* fine[] = {"game", "-quickload", "/NoDebug", "park.kvls"};
  EXPECT_TRUE(ControlInit(4, const_cast<char**>(fine)));
  EXPECT_EQ(gCommandLineOptions.parkNamed, 1);
  EXPECT_STREQ(gCommandLineOptions.path, "park.kvls");

  const char* version[] = {"game", "-V"};
  // Asking for the version also returns false, so false alone does not mean failure. The caller
  // has to look at the exit error to tell the two apart.
  EXPECT_FALSE(ControlInit(2, const_cast<char**>(version)));
  EXPECT_EQ(gExitError.mSet, 0);

  const std::string longPark = std::string(kCommandLinePath, 'p') + ".KVLS";
  const struct {
    std::vector<std::string> args;
    const char* recorded;
  } bad[] = {
      {{"game", "park.txt"}, "park.txt"},
      {{"game", "a.KVLS", "b.KVLS"}, "b.KVLS"},
      {{"game", longPark}, nullptr},
  };
  for (const auto& c : bad) {
    gExitError = {};
    // The options must be cleared for each row. The second row names a park, and if that stayed
    // set, the third could be refused as a second park and not for its length.
    gCommandLineOptions = {};
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_FALSE(ControlInit(static_cast<int>(argv.size()), argv.data())) << c.args.back();
    EXPECT_EQ(gExitError.mKind, CExitError::kCommandLine);
    if (c.recorded) {
      EXPECT_STREQ(gExitError.mText, c.recorded);
    }
    // The overlong name is cut in the error text to 79 characters, so only its length is checked.
    // The shorter names are recorded whole.
    EXPECT_EQ(strlen(gExitError.mText), c.recorded ? strlen(c.recorded) : 79u);
  }
  EXPECT_EQ(gCommandLineOptions.parkNamed, 0);  // the long name was refused, not cut
}

}  // namespace
