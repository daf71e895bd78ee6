// A server that floods the game with header-only replies, where the player meets it:
// kvl_launcher_kit under Xvfb in the kit's lobby logs in against the loopback server, whose every
// connection gets eight million empty chat pushes before its first reply. The line over its cap ends
// and the game shows its server error, the memory stays flat, the log stays within its limit with
// the repeated lines counted, and the game plays every pass it was given. Nothing is sent anywhere
// but 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/loom_server.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFlood = 8000000;

kvl::kit::LoomServerSwitches Flooding() {
  kvl::kit::LoomServerSwitches switches;
  switches.flood_headers = kFlood;
  switches.flood_first = true;
  return switches;
}

// A "VmRSS:" or "VmHWM:" figure of a process in KiB; 0 when it cannot be read.
long StatusKiB(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class OnlineFloodRoad : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle;
    jungle.Island(3, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    for (const char* service : {"Login", "News", "City"})
      kit.Sam("data:online.sam").Set(std::string("OnlineInfo.") + service + "Port", static_cast<int>(server_.Port()));
    const std::pair<uint32_t, const char16_t*> rows[] = {
        {236, u"Online login"}, {237, u"Name"},       {238, u"Password"}, {244, u"Connecting"},
        {245, u"Settings"},     {246, u"Game news"},  {247, u"Server news"},
    };
    for (const auto& [row, text] : rows) kit.Text(1006, row, text);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
    fs::create_directories(dir_ / "home");
  }
  std::string Log() const { return kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log"); }

  kvl::kit::LoomServer server_{Flooding()};
  kvl::test::TempDir dir_;
};

// The login of the login road test (a click on the kit player's slot, the lobby menu's log-in row,
// a name and a password); the login's reply never comes through the flood.
TEST_F(OnlineFloodRoad, AHeaderOnlyFloodEndsTheLineAndTheGameGoesOn) {
  constexpr int kFrames = 160;
  const std::vector<std::string> args = {
      "--data",     (dir_ / "data").string(), "--play",        "eur",       "--frames", std::to_string(kFrames),
      "--renderer", "opengl",                 "--resolution",  "640x480",   "--windowed", "--online-server",
      "127.0.0.1",  "--dump-frames",          (dir_ / "frames").string(), "--click", "415,37@20", "--key",
      "esc@40",     "--click",                "320,12@46",     "--type",    "ann@50",   "--key", "tab@56",
      "--type",     "secret-pw\\r@58"};
  long before_flood = 0, most_rss = 0, hwm = 0;
  const kvl::test::ChildResult r = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, args,
      {{"KVL_FIXED_CLOCK", "31000"},
       {"SDL_AUDIO_DRIVER", "dummy"},
       {"HOME", (dir_ / "home").string()},
       {"XDG_DATA_HOME", (dir_ / "xdg").string()},
       {"KVL_GAME_DIR", ""}},
      120, [&](int pid, const std::string&, const std::string&) {
        const long rss = StatusKiB(pid, "VmRSS:");
        if (rss <= 0) return;
        if (server_.FloodWritten() == 0) before_flood = rss;
        most_rss = std::max(most_rss, rss);
        hwm = std::max(hwm, StatusKiB(pid, "VmHWM:"));
      });
  const std::string log = Log();
  std::printf("flood: %llu pushes written before the client left; RSS before the flood %ld KiB, most %ld KiB, "
              "high-water mark %ld KiB; log %zu bytes, stderr %zu bytes\n",
              static_cast<unsigned long long>(server_.FloodWritten()), before_flood, most_rss, hwm, log.size(),
              r.err.size());

  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);

  // The connection that took the flood ended over its cap and said so; the game showed its error.
  const size_t ended = log.find("ended: the replies waiting for the game passed 4096");
  ASSERT_NE(ended, std::string::npos) << log.substr(0, 20000);
  EXPECT_NE(log.find("interface: message box up", ended), std::string::npos) << log.substr(ended, 20000);
  EXPECT_EQ(log.find("ONLINE LOGIN: Authorization OK"), std::string::npos);
  // The server notes a flood cut short once it sees the connection closed, on its own thread.
  EXPECT_TRUE(server_.WaitForAllClosed(60000)) << "the game's connections stayed open";
  EXPECT_GE(server_.FloodsCutShort(), 1) << "the client left a flood before its end";
  EXPECT_LT(server_.FloodWritten(), kFlood / 4);

  // The pushes the game took are logged three times and then counted, on the file and on stderr.
  const std::string push = " reply type 302 status 0 to request 0 (0 bytes)";
  EXPECT_LE(Count(log, push), 12) << "a few copies per connection at most";
  EXPECT_NE(log.find("(the line above was repeated "), std::string::npos);
  EXPECT_LE(Count(r.err, push), 12);
  EXPECT_LE(log.size(), size_t{5000000});

  // Memory stays flat: the flood adds no more than a few megabytes to what the lobby took.
  ASSERT_GT(before_flood, 0);
  EXPECT_LT(hwm - before_flood, 48 * 1024) << "KiB";

  // Every pass was played: frames were drawn after the flood, up to the last pass.
  EXPECT_NE(log.find("(pass " + std::to_string(kFrames) + ")", ended), std::string::npos);
  EXPECT_NE(log.find("stopping after " + std::to_string(kFrames) + " passes", ended), std::string::npos);
}

}  // namespace
