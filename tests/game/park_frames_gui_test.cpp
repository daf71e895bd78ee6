// The kit's level played by kvl_launcher_kit under Xvfb on both renderers (llvmpipe, lavapipe),
// checked on its dumped frames: the kit's cursor drawn into them at a scripted pointer, the level's
// ground drawn with the water moving on it, the entrance flags, and equal runs on the fixed clock
// giving equal bytes.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/sprites/particles.h"
#include "tests/game/into_the_park.h"
#include "tests/kit/game_data.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/map_pictures.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/particle_files.h"
#include "tests/kit/pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ParkFrames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    kit_ = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit_);
    kit_.Put("data:UI:cursors:Cpat.tga", kvl::kit::CursorStrip(3, 0, 32, 32));
    fs::create_directories(dir_ / "home");
  }
  // A run of the given passes of the park, after the way in through the lobby, in a data folder of
  // its own ("<run>-data"); the passes of the extra input count as the park's own (kvl::test::At).
  // `settings` are lines added to the data folder's launcher.ini, as the launcher's Settings write them.
  kvl::test::ChildResult Play(const std::string& run, int frames, const std::vector<std::string>& extra = {},
                              const std::string& settings = "") {
    const fs::path data = kvl::test::FreshDataFolder(kit_, dir_ / (run + "-data"));
    if (!settings.empty()) std::ofstream(data / "launcher.ini", std::ios::app) << settings;
    std::vector<std::string> args = {"--data",       data.string(), "--play", "eur", "--frames",
                                     std::to_string(frames + kvl::test::kParkLater), "--renderer", GetParam(),
                                     "--resolution", "640x480", "--windowed", "--dump-frames", (dir_ / run).string()};
    const std::vector<std::string> in = kvl::test::IntoThePark();
    args.insert(args.end(), in.begin(), in.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                               {{"KVL_FIXED_CLOCK", "31000"},
                                {"SDL_AUDIO_DRIVER", "dummy"},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""}},
                               120);
  }
  // The run's log.
  std::string Log(const std::string& run) {
    return kvl::test::ReadFile(dir_ / (run + "-data") / "logs" / "launcher.log");
  }
  // The last frames of two runs of the same park passes, the pointer resting in the middle: the
  // first as the kit's detail settings have it, the second with one line of the launcher's
  // Settings, which its log must name as taken. Empty (0 x 0) frames when a run failed.
  std::vector<kvl::test::FrameShot> LastFramesWithoutAndWith(int frames, const std::string& setting,
                                                             const std::string& logged) {
    std::vector<kvl::test::FrameShot> shots;
    for (const std::string run : {"without", "with"}) {
      const kvl::test::ChildResult r =
          Play(run, frames, {"--move", "320,240" + kvl::test::At(10)}, run == "with" ? setting : "");
      EXPECT_EQ(r.exitCode, 0) << r.err;
      const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / run);
      shots.push_back(dumped.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(dumped.back()));
    }
    EXPECT_NE(Log("with").find(logged), std::string::npos) << Log("with");
    return shots;
  }
  kvl::kit::GameData kit_;
  kvl::test::TempDir dir_;
};

// The pointer's game pixel and the passes of the scripted move and click.
constexpr int kPointerX = 320, kPointerY = 300, kMovePass = 12, kClickPass = 14;

bool SameColour(const uint8_t* p, const kvl::kit::Rgba& c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b; }

// The frame of the kit's cursor drawn with its hot spot (its corner) at x, y, -1 for none: the
// kit's squares fill 8..23 of each 32-pixel frame.
int CursorFrameAt(const kvl::test::FrameShot& shot, int x, int y) {
  const uint8_t* p = shot.At(x + 16, y + 16);
  for (int k = 0; k < 3; ++k)
    if (SameColour(p, kvl::kit::CursorFrameColour(k))) return k;
  return -1;
}

// Grass under the pointer shows the path cursor (the only kit cursor of three frames, here a
// 32-bit picture; the others are 24-bit), and a click there takes up path drawing with it. The
// frames show the cursor at the pointer, its magenta transparent, in the picture's own colours.
TEST_P(ParkFrames, ThePathCursorFollowsThePointerOverGrass) {
  const bool twice = std::string(GetParam()) == "opengl";
  for (int run = 0; run < (twice ? 2 : 1); ++run) {
    const std::string name = "run" + std::to_string(run);
    const std::string at = std::to_string(kPointerX) + "," + std::to_string(kPointerY);
    const kvl::test::ChildResult r =
        Play(name, 26, {"--move", at + kvl::test::At(kMovePass), "--click", at + kvl::test::At(kClickPass)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The fixed clock paces the park and the cursor's animation alike: equal runs, equal frames.
  if (twice) {
    EXPECT_TRUE(kvl::test::SameFrames(dir_ / "run0", dir_ / "run1"));
  }
  const std::string log = Log("run0");
  const std::string api = twice ? "OpenGL" : "Vulkan";
  ASSERT_NE(log.find("renderer: " + api + " asked for; " + api + " in use"), std::string::npos) << log;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "run0");
  const std::vector<int> passes = kvl::test::ParkPassesOfDumps(log.substr(0, log.find("exit: code")));
  ASSERT_EQ(passes.size(), frames.size()) << log;
  ASSERT_GE(frames.size(), 3u) << log;
  bool animatedAfterClick = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames[i]);
    ASSERT_EQ(shot.w, 640) << frames[i];
    ASSERT_EQ(shot.h, 480) << frames[i];
    for (size_t k = 0; k < shot.rgb.size(); k += 3)
      ASSERT_FALSE(shot.rgb[k] == 255 && shot.rgb[k + 1] == 0 && shot.rgb[k + 2] == 255) << frames[i] << ": magenta";
    if (passes[i] < kMovePass) {
      // The level loads with the pointer hidden; in its first frame there is no pointer in the
      // window yet, but dumps show the standard cursor all the same.
      if (passes[i] != kMovePass - 1) continue;
      int square = 0;
      for (size_t k = 0; k < shot.rgb.size(); k += 3) square += SameColour(&shot.rgb[k], kvl::kit::CursorFrameColour(0));
      EXPECT_EQ(square, 16 * 16) << frames[i];
      continue;
    }
    const int frame = CursorFrameAt(shot, kPointerX, kPointerY);
    EXPECT_GE(frame, 0) << frames[i] << " (pass " << passes[i] << ")";
    animatedAfterClick = animatedAfterClick || (passes[i] > kClickPass && frame > 0);
  }
  EXPECT_TRUE(animatedAfterClick) << "no later path cursor frame after the click\n" << log;
}

// The kit level's terrain is a flat grid painted with a checker of two greens: once the level is on
// (the first dump comes before it), the lower part of the frame shows it lit (green over red and
// blue), in both greens, and two fixed-clock runs give the same frames.
TEST_P(ParkFrames, TheKitLevelsGroundIsDrawnAndRepeats) {
  for (int run = 0; run < 2; ++run) {
    const std::string name = "ground" + std::to_string(run);
    // The interface's pointer starts in the screen's corner, which scrolls the view: it rests in
    // the middle once the park runs.
    const kvl::test::ChildResult r = Play(name, 14, {"--move", "320,240" + kvl::test::At(10)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  ASSERT_GE(kvl::test::DumpedFrames(dir_ / "ground0").size(), 2u);
  EXPECT_TRUE(kvl::test::SameFrames(dir_ / "ground0", dir_ / "ground1"));
  {
    const fs::path path = kvl::test::DumpedFrames(dir_ / "ground0").back();
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(path);
    ASSERT_EQ(shot.h, 480) << path;
    int samples = 0, grass = 0;
    std::vector<int> greens;
    // The left half: the kit's water lies to the right.
    for (int y = 260; y < 480; y += 10)
      for (int x = 8; x < 320; x += 16) {
        const uint8_t* p = shot.At(x, y);
        ++samples;
        if (p[1] > 16 && p[1] > p[0] && p[1] > p[2]) {
          ++grass;
          greens.push_back(p[1]);
        }
      }
    // The cursor may cover a sample or two.
    EXPECT_GE(grass * 100, samples * 95) << path << ": " << grass << " of " << samples;
    std::sort(greens.begin(), greens.end());
    ASSERT_FALSE(greens.empty()) << path;
    EXPECT_GT(greens.back(), greens.front() + 8) << path << ": one flat colour, not the checker";
  }
  // The water moves between the last two frames; the ground beside it stays.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "ground0");
  const kvl::test::FrameShot before = kvl::test::LoadFrameShot(frames[frames.size() - 2]);
  const kvl::test::FrameShot after = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(before.rgb.size(), after.rgb.size());
  int waterChanged = 0, groundChanged = 0;
  for (int y = 200; y < 360; y += 2)
    for (int x = 0; x < 640; x += 2) {
      const bool same = std::equal(before.At(x, y), before.At(x, y) + 3, after.At(x, y));
      if (x >= 400 && !same) ++waterChanged;
      if (x < 300 && !same) ++groundChanged;
    }
  EXPECT_GT(waterChanged, 50) << "the water did not move";
  EXPECT_EQ(groundChanged, 0);
}

// The kit level's terrain model with its header's height-field mark (flag 0x2) cleared, as a damaged
// or hand-made level's may be: the engine draws a model's grid as the ground only when the header
// marks it, and the game plays on the grid either way. The game marks the grid itself and says so,
// and the ground shows as in the kit's own level, not black.
TEST_P(ParkFrames, AGroundWhoseGridIsNotMarkedIsStillDrawnAndTheLogSaysSo) {
  kvl::kit::AddKitUnmarkedGround(kit_);
  const kvl::test::ChildResult r = Play("unmarked", 14, {"--move", "320,240" + kvl::test::At(10)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log("unmarked");
  const size_t said = log.find("terrain: the ground in data:levels:jungle:Terrain:base.md2 is not marked as a height "
                               "field (header flag 0x2); its height grid is drawn as the ground");
  const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / "unmarked");
  ASSERT_FALSE(dumped.empty()) << log;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(dumped.back());
  ASSERT_EQ(shot.h, 480) << dumped.back();
  int samples = 0, grass = 0, black = 0;
  for (int y = 260; y < 480; y += 10)
    for (int x = 8; x < 320; x += 16) {
      const uint8_t* p = shot.At(x, y);
      ++samples;
      grass += p[1] > 16 && p[1] > p[0] && p[1] > p[2];
      black += p[0] + p[1] + p[2] < 30;
    }
  std::printf("%s: the log line %s; of %d samples of the ground %d grass, %d black\n", GetParam(),
              said == std::string::npos ? "missing" : "there", samples, grass, black);
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_GE(grass * 100, samples * 95) << dumped.back() << ": " << grass << " of " << samples;
}

// Pixels of the area x0..x1, y0..y1 (every second one) lit from one of the colours: of the same
// hue, however bright the light made them.
int LitLike(const kvl::test::FrameShot& shot, int x0, int y0, int x1, int y1, const std::vector<kvl::kit::Rgba>& colours) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const uint8_t* p = shot.At(x, y);
      const float sum = static_cast<float>(p[0] + p[1] + p[2]);
      if (sum < 40) continue;
      for (const kvl::kit::Rgba& c : colours) {
        const float cs = static_cast<float>(c.r + c.g + c.b);
        const float d = std::fabs(p[0] / sum - c.r / cs) + std::fabs(p[1] / sum - c.g / cs) + std::fabs(p[2] / sum - c.b / cs);
        if (d < 0.06f) {
          ++n;
          break;
        }
      }
    }
  return n;
}

// The kit's water lies right of the start view, and the entrance flags behind it: the first frames
// show the water in its own textures' colours, and once the camera has backed off past the entrance
// the flags wave in the upper part of the picture, in the flag texture's colour. Two fixed-clock runs
// give the same frames.
TEST_P(ParkFrames, TheWaterAndTheEntranceFlagsShowAndRepeat) {
  for (int run = 0; run < 2; ++run) {
    const std::string name = "flags" + std::to_string(run);
    const kvl::test::ChildResult r = Play(name, 48,
                                          {"--move", "320,240" + kvl::test::At(10), "--hold",
                                           "Keypad 2" + kvl::test::During(14, 48), "--dump-every", "6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_TRUE(kvl::test::SameFrames(dir_ / "flags0", dir_ / "flags1"));
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "flags0");
  ASSERT_GE(frames.size(), 4u);
  // The first frame of the running park, before the camera backs off.
  const std::string log = Log("flags0");
  const std::vector<int> passes = kvl::test::ParkPassesOfDumps(log.substr(0, log.find("exit: code")));
  ASSERT_EQ(passes.size(), frames.size()) << log;
  size_t start = 0;
  while (start < passes.size() && passes[start] < 10) ++start;
  ASSERT_LT(start, frames.size()) << log;
  using kvl::kit::DynamicTextureColour;
  const std::vector<kvl::kit::Rgba> water = {DynamicTextureColour("gby_sur1.tga"), DynamicTextureColour("gby_sur3.tga")};
  const std::vector<kvl::kit::Rgba> flag = {DynamicTextureColour("gte_lgo1.tga")};
  // Before the camera moves: water right of the middle, no flag above the ground left of it (the
  // water's third texture is of the flag's hue, and the far water reaches the top of the frame).
  const kvl::test::FrameShot first = kvl::test::LoadFrameShot(frames[start]);
  EXPECT_GT(LitLike(first, 340, 180, 640, 360, water), 400) << frames[start];
  EXPECT_EQ(LitLike(first, 0, 0, 320, 120, flag), 0) << frames[start];
  // Backed off past the entrance: flags in the upper part.
  const kvl::test::FrameShot last = kvl::test::LoadFrameShot(frames.back());
  EXPECT_GT(LitLike(last, 0, 0, 640, 200, flag), 100) << frames.back();
}

// The park map opened with the space key: its overview picture, every pixel one colour, shows in
// that colour wherever the map window's own translucent boxes leave it uncovered, and no pixel of
// the frame shows the colour with its channels swapped.
TEST_P(ParkFrames, TheParkMapShowsItsPictureInItsOwnColours) {
  constexpr kvl::kit::Rgba kRed{255, 0, 0, 255};
  kit_ = kvl::kit::Minimal();
  kvl::kit::AddParkScreenCursors(kit_);
  kvl::kit::AddParkMapPictures(kit_, "data:levels:jungle", kRed);
  const kvl::test::ChildResult r = Play("map", 18, {"--key", "space" + kvl::test::At(10)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "map");
  ASSERT_FALSE(frames.empty());
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  ASSERT_EQ(shot.w, 640) << frames.back();
  int trueRed = 0, swapped = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const uint8_t* p = shot.At(x, y);
      if (p[0] >= 240 && p[1] <= 16 && p[2] <= 16) ++trueRed;
      if (p[0] <= 16 && p[1] >= 100 && p[2] >= 100) ++swapped;
    }
  // The picture fills most of the window's middle: at least a tenth of the frame is bare map.
  EXPECT_GT(trueRed, shot.w * shot.h / 10) << frames.back();
  EXPECT_EQ(swapped, 0) << frames.back();
}

// Pixels of the frame's area (every second one) for which `is` holds.
template <typename Is>
int Count(const kvl::test::FrameShot& shot, int x0, int y0, int x1, int y1, Is is) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) n += is(shot.At(x, y)) ? 1 : 0;
  return n;
}

// The launcher's draw distance as a walker sees the park. With the detail settings' fog on, C and a
// click on the park's grass take the camera down to a walker's eyes, where the fog closes in: the
// far land and water fade into the fog's black band along the horizon. "farther" and "whole" push
// the fog back, so the same pass of the same run shows less of the band at each setting than at the
// one before.
TEST_P(ParkFrames, TheDrawDistanceMovesTheFogOfAFirstPersonView) {
  for (const char* detail : {"data:low.sam", "data:med.sam", "data:high.sam"}) kit_.Sam(detail).Set("GraphicalOptions.FOG", 1);
  const char* const settings[] = {"original", "farther", "whole"};
  constexpr int kLast = 50;
  std::vector<int> bands;
  for (const char* setting : settings) {
    const kvl::test::ChildResult r =
        Play(setting, kLast,
             {"--move", "590,420" + kvl::test::At(14), "--key", "c" + kvl::test::At(18), "--move",
              "592,422" + kvl::test::At(20), "--click", "592,422" + kvl::test::At(22), "--move",
              "320,240" + kvl::test::At(26)},
             std::string("draw_distance=") + setting + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = Log(setting);
    EXPECT_NE(log.find(std::string("draw distance: ") + setting), std::string::npos) << log;
    const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / setting);
    const std::vector<int> passes = kvl::test::ParkPassesOfDumps(log.substr(0, log.find("exit: code")));
    ASSERT_EQ(passes.size(), frames.size()) << log;
    ASSERT_EQ(passes.back(), kLast) << log;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
    ASSERT_EQ(shot.w, 640) << frames.back();
    // At a walker's eyes the grass fills the lower part of the picture and the sky its top.
    const auto grass = [](const uint8_t* p) { return p[1] > 40 && p[1] > p[0] + 20 && p[1] > p[2] + 20; };
    EXPECT_GT(Count(shot, 0, 400, 640, 480, grass), 8000) << frames.back();
    EXPECT_LT(Count(shot, 0, 0, 640, 100, grass), 100) << frames.back() << ": not a walker's view";
    bands.push_back(Count(shot, 0, 200, 640, 320, [](const uint8_t* p) { return p[0] + p[1] + p[2] < 40; }));
  }
  EXPECT_GT(bands[0], 500) << "no fog at the horizon";
  EXPECT_LT(bands[1] * 10, bands[0] * 9) << "farther: " << bands[1] << " fogged pixels against " << bands[0];
  EXPECT_LT(bands[2] * 2, bands[1]) << "whole: " << bands[2] << " fogged pixels against " << bands[1];
}

// The launcher's "Cloud shadows" switch as the park shows it. The kit's detail settings leave the
// clouds' shadows off; with the switch on, the sky's clouds drift over the ground as a dark layer, so
// the same pass of the same run shows the grass darker nearly everywhere.
TEST_P(ParkFrames, TheCloudShadowsSettingDarkensTheGround) {
  const std::vector<kvl::test::FrameShot> shots =
      LastFramesWithoutAndWith(14, "sam_sky_shadow=1\n", "graphics: Cloud shadows On (the launcher's Settings)");
  ASSERT_EQ(shots[0].w, 640);
  ASSERT_EQ(shots[1].w, 640);
  // The left half of the lower picture is grass (the kit's water lies to the right).
  const auto sum = [](const uint8_t* p) { return p[0] + p[1] + p[2]; };
  int samples = 0, darker = 0;
  for (int y = 260; y < 480; y += 4)
    for (int x = 8; x < 320; x += 4) {
      ++samples;
      // A tenth darker at least: the grass is lit by the park's sun and ambient light, well below
      // full white, so the shadow is judged as a share of the grass's own brightness.
      darker += sum(shots[1].At(x, y)) * 10 < sum(shots[0].At(x, y)) * 9 ? 1 : 0;
    }
  EXPECT_GT(darker * 10, samples * 8) << darker << " of " << samples << " grass samples darker";
}

// The ground is lit by the park's sun and the ambient light, and by no other light of the scene.
// The same passes twice: under the kit's grey sun, and with the sun out (the theme's directional
// light level black). With the sun out only the ambient light is left on the grass, about half of
// what it had; lit by the interface's white light as well, it would keep most of its brightness.
TEST_P(ParkFrames, TheGroundIsLitByTheParksSun) {
  std::vector<kvl::test::FrameShot> shots;
  for (const std::string run : {"sun", "dark"}) {
    if (run == "dark")
      kit_.Sam("data:levels:Standard.sam").Set("ThemeEngine.DirectionalLightLevel", static_cast<int32_t>(0xFF000000u));
    const kvl::test::ChildResult r = Play(run, 14, {"--move", "320,240" + kvl::test::At(10)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / run);
    ASSERT_FALSE(dumped.empty()) << Log(run);
    shots.push_back(kvl::test::LoadFrameShot(dumped.back()));
    ASSERT_EQ(shots.back().w, 640);
  }
  // The left half of the lower picture is grass (the kit's water lies to the right).
  double lit = 0, unlit = 0;
  for (int y = 260; y < 480; y += 4)
    for (int x = 8; x < 320; x += 4)
      for (int k = 0; k < 3; ++k) lit += shots[0].At(x, y)[k], unlit += shots[1].At(x, y)[k];
  ASSERT_GT(lit, 0);
  std::printf("with the sun out the grass keeps %.2f of its brightness\n", unlit / lit);
  EXPECT_LT(unlit / lit, 0.7);
  EXPECT_GT(unlit / lit, 0.3);
}

// The land in front of the gates lies outside the park: off the buildable terrain, it is drawn by a
// node of the terrain model of its own (the kit's roadside), which the park's darkening dims once the
// fence is up. The park's own ground behind the gates (the upper left of the start view) keeps its
// light, so the land outside is no brighter than it; undimmed it shows far brighter.
TEST_P(ParkFrames, TheLandOutsideTheParkIsDimmed) {
  kvl::kit::AddKitRoadside(kit_);
  const kvl::test::ChildResult r = Play("outside", 14, {"--move", "320,240" + kvl::test::At(10)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / "outside");
  ASSERT_FALSE(dumped.empty());
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(dumped.back());
  ASSERT_EQ(shot.h, 480) << dumped.back();
  // Mean brightness (red + green + blue) of the left half's rows y0..y1: the kit's water lies right.
  // The main panel's corner (x 37 to 439, y 984 to 1507 of the interface) is left out: its
  // happiness meter stands there, drawn whether or not the kit has the panel's other pictures.
  const auto mean = [&shot](int y0, int y1) {
    long sum = 0, n = 0;
    for (int y = y0; y < y1; y += 4)
      for (int x = 8; x < 320; x += 4) {
        if (x < 439 * 640 / 2048 && y >= 984 * 480 / 1536) continue;
        sum += shot.At(x, y)[0] + shot.At(x, y)[1] + shot.At(x, y)[2];
        ++n;
      }
    return static_cast<double>(sum) / static_cast<double>(n);
  };
  const double inside = mean(60, 220), outside = mean(300, 480);
  EXPECT_LT(outside, inside * 1.25) << dumped.back() << ": outside " << outside << ", inside " << inside;
}

// The launcher's "Ground detail" as the park shows it. The kit's detail settings leave the
// procedural ground off, so the ground shows its stored grass; with "Ground detail" High the game
// makes the level's ground from its landscape, whose flat blue no stored texture of the kit has.
TEST_P(ParkFrames, TheGroundDetailSettingMakesTheGroundFromTheLandscape) {
  const std::vector<kvl::test::FrameShot> shots = LastFramesWithoutAndWith(
      30, "sam_procedural_texturing=2\n", "graphics: Ground detail High (the launcher's Settings)");
  ASSERT_EQ(shots[0].w, 640);
  ASSERT_EQ(shots[1].w, 640);
  // The landscape's colours, as lit: no red, and well more blue than green. The left half: the
  // kit's water lies to the right.
  const auto landscape = [](const uint8_t* p) { return p[0] < 10 && p[2] > 60 && p[2] > p[1] * 3 / 2; };
  EXPECT_EQ(Count(shots[0], 8, 0, 320, 480, landscape), 0) << "stored ground";
  EXPECT_GT(Count(shots[1], 8, 0, 320, 480, landscape), 2000) << "landscape ground";
}

// The kit level's scenery emitter (library type 1) given a particle library whose type 1 throws up
// large orange particles: the engine draws the particle system's lists, so the park's frames show
// the orange particles, and a run whose library type 1 emits nothing shows none.
TEST_P(ParkFrames, TheSceneryEmittersParticlesAreDrawn) {
  const auto library = [](int8_t emission) {
    ParEmitter e{};
    e.chain = -1;
    e.link = -1;
    e.deathChain = 105;
    e.immortal = 1;
    e.lifetime = 200;
    e.maxParticles = 300;
    for (int8_t& v : e.emission) v = emission;
    e.densityExempt = 1;
    e.scale = 1000;
    e.launch[1] = 40;
    e.launchScale = 1024;
    e.spread[0] = e.spread[2] = 400;
    e.boxSpread = 1;
    e.sizeBirth = e.sizeDeath = 3000;
    for (uint32_t& c : e.colours) c = 0xFFFF8000u;  // opaque orange, alpha first
    kvl::kit::PlbLibrary plb;
    for (int type = 0; type < 2; ++type) plb.emitters.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
    return kvl::kit::PlbFile(plb);
  };
  const auto orange = [](const uint8_t* p) { return p[0] > 150 && p[1] > 50 && p[1] < 170 && p[2] < 60 && p[0] > p[1] + 60; };
  std::vector<int> seen;
  // The scenery's emitter stands on the grass before the start view (1/1024 units).
  kit_.Put("data:levels:jungle:Scape.omp", kvl::kit::OmpFile({{2, kvl::kit::kKitSceneryEmitterType, 0, 440 * 1024, 0, 220 * 1024}}));
  for (const int8_t emission : {0, 4}) {
    kit_.Put("data:Particle:Kv2.plb", library(emission));
    const std::string run = "particles" + std::to_string(emission);
    const kvl::test::ChildResult r = Play(run, 40, {"--move", "320,240" + kvl::test::At(10)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / run);
    ASSERT_FALSE(frames.empty());
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
    ASSERT_EQ(shot.w, 640) << frames.back();
    seen.push_back(Count(shot, 0, 0, 640, 480, orange));
  }
  EXPECT_EQ(seen[0], 0) << "orange without particles";
  EXPECT_GT(seen[1], 200) << "the scenery's particles are not drawn";
}

// The theme's sky objects as a walker sees them. With the detail settings' sky detail on and four
// pictures of one colour hung in the level's sky, one to each side, C and a click on the park's
// grass take the camera down to a walker's eyes: the sky above the horizon shows the colour. With
// no sky objects it shows none of it.
TEST_P(ParkFrames, TheLevelsSkyObjectsShowAboveTheHorizon) {
  const kvl::kit::Rgba pink{255, 0, 128, 255};
  for (const char* detail : {"data:low.sam", "data:med.sam", "data:high.sam"})
    kit_.Sam(detail).Set("GraphicalOptions.SKYDETAIL", 1);
  kit_.Put("data:levels:jungle:sky:pink.tga", kvl::kit::Tga(16, 16, 32, true, std::vector<kvl::kit::Rgba>(256, pink)));
  constexpr int kLast = 50;
  const std::vector<std::string> walkerView = {"--move", "590,420" + kvl::test::At(14), "--key", "c" + kvl::test::At(18),
                                               "--move", "592,422" + kvl::test::At(20), "--click",
                                               "592,422" + kvl::test::At(22), "--move", "320,240" + kvl::test::At(26)};
  std::vector<int> shown;
  for (const int objects : {0, 4}) {
    const std::string run = "sky" + std::to_string(objects);
    std::vector<kvl::kit::SkyObjectRow> rows;
    if (objects)
      rows = {{0, 1, 15, 40, 1, "pink.tga"}, {15, 1, 0, 40, 1, "pink.tga"}, {0, 1, -15, 40, 1, "pink.tga"},
              {-15, 1, 0, 40, 1, "pink.tga"}};
    kvl::kit::SkyObjectsSam(kit_.Sam("data:levels:Standard.sam"), rows);
    const kvl::test::ChildResult r = Play(run, kLast, walkerView);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / run);
    ASSERT_FALSE(frames.empty()) << Log(run);
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
    ASSERT_EQ(shot.w, 640) << frames.back();
    shown.push_back(Count(shot, 0, 0, 640, 240, [&](const uint8_t* p) { return kvl::test::OfHue(p, pink.r, pink.g, pink.b); }));
  }
  EXPECT_EQ(shown[0], 0);
  EXPECT_GT(shown[1], 50);
  std::printf("sky objects' pixels: %d without, %d with\n", shown[0], shown[1]);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ParkFrames, testing::Values("opengl", "vulkan"));

}  // namespace
