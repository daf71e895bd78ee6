#include "game/shell/game_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/mod_flags.h"
#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/sky.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/interface/MessageCentre.h"
#include "game/save/master_save.h"
#include "game/save/save_load.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_system.h"
#include "game/shell/level_setup.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/particles.h"
#include "game/view/engine_files.h"
#include "game/view/engine_startup.h"
#include "game/view/level_lights.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "launcher/startup.h"
#include "studio/QdFile.h"
#include "tests/game/sound_fake.h"
#include "tests/host/fresh_process.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/item_lists.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {
namespace {

TEST(GameObject, ThemesSortCaseBlindAndAnUnknownNameKeepsTheCurrentOne) {
  CGame game;
  for (const char* name : {"space", "Jungle", "hallow"}) game.AddThemeName(name);
  ASSERT_EQ(game.ThemeCount(), 3);
  EXPECT_STREQ(game.ThemeName(0), "hallow");
  EXPECT_STREQ(game.ThemeName(1), "Jungle");
  EXPECT_STREQ(game.ThemeName(2), "space");
  EXPECT_EQ(game.SetCurrentTheme("jungle"), 0);
  EXPECT_EQ(game.GetCurrentTheme(), 1);
  game.SetCurrentTheme("nowhere");
  EXPECT_EQ(game.GetCurrentTheme(), 1);
  EXPECT_EQ(game.GetCurrentThemeName(), "Jungle");
}

TEST(GameObject, ConvertedWorldTextsSplitAtTheLastSpace) {
  const struct {
    const char* display;
    const char16_t* first;
    const char16_t* second;
  } cases[] = {{"Coral Bay", u"Coral", u"Bay"}, {"Lagoon", u"Lagoon", u""}, {"Old Coral Bay", u"Old Coral", u"Bay"}};
  for (const auto& c : cases) {
    char16_t a[32], b[32];
    kvl::BkwWorldText(c.display, 1, a, 32);
    kvl::BkwWorldText(c.display, 2, b, 32);
    EXPECT_EQ(std::u16string(a), c.first) << c.display;
    EXPECT_EQ(std::u16string(b), c.second) << c.display;
  }
  char16_t small[4] = {u'x', 0, 0, 0};
  kvl::BkwWorldText("Coral Bay", 0, small, 4);
  EXPECT_EQ(std::u16string(small), u"Cor");
  kvl::BkwWorldText("Coral Bay", 3, small, 4);  // no such text: untouched
  EXPECT_EQ(std::u16string(small), u"Cor");
  CGame game;
  std::u16string untouched = u"keep";
  game.GetLocalisedThemeName(u"n\u00e9ant", untouched);
  EXPECT_EQ(untouched, u"keep");
  // A converted world's folder takes its world's title only with the converted worlds on.
  const uint8_t was = gModBkwWorlds;
  for (const int on : {0, 1}) {
    gModBkwWorlds = static_cast<uint8_t>(on);
    std::u16string name = u"keep";
    game.GetLocalisedThemeName("Arabian", name);
    EXPECT_EQ(name, on ? u"Sultan Sands" : u"keep") << on;
  }
  gModBkwWorlds = was;
}

class GameLevel : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    gExitError = {};
  }
};

TEST_F(GameLevel, ALevelOfTheKitLoadsTurnsAndLeavesNoThings) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::Item ride{"pRide_Swing_01"};
  ride.wad = true;
  kvl::kit::AddItem(data, "data:levels:jungle:Rides", ride);
  kvl::kit::AddItem(data, "data:levels:jungle:Shops", kvl::kit::Item{"Shop_Cafe"});
  kvl::kit::SamText& standard = data.Sam("data:levels:jungle:Standard.sam");
  standard.Set("ThemeEngine.FogColour", 0x11223344);
  standard.Set("ThemeEngine.ProceduralTexturingXOffset", -3);
  standard.Set("ThemeEngine.ProceduralTexturingYOffset", 5);
  data.WriteGameFolder(game());

  // The theme path is the global game's, whichever theme an earlier test left it on.
  const std::string global = get_theme_path();
  CGame g;
  g.AddThemeName("jungle");
  g.SetCurrentTheme(0);
  EXPECT_EQ(std::string(get_theme_path()), global);
  const std::string path = "data:levels:jungle";
  g.InitResources();
  g.InitThemeResources(path.c_str());
  CKVBaseResource* sounds = nullptr;
  EXPECT_EQ(g.resourceManager->FindResource("LocalMusic_jungle", &sounds), 1);
  wml::FileSystem::CFile file;
  EXPECT_EQ(g.resourceManager->OpenFile(file, "data:levels:jungle:hoardings.sam"), 1);

  ASSERT_EQ(g.InitWorld(), 1);
  LLCC_SystemSetPathCost(0);
  ASSERT_EQ(g.InitTheme(path.c_str()), 1);
  EXPECT_EQ(LLCC_SystemGetPathCost(), 10);  // the theme's cell costs reach the editing tools
  // The theme's engine values: colours turned top byte last, negative ranges raised to 0.
  EXPECT_EQ(gei_Display.md_FogColour, 0x22334411u);
  EXPECT_EQ(gGlobalAmbientColour, 0x606060FFu);
  EXPECT_EQ(gGlobalLightColour, 0xC8C8C8FFu);
  EXPECT_FLOAT_EQ(gGlobalLightDirection[2], -0.707f);
  EXPECT_EQ(gHeightfieldRangeExtraX, 0);
  EXPECT_EQ(gHeightfieldRangeExtraY, 5);
  EXPECT_FLOAT_EQ(gWaterStartPos[0], 480.0f);
  // The ride database registered the items of the theme's lists as it loaded them.
  CKVBaseResource* rides = nullptr;
  ASSERT_EQ(g.resourceManager->FindResource("Rides", &rides), 1);
  EXPECT_EQ(static_cast<CKVItemListResource*>(rides)->FindItem("Ride_Swing"), 1);
  CKVBaseResource* shops = nullptr;
  ASSERT_EQ(g.resourceManager->FindResource("Shops", &shops), 1);
  EXPECT_EQ(static_cast<CKVItemListResource*>(shops)->FindItem("Shop_Cafe"), 1);
  ASSERT_NE(gGameWorld, nullptr);
  EXPECT_EQ(gGameWorld->mStaffHQ, 1);
  EXPECT_EQ(gGameWorld->mChallengeHQ, 10);
  EXPECT_EQ(gGameWorld->mParkGates, 11);
  EXPECT_EQ(gGameWorld->mTrafficLights, 12);
  for (int i = 0; i < 16; ++i) gGameWorld->DoGameTurn();
  EXPECT_EQ(gGameWorld->mGameTick, 16u);
  g.ExitLevel();
  EXPECT_EQ(gGameWorld, nullptr);
  EXPECT_EQ(gUsedThingHead, nullptr);
  EXPECT_EQ(g.resourceManager->FindResource("Rides", &rides), 0);
  EXPECT_EQ(g.resourceManager->FindResource("UI", &rides), 1);
}

// The kit's level as it stands: its gates, lights and bus are the theme's feature items, read by the
// ride database; the first arrivals come by that bus.
TEST_F(GameLevel, TheKitLevelsFeaturesComeFromTheRideDatabase) {
  kvl::kit::Minimal().WriteGameFolder(game());
  CGame g;
  g.AddThemeName("jungle");
  g.SetCurrentTheme(0);
  const std::string path = "data:levels:jungle";
  g.InitResources();
  g.InitThemeResources(path.c_str());
  ASSERT_EQ(g.InitWorld(), 1);
  ASSERT_EQ(g.InitTheme(path.c_str()), 1);
  ASSERT_NE(gGameWorld, nullptr);
  for (const kvl::kit::KitFeature& f : kvl::kit::kKitFeatures) EXPECT_EQ(WORLD_FeatureType(f.name), f.id) << f.entry;
  auto typeOf = [](ThingId id) {
    const CThing* thing = GetThing(id);
    return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<const CObject*>(thing)->mId : ObjectId{0};
  };
  EXPECT_EQ(typeOf(gGameWorld->mParkGates), 1601);
  EXPECT_EQ(typeOf(gGameWorld->mTrafficLights), 1602);
  // The level's arrivals are due after 400 turns, ten people: a load for the bus.
  EXPECT_EQ(gGameWorld->mCurrentArrivalVehicle, 0u);
  for (int i = 0; i < 1000 && !gGameWorld->mCurrentArrivalVehicle; ++i) gGameWorld->DoGameTurn();
  ASSERT_NE(gGameWorld->mCurrentArrivalVehicle, 0u);
  EXPECT_EQ(gGameWorld->mCurrentArrivalVehicle, gGameWorld->mArrivalVehicle_Size1);
  EXPECT_EQ(typeOf(gGameWorld->mArrivalVehicle_Size1), 1603);
  g.ExitLevel();
  EXPECT_EQ(gGameWorld, nullptr);
}

// The level's road through the kit's level: its scenery file starts one emitter and one ambient
// sound, its sky loads and the advisor takes the theme's costume; leaving the level closes the sky.
TEST_F(GameLevel, TheLevelLoadsItsSceneryItsSkyAndTheAdvisorsCostume) {
  kvl::kit::Minimal().WriteGameFolder(game());
  InstallEngineFileCallbacks();
  const bool ownLoader = !gei_TLoadManager && TextureLoadManager_Init();
  PAR_InitParticleSystem(nullptr, 1024, 2048);
  SoundOnScope sound;
  gSoundBanks[0] = 31;
  CGame g;
  g.AddThemeName("jungle");
  g.SetCurrentTheme(0);
  const std::string path = "data:levels:jungle";
  g.InitResources();
  g.InitThemeResources(path.c_str());
  ASSERT_EQ(g.InitWorld(), 1);
  ASSERT_EQ(g.InitTheme(path.c_str()), 1);
  int scenery = 0;
  for (const ParEmitter& e : gParState.emitters)
    scenery += e.live && e.libIndex == kvl::kit::kKitSceneryEmitterType && e.pos[0] == 640 && e.pos[2] == 640;
  EXPECT_EQ(scenery, 1);
  int ambient = 0;
  for (const auto& e : sound.audio.events) ambient += e.category == 31u && e.event == kvl::kit::kKitScenerySound;
  EXPECT_EQ(ambient, 1);
  ASSERT_NE(gei_Sky, nullptr);
  EXPECT_NE(gei_Sky->mTextures[SKY_CLOUDS], nullptr);
  EXPECT_NE(gei_Sky->mTextures[SKY_RING], nullptr);
  EXPECT_EQ(gAdvisorState.showAccessories[0], 3);
  EXPECT_EQ(gAdvisorState.hideAccessories[0], 5);
  EXPECT_EQ(gAdvisorState.showAccessories[1], 0);
  EXPECT_EQ(gAdvisorState.hideAccessories[1], 0);
  g.ExitLevel();
  EXPECT_EQ(gei_Sky->mTextures[SKY_CLOUDS], nullptr);
  EXPECT_EQ(gei_Sky->mTextures[SKY_RING], nullptr);
  PAR_CloseParticleSystem();
  gSoundBanks[0] = 0;
  if (ownLoader) TextureLoadManager_Close();
  ResetFileCallbacks();
}

// One game as the play road starts it: the modules' start-up routines, the kit's level through the
// game object, 200 turns with a visitor walking, and the saved game's digest.
uint64_t PlayOneGame(const std::string& savePath) {
  RunStaticInitialisers();
  // The same player each time, with no progress kept (a player's tickets outlast a game).
  DestroyMasterSave();
  // The game system's start seeds the runtime's generator from the clock (fixed here).
  msl_srand(static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000));
  CGame g;
  g.AddThemeName("jungle");
  g.SetCurrentTheme(0);
  const std::string path = "data:levels:jungle";
  g.InitResources();
  g.InitThemeResources(path.c_str());
  if (g.InitWorld() != 1 || g.InitTheme(path.c_str()) != 1 || !gGameWorld) {
    ADD_FAILURE() << "the level did not load";
    return 0;
  }
  // A visitor steps off at the bus stop (the kit has no vehicle scripts to bring the bus in).
  gGameWorld->mMacroAI.mArrival.CreatePerson();
  for (int i = 0; i < 200; ++i) gGameWorld->DoGameTurn();
  bool walking = false;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    walking = walking || (e->thing && e->thing->mModel == CThing::MODEL_PERSON);
  const bool saved = gSaveLoad.Save(savePath.c_str(), nullptr, CSaveLoad::eLoadFullGame) == 1;
  g.ExitLevel();
  g.DeInit();
  EXPECT_TRUE(walking);
  EXPECT_TRUE(saved) << gSaveLoad.mLastError;
  if (!walking || !saved) return 0;
  std::ifstream in(kvl::FindHostPath(savePath), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return bytes.empty() ? 0 : h;
}

// Plays KVL_GAMES games one after the other in this process; run as a child of the test below.
TEST_F(GameLevel, GamesProbe) {
  const char* games = getenv("KVL_GAMES");
  if (!getenv("KVL_FRESH_CHILD") || !games) GTEST_SKIP() << "runs as a child of ASecondGameStartsAsTheFirst";
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::VisitorBalanceSam(data.Sam("data:levels:jungle:Standard.sam"));
  data.WriteGameFolder(game());
  std::filesystem::create_directories(user() / "save");
  for (int i = 0; i < std::atoi(games); ++i) {
    const uint64_t digest = PlayOneGame("save:game" + std::to_string(i) + ".kvls");
    ASSERT_NE(digest, 0u) << "game " << i;
    std::printf("game digest: %016llx\n", static_cast<unsigned long long>(digest));
  }
}

std::vector<std::string> GameDigests(const std::string& out) {
  std::vector<std::string> digests;
  for (size_t at = out.find("game digest: "); at != std::string::npos; at = out.find("game digest: ", at + 1))
    digests.push_back(out.substr(at + 13, 16));
  return digests;
}

// A game started after another in the same process starts from the same state as in a fresh
// process: the start-up routines put every module's globals back.
TEST(GameStarts, ASecondGameStartsAsTheFirst) {
  std::map<std::string, std::string> env = {
      {"KVL_FIXED_CLOCK", "31000"}, {"TZ", "UTC"}, {"KVL_SOUND_NO_DEVICE", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}};
  env["KVL_GAMES"] = "2";
  const ChildResult both = RunFreshChild("GameLevel.GamesProbe", env);
  ASSERT_EQ(both.exitCode, 0) << both.out << both.err;
  ASSERT_EQ(GameDigests(both.out).size(), 2u) << both.out;
  env["KVL_GAMES"] = "1";
  std::vector<std::string> fresh;
  for (int run = 0; run < 2; ++run) {
    const ChildResult one = RunFreshChild("GameLevel.GamesProbe", env);
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    ASSERT_EQ(GameDigests(one.out).size(), 1u) << one.out;
    fresh.push_back(GameDigests(one.out)[0]);
  }
  EXPECT_EQ(GameDigests(both.out), fresh);
}

TEST_F(GameLevel, AThemeWithoutItsFenceTablesFails) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.WriteGameFolder(game());
  std::filesystem::remove(game() / "data" / "levels" / "jungle" / "endhoardings.sam");
  CGame g;
  ASSERT_EQ(g.InitWorld(), 1);
  EXPECT_EQ(g.InitTheme("data:levels:jungle"), 0);
  g.ExitLevel();
}

// The engine's start-up holds a card with little texture memory to the small textures; the theme
// folders and the meshes ask for them through this one answer.
TEST(GameTextures, TheSmallTexturesSwitchHoldsWhateverTheOptionsQuality) {
  gOptionsBalance.Init();
  gOptionsBalance.SetInt(OPTIONS_TEXTUREQUALITY, 3);
  gSmallTexturesOnly = 0;
  EXPECT_EQ(UseSmallTextures(), 0);
  gSmallTexturesOnly = 1;
  EXPECT_EQ(UseSmallTextures(), 1);
  gSmallTexturesOnly = 0;
  gOptionsBalance.SetInt(OPTIONS_TEXTUREQUALITY, 1);
  EXPECT_EQ(UseSmallTextures(), 1);
  gOptionsBalance.Init();
}

// Closing the game takes the mouse down with the game object, so the current mode's own release
// runs before the program ends.
TEST(GameObject, DeInitTakesTheMouseDown) {
  CGame g;
  ASSERT_NE(CMouse::Get(), nullptr);
  ASSERT_NE(gMouseMode, nullptr);
  g.DeInit();
  EXPECT_EQ(gMouse, nullptr);
  EXPECT_EQ(gMouseMode, nullptr);
}

TEST(GamePause, OnlyWhenPausable) {
  CGame g;
  g.SetPausable(0);
  g.Pause(1, 1);
  EXPECT_EQ(g.paused, 0);
  EXPECT_EQ(gClock.GetPauseFlag(), 0);
  g.SetPausable(1);
  g.Pause(0, 0);
  EXPECT_EQ(g.paused, 1);
  EXPECT_NE(gClock.GetPauseFlag(), 0);  // the game clock stops with the game
  g.TogglePause(1);
  EXPECT_EQ(g.paused, 0);
  EXPECT_EQ(gClock.GetPauseFlag(), 0);
  g.TogglePause(1);
  EXPECT_EQ(g.paused, 1);
  EXPECT_EQ(g.fullPause, 1);
  EXPECT_NE(gClock.GetPauseFlag(), 0);
  g.Unpause();
  EXPECT_EQ(g.paused, 0);
  EXPECT_EQ(gClock.GetPauseFlag(), 0);
}

}  // namespace
}  // namespace kvl::test
