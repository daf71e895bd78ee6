// Child processes start through posix_spawn: it gives each child its own working folder without
// moving the launcher's (which other threads use meanwhile), and hands over only an argument vector.
// Each child leads a process group of its own, so that a time-out or a stop ends whatever it started
// too (a script's build steps, a fake curl's sleep), not just the child itself.
#include "launcher/process.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_timer.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace kvl::proc {

namespace {

constexpr int kPollMs = 20;
// For a polite end before the child is forced, and again for the forced end to take effect: counted
// by the clock, since on a loaded machine each look at the group (a pass over /proc) and each nap
// take far longer than they say, and 150 looks once came to half a minute.
constexpr std::chrono::seconds kGrace{3};
constexpr size_t kPiece = 4096;

std::vector<char*> ArgPointers(const std::vector<std::string>& args) {
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (const std::string& arg : args) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The folder must be one the child can enter: told here, since a failed change inside the spawn
// reads the same as a missing program.
bool CanWorkIn(const std::string& folder, std::string& error) {
  struct stat st{};
  int failure = 0;
  if (stat(folder.c_str(), &st) != 0)
    failure = errno;
  else if (!S_ISDIR(st.st_mode))
    failure = ENOTDIR;
  else if (access(folder.c_str(), X_OK) != 0)
    failure = errno;
  if (failure == 0) return true;
  error = "cannot work in " + folder + ": " + strerror(failure);
  return false;
}

// What the child gets on its three standard streams.
struct Streams {
  int out = -1;  // the write end of the output pipe, or -1 for nothing
  bool mergeStderr = false;
  bool detached = false;  // a session of its own: it outlives the launcher and its terminal
};

// Starts the program; 0 with the reason (also SDL's error text) when it cannot be started.
pid_t Create(const std::vector<std::string>& args, const std::string& folder, const Streams& streams,
             std::string& error) {
  if (!folder.empty() && !CanWorkIn(folder, error)) {
    SDL_SetError("%s", error.c_str());
    return 0;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.out, STDOUT_FILENO);
    if (streams.mergeStderr) posix_spawn_file_actions_adddup2(&actions, streams.out, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!(streams.out >= 0 && streams.mergeStderr))
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // The child starts with no blocked signals and with the usual meaning of the ones a polite end and
  // a closed pipe send, whatever this process does with them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own (the group's id is the child's): the whole group is ended together.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      (streams.detached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP));

  std::vector<char*> argv = ArgPointers(args);
  pid_t pid = 0;
  const int failure = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    error = "cannot start " + args[0] + ": " + strerror(failure);
    SDL_SetError("%s", error.c_str());
    return 0;
  }
  return pid;
}

int32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -255;
}

// Without blocking: true once the child has ended, with its exit code.
bool HasExited(pid_t pid, int32_t& exitCode) {
  int status = 0;
  pid_t got;
  do got = waitpid(pid, &status, WNOHANG);
  while (got < 0 && errno == EINTR);
  if (got == pid) {
    exitCode = ExitCodeOf(status);
    return true;
  }
  return got < 0;  // not our child any more: nothing left to wait for
}

void WaitFor(pid_t pid, int32_t& exitCode) {
  int status = 0;
  pid_t got;
  do got = waitpid(pid, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got == pid) exitCode = ExitCodeOf(status);
}

// True while some process of the group still runs. An ended member whose new parent does not collect
// it (a container's first process may never) stays a zombie of the group; it is not waited for.
bool GroupLeft(pid_t group) {
  if (kill(-group, 0) != 0 && errno != EPERM) return false;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return true;
  bool running = false;
  while (!running) {
    const dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[64];
    const int written = snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    if (written < 0 || size_t(written) >= sizeof path) continue;  // no process's number is that long
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[512];
    const ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) continue;
    stat[got] = 0;
    // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
    const char* nameEnd = strrchr(stat, ')');
    char state = 0;
    long parent = 0, pgrp = 0;
    if (nameEnd != nullptr && sscanf(nameEnd + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3)
      running = pgrp == group && state != 'Z' && state != 'X';
  }
  closedir(proc);
  return running;
}

// Asks the child's whole group to end, gives it 3 s, then forces what is left. The child is reaped
// only here (unless it was before), so the group's id cannot be taken by another process meanwhile.
void EndGroup(pid_t pid, bool reaped, int32_t& exitCode) {
  kill(-pid, SIGTERM);
  const auto politeEnd = std::chrono::steady_clock::now() + kGrace;
  for (;;) {
    if (!reaped) reaped = HasExited(pid, exitCode);
    if (reaped && !GroupLeft(pid)) return;
    if (std::chrono::steady_clock::now() >= politeEnd) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  kill(-pid, SIGKILL);
  if (!reaped) WaitFor(pid, exitCode);
  // A forced end is delivered at once but takes effect a moment later: the run is over once it has.
  const auto forcedEnd = std::chrono::steady_clock::now() + kGrace;
  while (GroupLeft(pid) && std::chrono::steady_clock::now() < forcedEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

void HandOverLine(const Options& options, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  options.onLine(line);
}

}  // namespace

Result Run(const Options& options) {
  Result result;
  if (options.args.empty()) return result;

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    SDL_SetError("no pipe for the program's output: %s", strerror(errno));
    return result;
  }
  std::string error;
  const pid_t pid = Create(options.args, options.folder, {pipeEnds[1], options.mergeStderr}, error);
  close(pipeEnds[1]);
  const int out = pipeEnds[0];
  if (pid == 0) {
    close(out);
    return result;
  }
  result.started = true;
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  const uint64_t start = SDL_GetTicks();
  const auto pastLimit = [&] {
    return options.seconds > 0 && SDL_GetTicks() - start > static_cast<uint64_t>(options.seconds) * 1000;
  };
  const auto stopAsked = [&] { return options.stop != nullptr && options.stop->load(); };

  std::string pending;
  bool exited = false;
  char piece[kPiece];
  for (;;) {
    const ssize_t got = read(out, piece, sizeof piece);
    if (got > 0) {
      if (options.maxBytes != 0 && result.output.size() + static_cast<uint64_t>(got) > options.maxBytes) {
        result.overflow = true;
        break;
      }
      result.output.append(piece, static_cast<size_t>(got));
      if (options.onLine) {
        // Only the new piece can hold a line feed: a long line is not searched again with every piece.
        const size_t fresh = pending.size();
        pending.append(piece, static_cast<size_t>(got));
        size_t from = 0;
        for (size_t end = pending.find('\n', fresh); end != std::string::npos; end = pending.find('\n', from)) {
          HandOverLine(options, pending.substr(from, end - from));
          from = end + 1;
        }
        pending.erase(0, from);
      }
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;  // the output ended (or cannot be read)
    } else if (got < 0 && errno == EAGAIN) {
      if (exited) break;  // something the program left behind still holds its output open
      exited = HasExited(pid, result.exitCode);
      if (!exited) {
        pollfd ready{out, POLLIN, 0};
        poll(&ready, 1, kPollMs);
      }
    }
    if (stopAsked()) {
      result.stopped = true;
      break;
    }
    if (pastLimit()) {
      result.timedOut = true;
      break;
    }
  }
  close(out);

  // Once the output has ended the stop flag and the time limit still hold: a program that closes its
  // output and runs on is not waited for without end.
  while (!exited && !result.overflow && !result.stopped && !result.timedOut) {
    exited = HasExited(pid, result.exitCode);
    if (exited) break;
    if (stopAsked())
      result.stopped = true;
    else if (pastLimit())
      result.timedOut = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  if (result.overflow || result.stopped || result.timedOut)
    EndGroup(pid, exited, result.exitCode);
  else if (!exited)
    WaitFor(pid, result.exitCode);

  if (options.onLine && !pending.empty() && !result.overflow) HandOverLine(options, pending);
  return result;
}

bool Spawn(const std::vector<std::string>& args, std::string& error, const std::string& folder) {
  if (args.empty()) {
    error = "nothing to start";
    return false;
  }
  Streams streams;
  streams.detached = true;
  const pid_t pid = Create(args, folder, streams, error);
  if (pid == 0) return false;
  // The program runs on by itself; its end is collected here so that it leaves no zombie behind.
  std::thread([pid] {
    int32_t code = -1;
    WaitFor(pid, code);
  }).detach();
  return true;
}

int64_t CurrentId() { return static_cast<int64_t>(getpid()); }

}  // namespace kvl::proc
