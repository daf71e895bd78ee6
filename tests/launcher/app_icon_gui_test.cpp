// The game's icon where a player meets it: the real launcher imports a kit copy whose Mac program,
// icon file and Windows program all hold icons and keeps the best as icon.png; its window and the
// game's window show it; --write-icon writes it as PNG or ICO; and the X window carries it.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/formats/icon.h"
#include "launcher/app_icon.h"
#include "tests/kit/game_data.h"
#include "tests/kit/icon_sources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::IconImage;

constexpr char kSource[] = "Korvoland (resource fork)";

class IconRoad : public testing::Test {
 protected:
  std::map<std::string, std::string> Env() const {
    return {{"KVL_FIXED_CLOCK", "31000"},
            {"SDL_AUDIO_DRIVER", "dummy"},
            {"HOME", (dir_ / "home").string()},
            {"XDG_DATA_HOME", (dir_ / "xdg").string()},
            {"KVL_GAME_DIR", ""}};
  }
  kvl::test::ChildResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data", (dir_ / "data").string()};
    all.insert(all.end(), args.begin(), args.end());
    kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, all, Env(), 180);
    log_ = kvl::test::TakeLauncherLog(dir_ / "data");
    return r;
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

TEST_F(IconRoad, ImportedIconReachesBothWindowsAndFiles) {
  fs::create_directories(dir_ / "home");
  kvl::kit::Minimal().WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
  ASSERT_FALSE(fs::exists(dir_ / "data" / "icon.png"));

  // The player's copy: the edition's file and the three icon sources.
  const fs::path disc = dir_ / "disc";
  fs::create_directories(disc / "data");
  std::ofstream(disc / "data" / "kit.txt", std::ios::binary) << kvl::kit::SentinelText(kvl::kit::Edition::Eur);
  kvl::kit::WriteIconSources(disc);
  kvl::test::ChildResult r = Run({"--import", disc.string()});
  ASSERT_TRUE(fs::exists(dir_ / "data" / "icon.png")) << r.err;
  IconImage icon;
  std::string source;
  ASSERT_TRUE(kvl::assets::ReadIconPng((dir_ / "data" / "icon.png").string(), icon, &source));
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.depth, 32);
  EXPECT_EQ(icon.pixels, kvl::kit::IconPicture(128, 128, kvl::kit::kDiscIconSeed, kvl::kit::DiscIconClear).pixels);
  EXPECT_NE(source.find(kSource), std::string::npos) << source;
  EXPECT_EQ(source.substr(source.size() - 17), ", 128x128, 32-bit");
  const std::string line = "app icon: the game's icon, from " + source + " (128x128)";

  // The launcher's own window.
  r = Run({"--frames", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find(line), std::string::npos) << log_;

  // The game's window.
  r = Run({"--play", "eur", "--frames", "3", "--renderer", "opengl", "--resolution", "640x480", "--windowed",
           "--no-intro", "--no-movies"});
  EXPECT_NE(log_.find(line), std::string::npos) << r.err << log_;

  // --write-icon: ICO for a name ending in .ico in any case, PNG for anything else.
  struct Case {
    const char* name;
    bool ico;
  } cases[] = {{"x.ICO", true}, {"x.ico.png", false}, {"ico", false}, {"noending", false}};
  for (const Case& c : cases) {
    const fs::path file = dir_ / c.name;
    r = Run({"--write-icon", file.string()});
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, file.string() + ": the game's icon, from " + source + "\n");
    const std::string bytes = kvl::test::ReadFile(file);
    IconImage read;
    if (c.ico) {
      ASSERT_TRUE(kvl::assets::DecodeIcon(kvl::assets::IconFile::Ico, reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), read));
      EXPECT_EQ(read.width, 128) << "the largest bitmap";
    } else {
      std::string note;
      ASSERT_TRUE(kvl::assets::ReadIconPng(file.string(), read, &note)) << c.name;
      EXPECT_EQ(note, source) << "the note cut twice, then the size and depth added again";
      EXPECT_EQ(read.pixels, icon.pixels);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "data" / "logs" / "launcher.log")) << "--write-icon opens no log";
}

// The icon set on a window lands in the X server's _NET_WM_ICON property: width, height, then ARGB words.
TEST(IconOnTheDisplay, WindowPropertyHoldsThePicture) {
  if (std::getenv("DISPLAY") == nullptr || !fs::exists("/usr/bin/xprop")) GTEST_SKIP() << "needs X and xprop";
  kvl::test::TempDir dir;
  IconImage picture = kvl::kit::IconPicture(4, 3, 1, [](int x, int y) { return x == 0 && y == 0; });
  std::string error;
  fs::create_directories(dir / "data");
  ASSERT_TRUE(kvl::assets::WriteIconPng((dir / "data" / "icon.png").string(), picture, "kit", error)) << error;

  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 64, 64, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  kvl::launcher::ApplyAppIcon((dir / "data").string(), window);
  SDL_SyncWindow(window);
  SDL_PumpEvents();
  const long long id = SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  ASSERT_NE(id, 0);
  const kvl::test::ChildResult r = kvl::test::RunChild(
      "/usr/bin/xprop", {"-id", std::to_string(id), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n", "_NET_WM_ICON"});
  SDL_DestroyWindow(window);
  SDL_Quit();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string expected = "_NET_WM_ICON=4, 3";
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint8_t* p = &picture.pixels[i];
    const unsigned long argb = static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    expected += ", " + std::to_string(argb);
  }
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), expected) << r.out;
}

}  // namespace
