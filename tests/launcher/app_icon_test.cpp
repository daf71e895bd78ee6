// The application icon: the drawn one, where icon.png is looked for, the window's icon and --write-icon.
#include "launcher/app_icon.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "assets/formats/icon.h"
#include "launcher/app_identity.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::IconImage;

// Sets an environment variable for one scope and puts the earlier state back at the end, so a
// failed ASSERT that leaves the test early still restores it. The name is kept as a pointer and
// must outlive the object; the tests pass literals.
class IconEnv {
 public:
  IconEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before Put runs, because setenv may change or free the text that
    // getenv points to. A variable that was not set leaves was_ empty, and the destructor then
    // removes it again.
    if (const char* was = getenv(name)) was_ = was;
    Put(value);
  }
  ~IconEnv() { Put(was_); }

 private:
  // No value removes the variable, which differs from setting it to an empty string.
  void Put(const std::optional<std::string>& value) {
    if (value) setenv(name_, value->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> was_;
};

// One colour throughout, so a test can tell from the first red byte which of several icon files
// was loaded. The depth is only recorded in the image; the pixels take four bytes each whatever it
// says.
IconImage Solid(int w, int h, uint8_t red, int depth = 32) {
  IconImage image{w, h, depth, {}};
  for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {red, 1, 2, 255});
  return image;
}

// The ASSERT leaves only this helper when the write fails; the calling test is marked failed but
// runs on.
void PutIcon(const fs::path& folder, const IconImage& image, const std::string& source) {
  fs::create_directories(folder);
  std::string error;
  ASSERT_TRUE(kvl::assets::WriteIconPng((folder / "icon.png").string(), image, source, error)) << error;
}

TEST(DrawnIcon, TileInsideTheMarginTheSameEachTime) {
  const IconImage icon = kvl::launcher::StandInAppIcon();
  ASSERT_EQ(icon.width, 256);
  ASSERT_EQ(icon.height, 256);
  EXPECT_EQ(icon.depth, 32);
  ASSERT_EQ(icon.pixels.size(), 256u * 256 * 4);
  auto rgba = [&](int x, int y) {
    const uint8_t* p = &icon.pixels[(static_cast<size_t>(y) * 256 + x) * 4];
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<uint8_t, 4> nothing{0, 0, 0, 0};
  // Rows and columns 11 and 244 are the innermost clear ones: the margin is 12 pixels on each
  // side, so the tile may cover 12 to 243.
  for (int i = 0; i < 256; ++i)
    for (int edge : {0, 11, 244, 255}) {
      ASSERT_EQ(rgba(i, edge), nothing) << i << "," << edge;
      ASSERT_EQ(rgba(edge, i), nothing) << edge << "," << i;
    }
  // This point lies inside the square that starts at 12, so only a rounded corner can leave it
  // clear.
  EXPECT_EQ(rgba(13, 13), nothing) << "outside the rounded corner";
  EXPECT_EQ(rgba(128, 128)[3], 255);
  EXPECT_EQ(rgba(12, 128)[3], 255);
  // Counted over the 40 by 40 square at the tile's top left corner. Without smoothing each alpha
  // would be 0 or 255 and the count would stay 0.
  int smoothed = 0;  // the rounded corners' edge pixels are partly covered
  for (int y = 12; y < 52; ++y)
    for (int x = 12; x < 52; ++x) smoothed += rgba(x, y)[3] > 0 && rgba(x, y)[3] < 255;
  EXPECT_GT(smoothed, 30);
  // The rim is dark ink; the sky's top is blue; the lettering's fill is yellow to orange.
  EXPECT_EQ(rgba(128, 14), (std::array<uint8_t, 4>{42, 30, 62, 255}));
  const std::array<uint8_t, 4> sky = rgba(100, 40);
  EXPECT_GT(sky[2], sky[0]);
  // A pixel counts when red is full and green is well above blue: (255, 200, 60) passes, while
  // white fails on its blue and (255, 150, 120) because green leads by only 30.
  int letterFill = 0;
  for (int y = 80; y < 180; ++y)
    for (int x = 20; x < 236; ++x) {
      const auto p = rgba(x, y);
      letterFill += p[0] == 255 && p[1] >= 140 && p[2] < 170 && p[1] > p[2] + 40;
    }
  EXPECT_GT(letterFill, 500) << "two lines of yellow letters";
  EXPECT_EQ(kvl::launcher::StandInAppIcon().pixels, icon.pixels);
}

// Each step adds a source that must win over the earlier ones, and its red value (10, 20, 30)
// shows which file was read.
TEST(AppIcon, WhereTheIconIsFound) {
  kvl::test::TempDir dir;
  const fs::path xdg = dir / "xdg", existing = xdg / "VLA-KVL Launcher", moved = dir / "moved";
  // Both variables point into the temporary folder, so an icon in the real user's data folder
  // can't be picked up.
  IconEnv x("XDG_DATA_HOME", xdg.string()), h("HOME", (dir / "home").string());
  // Starts as true so that the first call has to write false itself.
  bool fromFile = true;
  std::string source;

  // Nothing anywhere: the drawn icon.
  IconImage icon = kvl::launcher::LoadAppIcon("", fromFile, source);
  EXPECT_FALSE(fromFile);
  EXPECT_EQ(icon.width, 256);

  // The existing folder's own icon.png, when its launcher.ini names no other folder.
  PutIcon(existing, Solid(4, 4, 10), "old");
  icon = kvl::launcher::LoadAppIcon("", fromFile, source);
  EXPECT_TRUE(fromFile);
  EXPECT_EQ(icon.pixels[0], 10);
  EXPECT_EQ(source, "old, 4x4, 32-bit");

  // The folder its data_folder names wins over the existing folder's own icon.png.
  PutIcon(moved, Solid(5, 5, 20), "");
  std::ofstream(existing / "launcher.ini") << "data_folder=" << moved.string() << "\n";
  icon = kvl::launcher::LoadAppIcon("", fromFile, source);
  EXPECT_TRUE(fromFile);
  EXPECT_EQ(icon.pixels[0], 20);
  EXPECT_EQ(source, "5x5, 32-bit");

  // The folder given wins over both; a broken icon.png there falls through.
  PutIcon(dir / "given", Solid(6, 6, 30), "given");
  icon = kvl::launcher::LoadAppIcon((dir / "given").string(), fromFile, source);
  EXPECT_EQ(icon.pixels[0], 30);
  // Opening the stream truncates the good PNG written just above. The search must then go on to
  // the folder named in launcher.ini, red 20, and not stop at the drawn icon.
  std::ofstream(dir / "given" / "icon.png") << "not a picture";
  icon = kvl::launcher::LoadAppIcon((dir / "given").string(), fromFile, source);
  EXPECT_TRUE(fromFile);
  EXPECT_EQ(icon.pixels[0], 20);
}

TEST(AppIcon, WindowsGetTheIconAndTheLogSaysWhich) {
  kvl::test::TempDir dir;
  IconEnv x("XDG_DATA_HOME", (dir / "xdg").string()), h("HOME", (dir / "home").string());
  testing::internal::CaptureStderr();
  // A null window is a allowed input: it gets a log line and no crash.
  kvl::launcher::ApplyAppIcon("", nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("app icon: not set (no window)"), std::string::npos);

  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  // One capture spans both calls, the first before icon.png exists and the second after, so the
  // log should hold a line for each.
  testing::internal::CaptureStderr();
  kvl::launcher::ApplyAppIcon((dir / "data").string(), window);
  PutIcon(dir / "data", Solid(3, 2, 1), "");
  kvl::launcher::ApplyAppIcon((dir / "data").string(), window);
  const std::string log = testing::internal::GetCapturedStderr();
  SDL_DestroyWindow(window);
  SDL_Quit();
  // The dummy video driver may or may not take window icons; either way one line says what happened.
  if (log.find("app icon: not set (") == std::string::npos) {
    EXPECT_NE(log.find("app icon: the launcher's stand-in (no icon.png in the data folder yet) (256x256)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("app icon: the game's icon, from 3x2, 32-bit (3x2)"), std::string::npos) << log;
  }
}

TEST(AppIcon, WriteAppIconChoosesTheFormatAndKeepsTheNote) {
  kvl::test::TempDir dir;
  IconEnv x("XDG_DATA_HOME", (dir / "xdg").string()), h("HOME", (dir / "home").string());
  std::string text, error;
  const std::string drawn = (dir / "drawn").string();
  ASSERT_TRUE(kvl::launcher::WriteAppIcon("", drawn, text, error)) << error;
  EXPECT_EQ(text, "the launcher's stand-in (no icon.png in the data folder yet)");
  IconImage read;
  std::string source;
  ASSERT_TRUE(kvl::assets::ReadIconPng(drawn, read, &source));
  EXPECT_EQ(source, "the launcher's stand-in, 256x256, 32-bit");
  EXPECT_EQ(read.pixels, kvl::launcher::StandInAppIcon().pixels);

  // A note that itself holds ", " is given back whole: only the size and the depth are cut.
  PutIcon(dir / "data", Solid(40, 40, 7, 8), "Mac program, Korvoland (resource fork)");
  // The ending decides the format, not the letters alone: "x.ico.png" ends in .png and "ico" has
  // no dot, so both become PNG.
  struct Case {
    const char* name;
    bool ico;
  } cases[] = {{"x.ICO", true}, {"x.ico", true}, {"x.ico.png", false}, {"ico", false}, {"plain", false}, {"x.png", false}};
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    ASSERT_TRUE(kvl::launcher::WriteAppIcon((dir / "data").string(), path, text, error)) << c.name << ": " << error;
    EXPECT_EQ(text, "the game's icon, from Mac program, Korvoland (resource fork), 40x40, 8-bit");
    std::ifstream in(path, std::ios::binary);
    // Zeroed first, so a failed or short read leaves zeros, which match neither signature.
    char head[4] = {};
    in.read(head, 4);
    if (c.ico) {
      // The length is passed because the ICO signature starts with a zero byte, where a plain
      // literal would end at once.
      EXPECT_EQ(std::string(head, 4), std::string("\0\0\1\0", 4)) << c.name;
    } else {
      EXPECT_EQ(std::string(head, 4), "\x89PNG") << c.name;
      ASSERT_TRUE(kvl::assets::ReadIconPng(path, read, &source));
      EXPECT_EQ(source, "Mac program, Korvoland (resource fork), 40x40, 8-bit");
      EXPECT_EQ(read.depth, 8);
    }
  }
  // A source of only a size and a depth keeps the size as its note.
  PutIcon(dir / "bare", Solid(2, 2, 7), "");
  ASSERT_TRUE(kvl::launcher::WriteAppIcon((dir / "bare").string(), (dir / "b.png").string(), text, error));
  ASSERT_TRUE(kvl::assets::ReadIconPng((dir / "b.png").string(), read, &source));
  // The stored source is "2x2, 32-bit". Cutting the depth leaves "2x2", which has no comma before
  // it to cut at, so it stays as the note and the writer adds ", 2x2, 32-bit" again.
  EXPECT_EQ(source, "2x2, 2x2, 32-bit");

  // The folder "none" doesn't exist, so the write must fail. The error names a .part file: the
  // picture is written under that name first.
  EXPECT_FALSE(kvl::launcher::WriteAppIcon("", (dir / "none" / "x.png").string(), text, error));
  EXPECT_EQ(error, "cannot write " + (dir / "none" / "x.png").string() + ".part: No such file or directory");
}

}  // namespace
