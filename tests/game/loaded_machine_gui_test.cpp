// One script, one game, on any machine: the kit's park played by kvl_launcher_kit under Xvfb on the
// fixed clock twice, as the first hour starts it (a path from the gates, the flat ride with its
// queue, the park opened and sped up, then saved through the main menu), once as it comes and once
// squeezed onto one core that a busy loop shares, so that every pass takes far longer, while the
// real pointer is swept across the window, so that the display server's news come at passes no
// script names. Both runs save the same bytes and leave the same world.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/save/save_stream.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The rest of the line after the text's first appearance, empty without it.
std::string LineAfter(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const size_t from = at + text.size();
  return log.substr(from, log.find('\n', from) - from);
}

// The first hour's way in and its first building (see first_hour_script.h for the places), the
// park opened (Ctrl+O) and sped up to its top speed, then saved as "steady" through the main menu.
constexpr int kSave = 260, kEnd = 268;
std::vector<std::string> Script() {
  namespace script = kvl::test::first_hour;
  std::vector<std::string> input = script::IntoThePark();
  const std::vector<std::string> park = script::LayOutThePark();
  input.insert(input.end(), park.begin(), park.end());
  input.insert(input.end(), {"--hold", "ctrl@150-156", "--key", "o@152"});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", "Keypad +@" + std::to_string(158 + 2 * step)});
  input.insert(input.end(), {"--key", "esc@" + std::to_string(kSave - 17), "--click", "320,32@" + std::to_string(kSave - 14),
                             "--type", "steady@" + std::to_string(kSave - 12), "--click", "531,241@" + std::to_string(kSave)});
  return input;
}

// The last processor this process may run on.
int LastCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  int last = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) last = cpu;
  return last;
}

class LoadedMachine : public testing::Test {
 protected:
  // One run on its own data folder written by the kit's writer; answers the save's path and keeps
  // the log.
  fs::path Run(const std::string& name, int cpu, bool sweep = false) {
    const fs::path data = dir_ / name;
    EXPECT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, data), "");
    fs::create_directories(dir_ / "home");
    std::vector<std::string> args = {"--data", data.string(), "--play", "eur", "--frames", std::to_string(kEnd),
                                     "--renderer", "opengl", "--resolution", "640x480", "--windowed"};
    const std::vector<std::string> script = Script();
    args.insert(args.end(), script.begin(), script.end());
    std::string program = KVL_LAUNCHER_KIT_EXE;
    if (cpu >= 0) {
      args.insert(args.begin(), {"-c", std::to_string(cpu), program});
      program = "/usr/bin/taskset";
    }
    // The sweep: the display's real pointer put by the window's left and right edges in turn, a
    // few times a second (the window stands in the middle of the display).
    int swept = 0;
    const bool pointer = sweep && SDL_Init(SDL_INIT_VIDEO);
    const kvl::test::ChildWatch watch = [&](int, const std::string&, const std::string&) {
      if (!pointer) return;
      SDL_Rect bounds{};
      if (!SDL_GetDisplayBounds(SDL_GetPrimaryDisplay(), &bounds)) return;
      const float x = bounds.w / 2.0f + ((swept++ % 2) ? 316.0f : -316.0f);
      SDL_WarpMouseGlobal(x, bounds.h / 2.0f);
    };
    const kvl::test::ChildResult r = kvl::test::RunChild(program, args,
                                                         {{"KVL_FIXED_CLOCK", "250000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""}},
                                                         280, watch);
    if (pointer) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (sweep) {
      EXPECT_GT(swept, 10) << SDL_GetError();
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    logs_.push_back(kvl::test::ReadFile(data / "logs" / "launcher.log"));
    return data / "saves" / "eur" / "save" / "users" / "1Kit" / "jungle" / "steady.KVLS";
  }

  kvl::test::TempDir dir_;
  std::vector<std::string> logs_;
};

TEST_F(LoadedMachine, AThrottledRunPlaysTheSameGame) {
  const fs::path steady = Run("steady", -1);
  ASSERT_TRUE(fs::exists(steady)) << logs_.back();

  // The second run on one processor, which a busy loop of this process shares for as long as it
  // runs.
  const int cpu = LastCpu();
  std::atomic<bool> busy{true};
  std::thread spinner([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    while (busy.load(std::memory_order_relaxed)) {
    }
  });
  const fs::path squeezed = Run("squeezed", cpu, true);
  busy = false;
  spinner.join();
  ASSERT_TRUE(fs::exists(squeezed)) << logs_.back();

  // The park was opened and played: turns went by, and the same number in both.
  const std::string turns = LineAfter(logs_[0], "debug: level left after ");
  EXPECT_GT(std::atoi(turns.c_str()), 100) << logs_[0];
  EXPECT_EQ(LineAfter(logs_[1], "debug: level left after "), turns) << logs_[1];
  EXPECT_EQ(LineAfter(logs_[1], "debug: world digest "), LineAfter(logs_[0], "debug: world digest ")) << logs_[1];
  EXPECT_EQ(kvl::test::ReadFile(squeezed), kvl::test::ReadFile(steady))
      << kvl::test::SaveDifferences(steady, squeezed);
  // The advisor said the same lines, and his lines ran out at the same moments on his clock: a line
  // ends when his voice's sound has ended, which the sound library decides on the fixed clock at a
  // pass, never by how far the device has played it.
  const auto advisor = [](const std::string& log) {
    std::string lines;
    for (size_t at = log.find("advisor"); at != std::string::npos; at = log.find("advisor", at + 1)) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      if (line.rfind("advisor says line ", 0) == 0 || line.rfind("advisor's line ends at ", 0) == 0) lines += line + "\n";
      if (end == std::string::npos) break;
      at = end;
    }
    return lines;
  };
  EXPECT_NE(advisor(logs_[0]).find("advisor's line ends at "), std::string::npos) << logs_[0];
  EXPECT_EQ(advisor(logs_[1]), advisor(logs_[0]));
  // The display server's own pointer news were left out, and said so, in both.
  for (const std::string& log : logs_) EXPECT_NE(log.find("fixed clock: the window system's"), std::string::npos) << log;
}

}  // namespace
