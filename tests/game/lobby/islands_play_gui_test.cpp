// The kit's game played by kvl_launcher_kit under Xvfb: two theme islands in the lobby, a saved kit
// player logged in by a click on its name in the login panel, a Return choosing the jungle island
// (it costs no keys), and the camera turning, flying in and fading until the jungle park runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"
#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class IslandsPlay : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle, space;
    // Facing away from the start of the circle: the turn to the gate is short.
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2).Rainy(1).Lightning(1);
    space.Island(1, "data\\lobby\\space", "space_isle", "space_gate", "Space", 0, 2).SkyColour(20, 40, 200);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}, {"space", space}});
    kvl::kit::AddIslandSounds(kit, "jungle");
    // The park's ambient and rides categories in the theme's resource, made as the island's are, so
    // that they have categories to register and free (the lobby's own effects come with the lobby).
    const kvl::kit::MapBank bank{"lobbyisle"};
    kvl::kit::SoundBank samples;
    for (uint32_t i = 0; i < 4; ++i) samples.Add(kvl::kit::PcmSample(22050, 8, false, 100 + i));
    kit.Put(std::string("data:levels:jungle:sound:") + kvl::kit::BankFileName(bank.text), samples.Bytes());
    for (const char* category : {"cat_ambient", "cat_rides"}) {
      kit.Put(std::string("data:levels:jungle:sound:") + category + "BANK.map", kvl::kit::BankMapBytes({bank}));
      kit.Put(std::string("data:levels:jungle:sound:") + category + "SFX.map", kvl::kit::EventKindsMap().Bytes());
    }
    kvl::kit::GlobalParkValues free, dear;
    dear.costToEnter = 3;
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
    kit.Put("data:levels:space:global.sam", kvl::kit::GlobalSam(dear));
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    // One saved local player, so the login panel waits for the player's choice.
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  // extra: scripted input arguments, passed as they stand.
  std::string Play(const std::vector<std::string>& extra, int frames) {
    std::vector<std::string> args = {"--data",     (dir_ / "data").string(), "--play", "eur", "--frames",
                                     std::to_string(frames), "--resolution", "640x480", "--windowed"};
    args.insert(args.end(), extra.begin(), extra.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  }
  // The game turns the park ran before it was left, -1 when no park was entered.
  static long TurnsRun(const std::string& log) {
    const std::string head = "debug: level left after ";
    const size_t at = log.find(head);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + head.size(), nullptr, 10);
  }
  kvl::test::TempDir dir_;
};

TEST_F(IslandsPlay, ALoggedInPlayerChoosesTheJungleIslandAndItsParkRuns) {
  // Without the input the player never logs in and the camera drifts over the sea.
  const std::string waiting = Play({}, 40);
  EXPECT_EQ(TurnsRun(waiting), -1) << waiting;
  EXPECT_EQ(waiting.find("no theme descriptor"), std::string::npos) << waiting;

  // The first slot's name centres at (1328, 119) of the 2048 x 1536 units: pixel (415, 37).
  const std::string log = Play({"--click", "415,37@20", "--key", "return@30"}, 100);
  EXPECT_NE(log.find("scripted key: Return up (pass 31)"), std::string::npos) << log;
  EXPECT_GT(TurnsRun(log), 0) << log;

  // The lobby's sound categories are registered while it shows and freed once the island is taken;
  // the park's are registered at level start and freed at level end. The space island's theme
  // resource holds no island categories.
  const auto at = [&log](const std::string& line) { return log.find("debug: " + line); };
  const size_t taken = log.find("scripted key: Return up"), lobbyUp = at("lobby's sound category registered"),
               islandUp = at("island jungle's sound categories registered: 2 of 2"),
               islandsDown = at("lobby islands' sound categories freed: 2"),
               lobbyDown = at("lobby's sound categories freed: 1"),
               parkUp = at("park's sound categories registered for jungle: 2 of 4"),
               left = at("level left after "), parkDown = at("park's sound categories freed: 2");
  EXPECT_NE(at("island space's sound categories registered: 0 of 2"), std::string::npos) << log;
  for (const size_t line : {taken, lobbyUp, islandUp, islandsDown, lobbyDown, parkUp, left, parkDown})
    ASSERT_NE(line, std::string::npos) << log;
  EXPECT_LT(lobbyUp, taken) << log;
  EXPECT_LT(islandUp, taken) << log;
  EXPECT_GT(islandsDown, taken) << log;
  EXPECT_GT(lobbyDown, taken) << log;
  EXPECT_LT(lobbyDown, parkUp) << log;
  EXPECT_LT(parkUp, left) << log;
  EXPECT_GT(parkDown, left) << log;
}

}  // namespace
