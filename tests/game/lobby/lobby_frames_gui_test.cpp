// The kit's game kept in the 3D lobby by kvl_launcher_kit under Xvfb (a saved kit player logs in
// with a click on its name and the islands screen circles the jungle island): its dumped frames
// show the sea, a scripted Escape opens the lobby menu, and quitting through the menu and its
// confirmation ends the game before its passes run out.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/pictures.h"
#include "tests/kit/profiles.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The pass each dumped frame was taken on ("dumped frame-NNNN.bmp ... (pass P)"), in order.
std::vector<int> LobbyDumpPasses(const std::string& log) {
  std::vector<int> passes;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t pass = log.find("(pass ", at);
    if (pass == std::string::npos) break;
    passes.push_back(std::atoi(log.c_str() + pass + 6));
  }
  return passes;
}

// Samples of the lower half, and those showing the sea: red over blue, as the kit paints it and
// neither the lobby's fog nor its sky has.
struct SeaCount {
  int samples = 0, sea = 0;
};
SeaCount CountSea(const kvl::test::FrameShot& shot) {
  SeaCount c;
  for (int y = shot.h / 2; y < shot.h; y += 4)
    for (int x = 0; x < shot.w; x += 4) {
      const uint8_t* p = shot.At(x, y);
      ++c.samples;
      c.sea += p[0] > p[2] + 20;
    }
  return c;
}

class LobbyFrames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { WriteKit({}); }
  // The kit's lobby, with the files given laid over it.
  void WriteKit(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra) {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle;
    // The island at the fourth place, (300, 500): its camera circles over the middle of the sea.
    jungle.Island(3, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    for (const auto& [path, bytes] : extra) kit.Put(path, bytes);
    fs::remove_all(dir_ / "data");
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  kvl::test::ChildResult Play(const std::string& run, int frames, const std::vector<std::string>& extra,
                              const char* renderer) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play", "eur", "--frames",
                                     std::to_string(frames), "--renderer", renderer, "--resolution", "640x480",
                                     "--windowed", "--dump-frames", (dir_ / run).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "31000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""}});
  }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }
  kvl::test::TempDir dir_;
};

// A click on the first slot's name, centred at (1328, 119) of the 2048 x 1536 units, pixel (415, 37),
// logs the kit player in; Escape comes once the camera has settled over the island.
constexpr int kEscapePass = 40;
const std::vector<std::string> kLoginAndEscape = {"--click", "415,37@20", "--key", "esc@40"};

TEST_P(LobbyFrames, TheSeaIsDrawnAndEscapeOpensTheLobbyMenu) {
  const kvl::test::ChildResult r = Play("menu", 50, kLoginAndEscape, GetParam());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const std::string api = std::string(GetParam()) == "opengl" ? "OpenGL" : "Vulkan";
  ASSERT_NE(log.find("renderer: " + api + " asked for; " + api + " in use"), std::string::npos) << log;
  const size_t escape = log.find("scripted key: Escape up");
  ASSERT_NE(escape, std::string::npos) << log;
  EXPECT_NE(log.find("interface: lobby menu up", escape), std::string::npos) << log;
  // The menu is no way out: the game runs to the launcher's limit.
  EXPECT_NE(log.find("stopping after 50 passes"), std::string::npos) << log;

  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "menu");
  const std::vector<int> passes = LobbyDumpPasses(log.substr(0, log.find("exit: code")));
  ASSERT_EQ(passes.size(), frames.size()) << log;
  // The last frame before Escape: the camera looks down over the sea, fogged into the distance.
  int before = -1;
  for (size_t i = 0; i < frames.size(); ++i)
    if (passes[i] < kEscapePass) before = static_cast<int>(i);
  ASSERT_GE(before, 0) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames[before]);
  ASSERT_EQ(shot.w, 640) << frames[before];
  ASSERT_EQ(shot.h, 480) << frames[before];
  const SeaCount c = CountSea(shot);
  EXPECT_GE(c.sea * 10, c.samples * 9) << frames[before] << ": " << c.sea << " of " << c.samples;
}

INSTANTIATE_TEST_SUITE_P(Renderers, LobbyFrames, testing::Values("opengl", "vulkan"));

// A mesh folder's "qickload.txt", and its texture folder's, name the files the folders hold, and the
// loader takes their word without a look at the disc. The sea's texture folder here names another
// file, not "sea.tga", so the sea is drawn with the shared folder's copy (green), though the red one
// lies in the sea's own texture folder; without the folder's index read it would be red.
TEST_F(LobbyFrames, TheSeaFoldersIndexSaysWhereItsTextureLies) {
  auto index = [](const std::vector<std::string>& names) {
    const std::string text = kvl::kit::QuickloadIndex(names);
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  const std::vector<kvl::kit::Rgba> green(16, kvl::kit::Rgba{20, 200, 40, 255});
  WriteKit({{"data:lobby:Terrain:qickload.txt", index({"base.md2"})},
            {"data:lobby:Terrain:textures:qickload.txt", index({"shore.tga"})},
            {"data:levels:jungle:sharetex:sea.tga", kvl::kit::Tga(4, 4, 24, true, green)}});
  const kvl::test::ChildResult r = Play("indexed", 50, {"--click", "415,37@20"}, "opengl");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "indexed");
  ASSERT_FALSE(frames.empty()) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  int samples = 0, green_sea = 0, red_sea = 0;
  for (int y = shot.h / 2; y < shot.h; y += 4)
    for (int x = 0; x < shot.w; x += 4) {
      const uint8_t* p = shot.At(x, y);
      ++samples;
      green_sea += p[1] > p[0] + 20 && p[1] > p[2] + 20;
      red_sea += p[0] > p[2] + 20;
    }
  EXPECT_GE(green_sea * 10, samples * 9) << frames.back() << ": " << green_sea << " of " << samples;
  EXPECT_EQ(red_sea, 0) << frames.back();
}

// The lobby menu (not logged in online, on the home screen: log in, options, change player, back,
// quit) stacks its rows of 67 of the 1536 units from 5 with gaps of 5, centred: quit, the fifth,
// centres at (1023, 326), pixel (320, 102) of 640 x 480. The confirmation's okay button centres at (1420, 563), pixel (443, 176).
// Quitting without the okay leaves the game running to the limit; with it the lobby ends the game.
TEST_F(LobbyFrames, QuittingThroughTheLobbyMenuEndsTheGame) {
  struct Case {
    bool okay;
    bool endsEarly;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    std::vector<std::string> keys = kLoginAndEscape;
    keys.insert(keys.end(), {"--click", "320,102@46"});
    if (c.okay) keys.insert(keys.end(), {"--click", "443,176@52"});
    // The log keeps every run: only this run's part is read.
    const size_t earlier = Log().size();
    const kvl::test::ChildResult r = Play(c.okay ? "quit" : "stay", 80, keys, "opengl");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = Log().substr(earlier);
    EXPECT_NE(log.find("interface: lobby menu up"), std::string::npos) << log;
    EXPECT_EQ(log.find("stopping after 80 passes") == std::string::npos, c.endsEarly) << "okay " << c.okay << "\n" << log;
    EXPECT_NE(log.find("exit: code 0"), std::string::npos) << log;
  }
}

}  // namespace
