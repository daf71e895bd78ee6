// The park's textures as the real program finds them: kvl_launcher_kit under Xvfb on the data folder
// kvl_kit_write makes, given what the kit's plain folder lacks: the ground's grass also as a
// version-18 wavelet file beside its TGA picture, the Twister's top also as a version-19 one, the
// game's not-found picture, and a Twister that wears its name on a sign, drawn from its sign file
// over a background picture. The park is laid out as in the first hour and the frames show the
// ground and the top in the wavelet files' colours (not the TGA pictures'), the ride's sign, and the
// not-found picture where the ride names a texture nobody supplied; the log tells how the textures
// were found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/park_items.h"
#include "tests/kit/pictures.h"
#include "tests/kit/sign_files.h"
#include "tests/kit/sprite_files.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Rgba;

// Colours no other picture of the laid-out park wears: the wavelet grass's checks, the wavelet top,
// the not-found picture and the sign's background. Each channel sits in the middle of one of the
// engine's 4-bit steps, so a wavelet picture's small rounding keeps it in its step.
constexpr Rgba kWaveletGrass[2] = {{8, 200, 200, 255}, {8, 152, 152, 255}};
constexpr Rgba kWaveletTop{232, 24, 24, 255};
constexpr Rgba kNotFound{232, 120, 8, 255};
constexpr Rgba kSignBackground{120, 40, 216, 255};

int CountOfHue(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1, const Rgba& c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += kvl::test::OfHue(f.At(x, y), c.r, c.g, c.b);
  return n;
}

// The entry of the folder named so but for case (the game's paths are case-blind), or a new one.
fs::path Child(const fs::path& folder, const std::string& name) {
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string have = e.path().filename().string();
      if (have.size() == name.size() &&
          std::equal(have.begin(), have.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return e.path();
    }
  return folder / name;
}
fs::path Under(fs::path folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) folder = Child(folder, name);
  return folder;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The kit's park played from `data` on the fixed clock for `end` passes of `input`, every second
// frame dumped under dir/frames.
kvl::test::ChildResult PlayTheKitPark(const fs::path& data, const fs::path& dir, int end,
                                      const std::vector<std::string>& input) {
  std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",       "--frames",
                                   std::to_string(end), "--renderer", "opengl", "--resolution", "640x480",
                                   "--windowed", "--dump-frames", (dir / "frames").string(), "--dump-every", "2"};
  args.insert(args.end(), input.begin(), input.end());
  fs::create_directories(dir / "home");
  return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                             kvl::test::KitPlayEnvironment(dir),
                             180);
}

TEST(ParkTextures, WaveletFilesTheNotFoundPictureAndARidesSignAreDrawn) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
  const fs::path game = Under(data / "assets" / "eur" / "Korvo Data", {"data"});
  const fs::path grass = Under(game, {"levels", "jungle", "Terrain", "textures", "grass.tga"});
  const fs::path twister = Under(game, {"levels", "jungle", "Rides", "Twister"});
  ASSERT_TRUE(fs::exists(grass)) << grass;
  ASSERT_TRUE(fs::exists(Child(twister, "Twister.md2"))) << twister;
  ASSERT_TRUE(fs::exists(Under(twister, {"textures", "top.tga"}))) << twister;

  // The grass's checks of four by four texels, as the TGA picture has them, in other colours.
  std::vector<Rgba> checks;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) checks.push_back(kWaveletGrass[((x / 4) + (y / 4)) % 2]);
  kvl::kit::WctOptions v18;
  v18.version = 18;
  Write(grass.parent_path() / "grass.wct", kvl::kit::Wct(16, 16, checks, v18));
  kvl::kit::WctOptions v19;
  v19.version = 19;
  Write(Under(twister, {"textures", "top.wct"}), kvl::kit::Wct(4, 4, std::vector<Rgba>(16, kWaveletTop), v19));
  Write(Under(game, {"Generic", "defaulttexture", "notfound.tga"}),
        kvl::kit::Tga(8, 8, 24, true, std::vector<Rgba>(64, kNotFound)));
  const auto [model, animation] = kvl::kit::SignedTwister();
  Write(Child(twister, "Twister.md2"), model);
  Write(Child(twister, "TwisterM.md2"), animation);
  // The sign's words in white plastic, the picture shrunk to the words' height, with both lines'
  // shadows merged under them, over the background, which a file of a version after 100 keeps as a
  // wavelet block.
  kvl::kit::SignSettings look;
  look.version = 101;
  look.shadow1Mode = look.shadow2Mode = 2;
  look.shadow1.grow = look.shadow2.grow = 2;
  look.texture1 = look.texture2 = kvl::kit::SolidSignPicture(64, 128, 255, 248, 248, 248);
  look.background = true;
  look.backgroundPicture =
      kvl::kit::SolidSignPicture(256, 256, 255, kSignBackground.r, kSignBackground.g, kSignBackground.b);
  Write(Child(twister, "Twister.sgn"), kvl::kit::SignFile(look));

  using namespace kvl::test::first_hour;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = LayOutThePark();
  input.insert(input.end(), build.begin(), build.end());
  constexpr int kEnd = kParkBuilt + 4;
  const kvl::test::ChildResult r = PlayTheKitPark(data, dir.path(), kEnd, input);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;

  // The ride's picture in the park's view from the gates: before the ride list comes up, and once the
  // Twister is built (the tool put down).
  const fs::path before = kvl::test::FrameBefore(log, dir / "frames", 110);
  const fs::path after = kvl::test::DumpedFrames(dir / "frames").back();
  ASSERT_FALSE(before.empty()) << log;
  const kvl::test::FrameShot unbuilt = kvl::test::LoadFrameShot(before), built = kvl::test::LoadFrameShot(after);
  ASSERT_EQ(built.w, 640) << after;
  ASSERT_EQ(built.h, 480) << after;

  // The ground near the gates is the wavelet grass, none of it the TGA picture's.
  int samples = 0, wavelet = 0, tga = 0;
  for (int y = 280; y < 440; y += 4)
    for (int x = 150; x < 300; x += 4) {
      const uint8_t* p = unbuilt.At(x, y);
      ++samples;
      wavelet += kvl::test::OfHue(p, kWaveletGrass[0].r, kWaveletGrass[0].g, kWaveletGrass[0].b);
      for (int k = 0; k < 2; ++k) {
        const Rgba g = kvl::kit::KitGrassColour(k);
        tga += kvl::test::OfHue(p, g.r, g.g, g.b);
      }
    }
  EXPECT_GE(wavelet * 100, samples * 95) << before << ": " << wavelet << " of " << samples;
  EXPECT_EQ(tga, 0) << before;

  // The built Twister: its top in the wavelet colour and its sign's background over its roof and
  // its board, neither there before it was built; the sign's words in white plastic on the
  // background; the roof's block in the not-found picture, which shows wherever a model names a
  // texture nobody supplied.
  for (const Rgba& c : {kWaveletTop, kSignBackground})
    EXPECT_EQ(CountOfHue(unbuilt, 0, 0, 640, 480, c), 0) << before << " " << int{c.r} << "," << int{c.g};
  EXPECT_GT(CountOfHue(built, 0, 0, 640, 480, kWaveletTop), 200) << after;
  EXPECT_GT(CountOfHue(built, 0, 0, 640, 480, kSignBackground), 5000) << after;
  int left = 640, top = 480, right = 0, bottom = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (kvl::test::OfHue(built.At(x, y), kSignBackground.r, kSignBackground.g, kSignBackground.b))
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  int words = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint8_t* p = built.At(x, y);
      words += std::min({p[0], p[1], p[2]}) > 160 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 24;
    }
  EXPECT_GT(words, 20) << after;
  EXPECT_GT(CountOfHue(built, 0, 0, 640, 480, kNotFound), CountOfHue(unbuilt, 0, 0, 640, 480, kNotFound) + 300)
      << before << " " << after;
  EXPECT_EQ(log.find("does not have correctly set up signs"), std::string::npos) << log;

  // The loader's tally at level exit: textures read, asked for again and shared, missing, and
  // loaded from the queue once their model was set up.
  const size_t at = log.find("debug: textures by folder and name: ");
  ASSERT_NE(at, std::string::npos) << log;
  int read = 0, shared = 0, missing = 0, queued = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "debug: textures by folder and name: %d read, %d shared, %d not found; %d",
                        &read, &shared, &missing, &queued),
            4)
      << log.substr(at, 200);
  EXPECT_GT(read, 0);
  EXPECT_GT(shared, 0);
  EXPECT_GT(missing, 0);
  EXPECT_GT(queued, 0);
}

// A walker drawn from wavelet sprite frames: the handyman's sprite file, rewritten in the version
// that keeps every frame as a wavelet picture (the same twenty frames of five facings, in a colour
// no other picture of the park wears). Hired and put on the gate path, he shows in that colour;
// none of it is on the screen before he is hired.
TEST(ParkTextures, AWalkerIsDrawnFromWaveletSpriteFrames) {
  constexpr Rgba kWaveletHandyman{232, 24, 232, 255};
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
  const fs::path sprites = Under(data / "assets" / "eur" / "Korvo Data", {"data", "esprites", "generic", "handymen"});
  ASSERT_TRUE(fs::exists(Child(sprites, "SPR_H0.tpc"))) << sprites;
  kvl::kit::WaveletSpriteFrame frame;
  frame.width = 12;
  frame.height = 28;
  frame.pixels.assign(12 * 28, kWaveletHandyman);
  Write(Child(sprites, "SPR_H0.tpc"), kvl::kit::SpriteFileV2(std::vector<kvl::kit::WaveletSpriteFrame>(20, frame)));

  using namespace kvl::test::first_hour;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  constexpr int kHire = 146, kEnd = 166;
  const kvl::test::ChildResult r = PlayTheKitPark(data, dir.path(), kEnd, input);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  const fs::path before = kvl::test::FrameBefore(log, dir / "frames", kHire);
  const fs::path after = kvl::test::DumpedFrames(dir / "frames").back();
  ASSERT_FALSE(before.empty()) << log;
  EXPECT_EQ(CountOfHue(kvl::test::LoadFrameShot(before), 0, 0, 640, 300, kWaveletHandyman), 0) << before;
  const int drawn = CountOfHue(kvl::test::LoadFrameShot(after), 0, 0, 640, 300, kWaveletHandyman);
  RecordProperty("wavelet_walker_pixels", drawn);
  EXPECT_GT(drawn, 50) << after;
}

// Damaged picture files in the kit park: the grass's WCT file of a version the decoder does not
// take, the Twister's top as a TGA file of a kind the reader does not take, and the handyman's
// sprite file cut short in its second frame. The park still comes up and the Twister is built (the
// grass from its TGA picture, the top from the not-found picture), and the log names each file
// that was passed over and why.
// A TGA picture may carry an image ID and a colour map between its header and its pixels. The
// Twister's top rewritten so (an eleven-letter ID and a map of one entry) in a colour no other
// picture of the park wears: once the ride is built its top shows in that colour, as the bare
// picture would; taking the ID and the map for pixels would scramble the channels.
TEST(ParkTextures, APictureWithAnImageIdAndAColourMapIsDrawnInItsOwnColours) {
  constexpr Rgba kTaggedTop{216, 40, 200, 255};
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
  const fs::path game = Under(data / "assets" / "eur" / "Korvo Data", {"data"});
  const fs::path top = Under(game, {"levels", "jungle", "Rides", "Twister", "textures", "top.tga"});
  ASSERT_TRUE(fs::exists(top)) << top;
  kvl::kit::TgaOptions tagged;
  tagged.idLength = 11;
  tagged.map = {Rgba{1, 2, 3, 255}};
  Write(top, kvl::kit::TgaPicture(4, 4, tagged, std::vector<Rgba>(16, kTaggedTop)));

  using namespace kvl::test::first_hour;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = LayOutThePark();
  input.insert(input.end(), build.begin(), build.end());
  const kvl::test::ChildResult r = PlayTheKitPark(data, dir.path(), kParkBuilt + 4, input);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  const fs::path before = kvl::test::FrameBefore(log, dir / "frames", 110);
  ASSERT_FALSE(before.empty()) << log;
  const fs::path after = kvl::test::DumpedFrames(dir / "frames").back();
  const kvl::test::FrameShot unbuilt = kvl::test::LoadFrameShot(before), built = kvl::test::LoadFrameShot(after);
  ASSERT_EQ(built.w, 640) << after;
  const int was = CountOfHue(unbuilt, 0, 0, 640, 480, kTaggedTop), is = CountOfHue(built, 0, 0, 640, 480, kTaggedTop);
  std::printf("the tagged top's colour: %d pixels before the Twister is built, %d after\n", was, is);
  EXPECT_EQ(was, 0) << before;
  EXPECT_GT(is, 200) << after;
  EXPECT_EQ(log.find("top.tga' refused"), std::string::npos) << log;
}

TEST(ParkTextures, DamagedPictureAndSpriteFilesAreNamedInTheLog) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
  const fs::path game = Under(data / "assets" / "eur" / "Korvo Data", {"data"});
  const fs::path grass = Under(game, {"levels", "jungle", "Terrain", "textures", "grass.tga"});
  const fs::path top = Under(game, {"levels", "jungle", "Rides", "Twister", "textures", "top.tga"});
  const fs::path sprites = Under(game, {"esprites", "generic", "handymen"});
  ASSERT_TRUE(fs::exists(grass)) << grass;
  ASSERT_TRUE(fs::exists(top)) << top;
  ASSERT_TRUE(fs::exists(Child(sprites, "SPR_H0.tpc"))) << sprites;

  kvl::kit::WctOptions v19;
  v19.version = 19;
  std::vector<uint8_t> wct = kvl::kit::Wct(16, 16, std::vector<Rgba>(256, kWaveletGrass[0]), v19);
  wct[0] = 20;
  Write(grass.parent_path() / "grass.wct", wct);
  std::vector<uint8_t> tga = kvl::kit::Tga(4, 4, 24, false, std::vector<Rgba>(16, kWaveletTop));
  tga[2] = 1;  // a colour-mapped picture
  Write(top, tga);
  kvl::kit::WaveletSpriteFrame frame;
  frame.width = 12;
  frame.height = 28;
  frame.pixels.assign(12 * 28, kWaveletTop);
  std::vector<uint8_t> sprite = kvl::kit::SpriteFileV2(std::vector<kvl::kit::WaveletSpriteFrame>(2, frame));
  sprite.resize(sprite.size() - 1);
  Write(Child(sprites, "SPR_H0.tpc"), sprite);

  using namespace kvl::test::first_hour;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = LayOutThePark();
  input.insert(input.end(), build.begin(), build.end());
  const kvl::test::ChildResult r = PlayTheKitPark(data, dir.path(), kParkBuilt + 4, input);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  ASSERT_FALSE(kvl::test::DumpedFrames(dir / "frames").empty()) << log;

  const auto line = [&](const std::string& ending) {
    for (size_t at = log.find("Error: "); at != std::string::npos; at = log.find("Error: ", at + 1)) {
      const std::string l = log.substr(at, log.find('\n', at) - at);
      if (l.size() >= ending.size() && l.compare(l.size() - ending.size(), ending.size(), ending) == 0) return l;
    }
    return std::string();
  };
  const std::string wctLine = line("refused: a version, size or block the decoder does not take");
  EXPECT_NE(wctLine.find("grass.WCT"), std::string::npos) << log;
  const std::string tgaLine = line("refused: not an uncompressed 16, 24 or 32-bit TGA picture");
  EXPECT_NE(tgaLine.find("top.tga"), std::string::npos) << log;
  EXPECT_NE(line("Error: sprite file refused: frame 2 of 2 is damaged"), "") << log;
}

}  // namespace
