// The kit's whole park frame at 1024 x 768, as the player sees it, in kvl_launcher_kit on the data
// folder kvl_kit_write makes. A first run on the 640 x 480 game plays the first hour's script: the
// paths, the flat ride with its queue and exit, a handyman, the coaster with its hill built through
// the editor, the park opened and a month played in which visitors come, queue and ride in the
// rain; leaving, the game saves the park. A second run on the 1024 x 768 game loads that park
// through the game's own lobby, load panel and level load, brings up the list of attractions and
// plays on, the main panel's cash and date, the visitors and the rain moving. The program times
// each park pass itself (KVL_FRAME_TIMES): render (the scene with the interface drawn over it) and
// present (the frame handed to the window), counted over the loaded park's passes, leaving out those
// that dumped a frame. The frames and the log must show the park: the laid paths, the interface's
// cash, the rides and the visitors. A quick run (KVL_BENCH_QUICK=1) saves the park as soon as the
// paths and the flat ride are laid, and times fewer passes.
// Needs a display: run it under tests/support/xvfb-run.sh for llvmpipe (or lavapipe).
// Usage: park_frame_bench [opengl|vulkan] [a folder to keep the runs' frames, logs and times in]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/park_items.h"
#include "tests/kit/text_fonts.h"
#include "tests/kit/visitor_sprites.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"

namespace {

using kvl::test::NumberAt;

namespace fs = std::filesystem;
namespace script = kvl::test::first_hour;

constexpr int kWidth = 1024, kHeight = 768;
// The script's places are on the 640 x 480 game; the interface and the view grow with the game.
constexpr double kScale = kWidth / 640.0;

// "X,Y" scaled to the larger game.
std::string ScalePoint(const std::string& point) {
  int x = 0, y = 0;
  if (std::sscanf(point.c_str(), "%d,%d", &x, &y) != 2) return point;
  return std::to_string(static_cast<int>(std::lround(x * kScale))) + "," +
         std::to_string(static_cast<int>(std::lround(y * kScale)));
}

// The script with every pointer place scaled: "--click X,Y@N", "--move", "--rclick" and
// "--drag X0,Y0-X1,Y1@N".
std::vector<std::string> Scaled(const std::vector<std::string>& input) {
  std::vector<std::string> out = input;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const std::string& option = out[i];
    if (option != "--click" && option != "--move" && option != "--rclick" && option != "--drag") continue;
    std::string& value = out[i + 1];
    const size_t at = value.find('@');
    const std::string places = value.substr(0, at), tail = at == std::string::npos ? "" : value.substr(at);
    const size_t dash = option == "--drag" ? places.find('-') : std::string::npos;
    value = dash == std::string::npos ? ScalePoint(places) + tail
                                      : ScalePoint(places.substr(0, dash)) + "-" + ScalePoint(places.substr(dash + 1)) + tail;
    ++i;
  }
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rest of the line after the text's first appearance, empty without it.
std::string After(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const size_t from = at + text.size();
  return log.substr(from, log.find('\n', from) - from);
}

// The passes that dumped a frame (their present reads the picture back), as the log tells.
std::map<int, fs::path> DumpedPasses(const std::string& log, const fs::path& folder) {
  std::map<int, fs::path> passes;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t p = log.find("(pass ", at);
    if (p == std::string::npos) break;
    passes[std::atoi(log.c_str() + p + 6)] = folder / log.substr(at + 7, 14);
  }
  return passes;
}

struct Figures {
  int frames = 0;
  double whole = 0, render = 0, present = 0, best = 1e9, worst = 0;
};

// The park passes from `from` up to `to` that dumped no frame, from the program's own times.
Figures Measure(const std::string& times, int from, int to, const std::map<int, fs::path>& dumped) {
  Figures f;
  std::istringstream lines(times);
  std::string line;
  std::set<int> seen;
  while (std::getline(lines, line)) {
    int pass = 0;
    long long whole = 0, render = 0, present = 0;
    if (std::sscanf(line.c_str(), "pass %d whole %lld render %lld present %lld", &pass, &whole, &render, &present) != 4)
      continue;
    if (pass < from || pass >= to || dumped.count(pass) || !seen.insert(pass).second) continue;
    const double frame = (render + present) / 1000.0;
    ++f.frames;
    f.whole += whole / 1000.0;
    f.render += render / 1000.0;
    f.present += present / 1000.0;
    f.best = std::min(f.best, frame);
    f.worst = std::max(f.worst, frame);
  }
  if (f.frames) f.whole /= f.frames, f.render /= f.frames, f.present /= f.frames;
  return f;
}

// Pixels of the frame of a kit colour's hue.
int CountNear(const kvl::test::FrameShot& f, const kvl::kit::Rgba& c) {
  int n = 0;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) n += kvl::test::OfHue(f.At(x, y), c.r, c.g, c.b);
  return n;
}

struct Run {
  kvl::test::ChildResult result;
  std::string log;
};

// One run of the program on the data folder at a game size; the log is kept and its file removed.
Run Play(const fs::path& dir, const std::string& renderer, const std::string& size, int passes,
         const std::vector<std::string>& input, const std::vector<std::string>& extra,
         const std::map<std::string, std::string>& env, int timeoutSeconds) {
  std::vector<std::string> args = {"--data", (dir / "data").string(), "--play", "eur", "--frames", std::to_string(passes),
                                   "--renderer", renderer, "--resolution", size, "--windowed"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), input.begin(), input.end());
  std::map<std::string, std::string> all = {{"SDL_AUDIO_DRIVER", "dummy"},
                                            {"HOME", (dir / "home").string()},
                                            {"XDG_DATA_HOME", (dir / "xdg").string()},
                                            {"KVL_GAME_DIR", ""}};
  all.insert(env.begin(), env.end());
  Run run{kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, all, timeoutSeconds), {}};
  const fs::path logFile = dir / "data" / "logs" / "launcher.log";
  run.log = ReadFile(logFile);
  std::error_code ignored;
  fs::remove(logFile, ignored);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = BenchQuick();
  const std::string renderer = argc > 1 && std::strcmp(argv[1], "vulkan") == 0 ? "vulkan" : "opengl";
  const char* tmp = std::getenv("TMPDIR");
  const bool keep = argc > 2;
  const fs::path dir = keep ? fs::path(argv[2])
                            : fs::path(tmp && *tmp ? tmp : "/tmp") / ("park_frame_bench_" + std::to_string(getpid()));
  std::error_code ignored;
  for (const char* old : {"data", "frames", "home", "xdg", "times.txt", "build.log", "park.log"}) fs::remove_all(dir / old, ignored);
  fs::create_directories(dir / "home");
  const fs::path frames = dir / "frames", times = dir / "times.txt";

  // The data folder as anyone would make it: the kit's writer, from the command line.
  const kvl::test::ChildResult written = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {(dir / "data").string()}, {}, 120);
  if (written.exitCode != 0) {
    std::fprintf(stderr, "kvl_kit_write failed: %s%s\n", written.out.c_str(), written.err.c_str());
    return 1;
  }

  // The first run builds the park on the 640 x 480 game, where the script's places are: the whole
  // month (stopped with the ride's panel up, before the script's own save), or (quick) the paths
  // and the flat ride. Leaving, the game saves the park as "autosave".
  std::vector<std::string> build = quick ? script::IntoThePark() : script::MonthInput();
  if (quick) {
    const std::vector<std::string> more = script::BuildThePark();
    build.insert(build.end(), more.begin(), more.end());
  }
  const int buildPasses = quick ? script::kParkBuilt + 20 : script::month::kSave - 10;
  const Run built = Play(dir, renderer, "640x480", buildPasses, build, {}, {{"KVL_FIXED_CLOCK", "250000"}}, quick ? 100 : 400);
  if (keep) std::ofstream(dir / "build.log") << built.log;
  if (built.result.exitCode != 0 || built.log.find("debug: level left after ") == std::string::npos) {
    std::fprintf(stderr, "the park was not built (%d): %s\n%s\n", built.result.exitCode, built.result.err.c_str(),
                 built.log.c_str());
    return 1;
  }

  // The second run on the 1024 x 768 game: the way in, Escape for the main menu, its load item and
  // the load panel's first row (the interface grows with the game: the 640 x 480 places scaled), the
  // pointer moved off the panels, then the list of attractions (A) up over the park.
  constexpr int kLoad = 88, kList = 100;
  const int from = kList + 10, timed = quick ? 40 : 400, to = from + timed;
  const std::vector<std::string> load = Scaled(
      {"--click", "415,37@20", "--key", "return@30", "--move", "320,240@40", "--key", "esc@80", "--click", "320,11@83",
       "--click", "150,77@" + std::to_string(kLoad), "--move", "300,300@95", "--key", "a@" + std::to_string(kList)});
  const Run park = Play(dir, renderer, std::to_string(kWidth) + "x" + std::to_string(kHeight), to, load,
                        {"--dump-frames", frames.string(), "--dump-every", quick ? "10" : "50"},
                        {{"KVL_FIXED_CLOCK", "100000"}, {"KVL_FRAME_TIMES", times.string()}}, quick ? 100 : 300);
  if (keep) std::ofstream(dir / "park.log") << park.log;
  if (park.result.exitCode != 0) {
    std::fprintf(stderr, "the game failed (%d): %s\n%s\n", park.result.exitCode, park.result.err.c_str(), park.log.c_str());
    return 1;
  }
  const std::map<int, fs::path> dumped = DumpedPasses(park.log, frames);
  const Figures f = Measure(ReadFile(times), from, to, dumped);

  // The work happened: every timed pass was a park pass; the frames show the laid paths, the
  // visitors (in the month) and the main panel's cash; the park left holds its attractions.
  const kvl::kit::Rgba pathColour = kvl::kit::KitPathColour(), visitorColour = kvl::kit::VisitorSpriteColour(0);
  int paths = 0, visitors = 0, shots = 0;
  long long cash = -1;
  for (const auto& [pass, frame] : dumped) {
    if (pass < from || pass >= to) continue;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    if (shot.w != kWidth || shot.h != kHeight) continue;
    ++shots;
    paths = std::max(paths, CountNear(shot, pathColour));
    visitors = std::max(visitors, CountNear(shot, visitorColour));
    cash = std::max(cash, NumberAt(shot, 96, 48, 320, 112));
  }
  int attractions = 0, guests = 0;
  std::sscanf(After(park.log, "debug: park left on ").c_str(), "%*s with %d attractions, %d visitors", &attractions, &guests);

  const int left = static_cast<int>(
      std::count_if(dumped.begin(), dumped.end(), [&](const auto& d) { return d.first >= from && d.first < to; }));
  std::printf("kit park frame %d x %d on %s, loaded through the game's level load: passes %d to %d (%d timed, %d dumped "
              "left out)\n",
              kWidth, kHeight, renderer == "vulkan" ? "Vulkan" : "OpenGL", from, to - 1, f.frames, left);
  std::printf("whole park %7.2f ms a frame (render %.2f + present %.2f), best %.2f, worst %.2f; the whole pass with the "
              "game's steps %.2f\n",
              f.render + f.present, f.render, f.present, f.best, f.worst, f.whole);
  std::printf("frames checked %d: path pixels %d, visitor pixels %d, cash %lld; the park left with %d attractions and %d "
              "visitors\n",
              shots, paths, visitors, cash, attractions, guests);
  bool good = f.frames == timed - left && shots > 0 && paths > 3000 && cash > 0;
  good = good && attractions >= (quick ? 4 : 5) && (quick || (guests > 20 && visitors > 200));
  if (!good) {
    std::fprintf(stderr, "the park was not played as scripted (%d frames timed of %d)\n%s\n", f.frames, timed - left,
                 park.log.c_str());
    return 1;
  }
  if (!keep) fs::remove_all(dir, ignored);
  return 0;
}
