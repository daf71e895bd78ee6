/*
 * Starts programs as child processes for tests and gathers their output, exit code and resource
 * use. The longer RunChild does the work: it builds the arguments and environment, forks, reads
 * both pipes until they close or the time runs out, then reaps the child. WriteKitFolder runs
 * through it, and the two environment builders return maps in the form it takes.
 * WithoutOverridingModes changes what children started from its thread may do, so RunChild has to
 * be called inside its work.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace kvl::test {

namespace {

// The share of a core each runnable task gets now: 1 on a machine loaded below its cores, less on
// one loaded past them (the last minute's load average against the cores the system has).
double QuietShare() {
  // Stays 0 when the file cannot be opened or parsed, which gives a full share.
  double load = 0;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  const double cores = std::max(1, get_nprocs());
  // A load of 16 on 8 cores gives 0.5, so 200 ms of waiting counts as 100 ms.
  return load > cores ? cores / load : 1.0;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds) {
  return RunChild(program, args, env, timeoutSeconds, ChildWatch{});
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds, const ChildWatch& watch) {
  ChildResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;

  // Inherited entries that env names are left out here, so an override never appears twice, and an
  // empty value, not added back below, removes its variable.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (env.count(key) == 0) envText.push_back(entry);
  }
  for (const auto& [key, value] : env)
    if (!value.empty()) envText.push_back(key + "=" + value);
  // These hold pointers into envText and argText, which must not change from here until execve.
  std::vector<char*> envp, argv;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = args;
  argText.insert(argText.begin(), program);
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    // The copies made by dup2 lack close-on-exec, so they survive execve while the original pipe
    // ends close.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Leaves without the parent's exit handlers or a second flush of its copied stdio buffers.
    _exit(127);
  }
  // While the parent held a write end, its reads would never meet end of file.
  close(outPipe[1]);
  close(errPipe[1]);

  // The ceiling is for a child that hangs: at least 240 s of a quiet machine's time. On a machine
  // loaded past its cores a window child drawing in software gets only its share of them, so the
  // time counted is the time passed times that share; a wall-clock ceiling of ten times the limit
  // ends even a hang on a machine that never quietens.
  const double limit = std::max(timeoutSeconds, 240);
  const auto started = std::chrono::steady_clock::now();
  auto last = started;
  double counted = 0;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // The default 60 s becomes a limit of 240: at a share of 0.5 that lasts 480 s, and at any share
  // no more than about 2400 s.
  while (open > 0 && counted < limit && std::chrono::steady_clock::now() - started < std::chrono::duration<double>(10 * limit)) {
    if (poll(fds, 2, 200) < 0 && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    counted += std::chrono::duration<double>(now - last).count() * QuietShare();
    last = now;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is read too, so that leftover output is drained and the final read of 0 closes the
      // pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor.
        fds[i].fd = -1;
        --open;
      }
    }
    // Runs on the reading thread, so a slow watch delays the reading; output ends a poll early, so
    // calls can come closer together than 200 ms.
    if (watch && open > 0) watch(static_cast<int>(pid), result.out, result.err);
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  // A pipe still open means the loop gave up. The killed child is still reaped below, and its
  // exitCode stays -1.
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  rusage usage {};
  // wait4 reaps the child and also gives its own usage, apart from that of other children.
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.maxRssKiB = usage.ru_maxrss;
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return result;
}

std::string WriteKitFolder(const std::string& writer, const std::filesystem::path& data) {
  const ChildResult written = RunChild(writer, {data.string()}, {}, 120);
  if (written.exitCode == 0) return {};
  return "the kit writer exited " + std::to_string(written.exitCode) + "\n" + written.out + written.err;
}

std::map<std::string, std::string> KitPlayEnvironment(const std::filesystem::path& dir) {
  // RunChild takes the empty KVL_GAME_DIR as a removal, so a value set in the tester's shell does
  // not reach the game.
  return {{"KVL_FIXED_CLOCK", "100000"},
          {"SDL_AUDIO_DRIVER", "dummy"},
          {"HOME", (dir / "home").string()},
          {"XDG_DATA_HOME", (dir / "xdg").string()},
          {"KVL_GAME_DIR", ""}};
}

std::map<std::string, std::string> LauncherRunEnvironment(const std::filesystem::path& dir) {
  // Throws when a folder cannot be made; the xdg folder is only named, not made.
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "tmp");
  return {{"HOME", (dir / "home").string()},
          {"XDG_DATA_HOME", (dir / "xdg").string()},
          {"TMPDIR", (dir / "tmp").string()},
          {"KVL_GAME_DIR", ""}};
}

// A dropped capability cannot return to the bounding set, hence the throwaway thread. The cut
// takes effect at execve: work's own file access keeps root's rights, and only programs it starts
// lose them. An exception leaving work would end the process.
std::string WithoutOverridingModes(const std::function<void()>& work) {
  std::string failed;
  std::thread([&] {
    if (geteuid() == 0) {
      // Both must go, as either one alone lets root read files whose mode forbids it.
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
          failed = std::string("the bounding set keeps ") +
                   (capability == CAP_DAC_OVERRIDE ? "CAP_DAC_OVERRIDE" : "CAP_DAC_READ_SEARCH") + ": " +
                   std::strerror(errno);
          return;
        }
      }
    }
    work();
  }).join();
  return failed;
}

}  // namespace kvl::test
