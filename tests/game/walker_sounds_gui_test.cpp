// The walkers' own sounds where a player hears them: the kit's park, laid out, given a handyman from
// the hire panel and opened, played by kvl_launcher_kit under Xvfb with the staff's category and
// the visitors' own events in its global sounds; the sound device's capture holds the handyman's
// idle and patrol sounds and the visitors' sounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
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
  // The handyman's idle and patrol sounds (one chance in 16 a turn) came out of the device, and so
  // did the visitors' own.
  const std::string chunks = kvl::test::ReadFile(fs::path(capture.string() + ".log"));
  EXPECT_GE(ChunksOf(capture, kvl::kit::StaffSoundSample().data), 1) << chunks;
  EXPECT_GE(ChunksOf(capture, kvl::kit::VisitorSoundSample().data), 1) << chunks;
}

}  // namespace
