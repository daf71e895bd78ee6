// Which libraries a real run of the program has loaded when it ends: FFmpeg's are opened only for a
// film or the Licences panel, so the informational options, an import and the launcher window's
// first frame load none of them.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct EndedRun {
  int exitCode = -1;
  std::string maps;     // /proc/<pid>/maps as the process ended
  std::string failure;  // why the run could not be watched to its end; empty when it was
};

// Runs the program with `args` and the current environment changed by `env`, its output in files of
// `scratch`. The child is traced only so that it stops as it exits (PTRACE_O_TRACEEXIT), its memory
// still mapped, for its maps to be read; every signal it gets is passed on.
EndedRun RunToItsEnd(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                     const fs::path& scratch) {
  EndedRun run;
  std::vector<std::string> envText, argText = args;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (env.count(entry.substr(0, entry.find('='))) == 0) envText.push_back(entry);
  }
  for (const auto& [key, value] : env)
    if (!value.empty()) envText.push_back(key + "=" + value);
  argText.insert(argText.begin(), KVL_LAUNCHER_EXE);
  std::vector<char*> envp, argv;
  for (std::string& e : envText) envp.push_back(e.data());
  for (std::string& a : argText) argv.push_back(a.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);
  const std::string outPath = (scratch / "out").string(), errPath = (scratch / "err").string();

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Stopped at the start of the new program.
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    run.failure = WIFEXITED(status) && WEXITSTATUS(status) == 126
                      ? "the child may not be traced here (PTRACE_TRACEME refused)"
                      : "the child did not stop at its start (wait status " + std::to_string(status) + ")";
    return run;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);

  constexpr int kBoundSeconds = 240;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
  bool exitSeen = false;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.failure = "the run did not end within " + std::to_string(kBoundSeconds) + " s; it had printed: " +
                      kvl::test::ReadFile(errPath);
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (got != pid) {
      run.failure = "waiting for the child failed";
      return run;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      exitSeen = true;
      run.maps = kvl::test::ReadFile("/proc/" + std::to_string(pid) + "/maps");
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    } else {
      ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
    }
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (!exitSeen) run.failure = "the child ended without its exit stop; it printed: " + kvl::test::ReadFile(errPath);
  return run;
}

// The libraries of FFmpeg among a process's mappings, one path a line.
std::string FfmpegMapped(const std::string& maps) {
  static const std::regex library(R"(\S*/lib(av(codec|format|util|filter|device)|sw(scale|resample)|postproc)\.so\S*)");
  std::string found;
  for (std::sregex_iterator it(maps.begin(), maps.end(), library), end; it != end; ++it)
    if (found.find(it->str()) == std::string::npos) found += it->str() + "\n";
  return found;
}

// The middle of the launcher window's Licences button, the right-most of its top row.
std::string LicencesClick(const fs::path& scratch, int frame) {
  float width = 0;
  {
    kvl::ui::ImporterBackend closed(scratch.string());
    SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
      kvl::ui::LauncherUi measure(renderer, closed);
      width = measure.ui.ButtonWidth("Licences", 0);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  return std::to_string(925 - 24 - width / 2) + ",41@" + std::to_string(frame);
}

// --version, --help, an import and the launcher window's first frame end with no FFmpeg library
// mapped; a click on Licences, whose FFmpeg row asks the library its licence, maps libavcodec (which
// shows the maps are read where FFmpeg would appear).
TEST(LazyLibraries, FfmpegIsLoadedOnlyWhenTheLicencesPanelAsksForIt) {
  kvl::test::TempDir home;
  const fs::path data = home / "data";
  fs::create_directories(home / "home");
  fs::create_directories(home / "tmp");
  fs::create_directories(home / "drop");
  std::ofstream(home / "drop" / "readme.txt") << "a file of no game";
  const std::map<std::string, std::string> env = kvl::test::LauncherRunEnvironment(home.path());
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"--version", {"--version"}, 0},
      {"--help", {"--help"}, 0},
      {"--import", {"--data", data.string(), "--import", (home / "drop").string()}, 1},
      {"the window's first frame", {"--data", data.string(), "--frames", "1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EndedRun run = RunToItsEnd(c.args, env, home.path());
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.maps.find("/libc.so"), std::string::npos) << run.maps;
    EXPECT_EQ(FfmpegMapped(run.maps), "");
  }

  const EndedRun licences =
      RunToItsEnd({"--data", data.string(), "--frames", "4", "--window-click", LicencesClick(home / "scratch", 2)},
                  env, home.path());
  ASSERT_EQ(licences.failure, "");
  EXPECT_EQ(licences.exitCode, 0);
  EXPECT_NE(FfmpegMapped(licences.maps).find("/libavcodec.so"), std::string::npos) << licences.maps;
}

}  // namespace
