// The walkers' own sounds where a player hears them: the kit's park, laid out, given a handyman from
// the hire panel and opened, played by kvl_launcher_kit under Xvfb with the staff's category and
// the visitors' own events in its global sounds; the sound device's capture holds the handyman's
// idle and patrol sounds and the visitors' sounds. And where the free camera's flying eye hears a
// sound that stands still: the stereo pan of the scenery's loop as the eye turns round in place. And
// where a scenery sound bound to an area is heard: from the area's point nearest the listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/into_the_park.h"
#include "tests/kit/park_items.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/sound_banks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// How many of the chunks the device pulled are of `sample`: the chunk's first bytes (up to 64)
// stand somewhere in it. The capture holds the chunks' bytes one after another, its log ("stream
// ... N" lines) their sizes in order.
int ChunksOf(const fs::path& capture, const std::vector<uint8_t>& sample) {
  const std::string wave(sample.begin(), sample.end()), raw = kvl::test::ReadFile(capture);
  const std::string text = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  int found = 0;
  size_t offset = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("stream ", 0) != 0) continue;
    const size_t bytes = std::strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10);
    if (bytes == 0 || offset + bytes > raw.size()) break;
    found += wave.find(raw.substr(offset, std::min<size_t>(bytes, 64))) != std::string::npos;
    offset += bytes;
  }
  return found;
}

TEST(WalkerSounds, TheHandymanAndTheVisitorsAreHeard) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddStaffSounds(kit);
  kvl::kit::AddVisitorSounds(kit);
  kit.WriteDataFolder(data, kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(data, kvl::kit::Edition::Eur);
  fs::create_directories(dir / "home");
  const fs::path capture = dir / "capture";
  std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",      "--frames", "600",
                                   "--renderer",   "opengl",      "--resolution", "640x480", "--windowed"};
  for (const std::vector<std::string>& part :
       {kvl::test::first_hour::IntoThePark(), kvl::test::first_hour::BuildThePark()})
    args.insert(args.end(), part.begin(), part.end());
  // The ride's exit joined to the avenue, then the park opened (Ctrl+O) and the game sped up.
  kvl::test::first_hour::JoinTheRidesExit(args);
  args.insert(args.end(), {"--hold", "ctrl@178-184", "--key", "o@180"});
  for (const char* at : {"Keypad +@186", "Keypad +@188", "Keypad +@190", "Keypad +@192"})
    args.insert(args.end(), {"--key", at});
  // A sound keeps its channel until the device has played it out, and the device plays in real time
  // while the passes run as fast as the machine goes: the passes before the visitors' sounds come
  // (from pass 585) wait until the device has played every sound a pass further, or up to the
  // game's clock, so the handyman's earlier sounds have ended and left channels free for them.
  args.insert(args.end(), {"--capture-wait", "570-584"});
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "100000"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""},
                                                        {"KVL_SOUND_CAPTURE", capture.string()}},
                                                       180);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  EXPECT_EQ(log.find("up to the game's clock within"), std::string::npos) << log;  // no wait ran out
  // The handyman's idle and patrol sounds (one chance in 16 a turn) came out of the device, and so
  // did the visitors' own.
  const std::string chunks = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  EXPECT_GE(ChunksOf(capture, kvl::kit::StaffSoundSample().data), 1) << chunks;
  EXPECT_GE(ChunksOf(capture, kvl::kit::VisitorSoundSample().data), 1) << chunks;
}

// The loop's chunks in a capture with stereo panning: the main loop's pass each was pulled in (the
// capture log's last "pass N" before it) and the pan it was played with ("to L R" of the stereo
// log, whose lines of a stream come in the order of that stream's lines in the capture log).
struct PannedChunk {
  int pass;
  float left, right;
};
std::vector<PannedChunk> PannedChunksOf(const fs::path& capture, const std::vector<uint8_t>& sample) {
  const std::string wave(sample.begin(), sample.end()), raw = kvl::test::ReadFile(capture);
  const std::string text = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  const std::string panned = kvl::test::ReadFile(fs::path(capture.string() + ".stereo.log"));
  std::map<unsigned, std::vector<std::pair<float, float>>> pans;
  for (size_t at = 0; at < panned.size();) {
    const size_t end = std::min(panned.find('\n', at), panned.size());
    unsigned stream = 0;
    float fromL = 0, fromR = 0, toL = 0, toR = 0;
    if (std::sscanf(panned.c_str() + at, "stream %u rate %*u frames %*u ms %*d from %f %f to %f %f", &stream, &fromL,
                    &fromR, &toL, &toR) == 5)
      pans[stream].emplace_back(toL, toR);
    at = end + 1;
  }
  std::map<unsigned, size_t> seen;
  std::vector<PannedChunk> found;
  int pass = -1;
  size_t offset = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    unsigned stream = 0, bytes = 0;
    if (std::sscanf(line.c_str(), "pass %d", &pass) == 1) continue;
    if (std::sscanf(line.c_str(), "stream %u rate %*u bits %*u channels %*u bytes %u", &stream, &bytes) != 2) continue;
    if (bytes == 0 || offset + bytes > raw.size()) break;
    const size_t index = seen[stream]++;
    if (wave.find(raw.substr(offset, std::min<size_t>(bytes, 64))) != std::string::npos && index < pans[stream].size())
      found.push_back({pass, pans[stream][index].first, pans[stream][index].second});
    offset += bytes;
  }
  return found;
}

// The pans of the loop's chunks pulled from pass `from` to `to` of the park.
std::vector<std::pair<float, float>> PansBetween(const std::vector<PannedChunk>& chunks, int from, int to) {
  std::vector<std::pair<float, float>> pans;
  for (const PannedChunk& c : chunks)
    if (c.pass >= from + kvl::test::kParkLater && c.pass <= to + kvl::test::kParkLater)
      pans.emplace_back(c.left, c.right);
  return pans;
}

// The free camera's flying eye turned round in place hears a sound that stands still from the other
// side: with the ear at the eye, the sound's direction from the ear stays and the ear's right turns
// into its left, so the left and right gains of the loop trade places. An ear halfway to the ground
// point the eye looks at would go round with the look and hear it from elsewhere.
TEST(FreeCameraSounds, TheFlyingEyeTurnedRoundHearsFromTheOtherSide) {
  kvl::test::TempDir dir;
  fs::create_directories(dir / "home");
  kvl::kit::GameData kit = kvl::kit::Minimal();
  // The loop on the ground ahead of the camera's first view and to its side.
  kvl::kit::AddSceneryLoop(kit, 505, 180);
  const fs::path data = kvl::test::FreshDataFolder(std::move(kit), dir / "data");
  std::ofstream(data / "launcher.ini", std::ios::app) << "free_camera=1\nsound_panning=1\n";
  const fs::path capture = dir / "capture";
  // Tab at pass 12 takes the eye up where the camera is; Left, held from pass 100 for 68 passes of
  // 30.8 ms at 0.0015 a millisecond, turns it round (by 3.14160), and it settles some 25 passes
  // later. The pans are read where the eye stands still.
  constexpr int kTab = 12, kTurn = 100, kTurned = kTurn + 68, kEnd = 260;
  using kvl::test::At;
  using kvl::test::During;
  std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",
                                   "--frames",     std::to_string(kEnd + kvl::test::kParkLater),
                                   "--resolution", "640x480",     "--windowed", "--move",
                                   "320,240" + At(10)};
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  args.insert(args.end(), {"--key", "tab" + At(kTab), "--hold", "Left" + During(kTurn, kTurned)});
  // The device plays in real time, while the passes run as fast as the machine goes: the last eight
  // passes of each stretch read wait until it has played the loop up to the game's clock, or a pass
  // further than it had, so each stretch holds some of the loop's chunks however busy the machine is.
  for (const int end : {kTurn - 1, kEnd})
    args.insert(args.end(), {"--capture-wait", std::to_string(end - 7 + kvl::test::kParkLater) + "-" +
                                                   std::to_string(end + kvl::test::kParkLater)});
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "30800"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""},
                                                        {"KVL_SOUND_CAPTURE", capture.string()}},
                                                       120);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  EXPECT_EQ(log.find("up to the game's clock within"), std::string::npos) << log;  // no wait ran out
  const std::string stereo = kvl::test::ReadFile(fs::path(capture.string() + ".stereo.log"));
  const std::vector<PannedChunk> chunks = PannedChunksOf(capture, kvl::kit::SceneryLoopSample().data);
  const std::vector<std::pair<float, float>> before = PansBetween(chunks, kTab + 30, kTurn - 1),
                                              after = PansBetween(chunks, kTurned + 40, kEnd);
  ASSERT_FALSE(before.empty()) << stereo;
  ASSERT_FALSE(after.empty()) << stereo;
  for (const auto& pan : before) EXPECT_EQ(pan, before.front()) << stereo;
  for (const auto& pan : after) EXPECT_EQ(pan, after.front()) << stereo;
  const auto [left, right] = before.front();
  // The loop stands to one side of the eye, and turned round the eye hears it from the other.
  EXPECT_LT(std::min(left, right), 0.9f) << stereo;
  EXPECT_NEAR(after.front().first, right, 0.002) << stereo;
  EXPECT_NEAR(after.front().second, left, 0.002) << stereo;
}

// A scenery sound bound to an area (a strip 100,000 units deep and no width, at x 505) is heard from
// the strip's point nearest the listener, who stands level with its middle part and within the loop's
// 2,000 units of it. The strip's ends lie some 50,000 units away, out of hearing: a sound held at
// either end stays silent.
TEST(BoundedScenerySounds, ALoopBoundToAStripIsHeardFromTheStripsNearestPoint) {
  kvl::test::TempDir dir;
  fs::create_directories(dir / "home");
  kvl::kit::GameData kit = kvl::kit::Minimal();
  kvl::kit::AddBoundedSceneryLoop(kit, 505, -50000, 0, 100000);
  const fs::path data = kvl::test::FreshDataFolder(std::move(kit), dir / "data");
  const fs::path capture = dir / "capture";
  constexpr int kEnd = 100;
  std::vector<std::string> args = {"--data",   data.string(), "--play",       "eur",     "--frames",
                                   std::to_string(kEnd + kvl::test::kParkLater), "--resolution", "640x480",
                                   "--windowed"};
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  // The device plays in real time, while the passes run as fast as the machine goes: the last eight
  // passes wait until it has played every sound up to the game's clock, or a pass further than it had.
  args.insert(args.end(), {"--capture-wait", std::to_string(kEnd - 7 + kvl::test::kParkLater) + "-" +
                                                 std::to_string(kEnd + kvl::test::kParkLater)});
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "30800"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""},
                                                        {"KVL_SOUND_CAPTURE", capture.string()}},
                                                       120);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_EQ(r.exitCode, 0) << r.err << log;
  EXPECT_NE(log.find("sound: pass " + std::to_string(kEnd + kvl::test::kParkLater) +
                     " began once the device had kept up with the game's clock"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("up to the game's clock within"), std::string::npos) << log;  // no wait ran out
  EXPECT_GE(ChunksOf(capture, kvl::kit::SceneryLoopSample().data), 1)
      << "chunks of the strip's loop\n" << kvl::test::ReadFile(fs::path(capture.string() + ".log"));
}

}  // namespace
