// A bank sample held as MPEG audio where a player hears it: the kit's park, its music an MPEG
// layer II stream, played by kvl_launcher_kit under Xvfb; the sound device's capture holds the
// stream decoded, as another decoder (libavcodec's) decodes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// The sizes of the chunks the device pulled, in order, from the capture's log ("stream ... N").
std::vector<size_t> ChunkSizes(const fs::path& captureLog) {
  std::vector<size_t> sizes;
  const std::string text = kvl::test::ReadFile(captureLog);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("stream ", 0) == 0) sizes.push_back(std::strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10));
  }
  return sizes;
}

// Whether the samples stand somewhere in the decoded stream, each within 2 of it (the two decoders
// round apart by that much at most).
bool InStream(const int16_t* samples, size_t count, const std::vector<int16_t>& stream) {
  for (size_t at = 0; at + count <= stream.size(); ++at) {
    size_t i = 0;
    while (i < count && std::abs(samples[i] - stream[at + i]) <= 2) ++i;
    if (i == count) return true;
  }
  return false;
}

TEST(ParkMpegMusic, TheParksMpegMusicIsDecodedAndPlayed) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkMpegMusic(kit);
  kit.WriteDataFolder(data, kvl::kit::Edition::Eur);
  kvl::kit::PlayablePlayerFolder(data, kvl::kit::Edition::Eur);
  fs::create_directories(dir / "home");
  const fs::path capture = dir / "capture";
  std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",      "--frames", "160",
                                   "--renderer",   "opengl",      "--resolution", "640x480", "--windowed"};
  const std::vector<std::string> in = kvl::test::first_hour::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  // The music begins as the park comes up (pass 61). The device plays in real time while the passes
  // run as fast as the machine goes, so passes 70 to 84 each wait until the device has played every
  // sound up to the game's clock, or a pass further than it had: by then a second and a half of the
  // music at least, some fourteen chunks, however busy the machine is.
  args.insert(args.end(), {"--capture-wait", "70-84"});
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
  // The passes waited, and no wait ran out.
  EXPECT_NE(log.find("sound: pass 84 began once the device had kept up with the game's clock"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("up to the game's clock within"), std::string::npos) << log;

  // The stream as libavcodec decodes it; the game's decoder starts the loop at its first frame.
  const std::vector<int16_t> decoded = kvl::kit::DecodeWithLibav(kvl::kit::ParkMpegMusicSample().data, false);
  ASSERT_FALSE(decoded.empty());
  const std::string raw = kvl::test::ReadFile(capture);
  size_t offset = 0, music = 0, loud = 0;
  for (size_t bytes : ChunkSizes(fs::path(capture.string() + ".log"))) {
    if (bytes < 64 || offset + bytes > raw.size()) break;
    std::vector<int16_t> head(16);
    std::memcpy(head.data(), raw.data() + offset, 32);
    if (InStream(head.data(), head.size(), decoded)) {
      ++music;
      for (int16_t s : head) loud += std::abs(s) > 1000;
    }
    offset += bytes;
  }
  EXPECT_GE(music, 10u) << "chunks of the decoded music in the capture\n" << log;
  EXPECT_GT(loud, 0u) << "the music is not silence";
}

}  // namespace
