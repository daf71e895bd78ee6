// The one place where the launcher starts other programs: from an argument list, never through a
// shell unless the caller names one as the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvl::proc {

struct Options {
  std::vector<std::string> args;  // the program (a path) first, then its arguments, passed as they are
  int32_t seconds = 0;            // time limit; 0 or less: none
  uint64_t maxBytes = 0;          // limit on the output collected; 0: none
  bool mergeStderr = false;       // standard error into the captured stream, else thrown away
  const std::atomic<bool>* stop = nullptr;  // the caller's stop flag, read from this thread
  std::function<void(const std::string&)> onLine;  // each output line, without its line end
  std::string folder;             // the program's working folder; empty: the launcher's
};

struct Result {
  bool started = false;
  int32_t exitCode = -1;  // the exit code, minus the signal's number for a program ended by one
  bool timedOut = false;
  bool stopped = false;
  bool overflow = false;
  std::string output;
};

// Runs the program to its end, or ends it at the time limit, the output limit or the stop flag. The
// program leads a process group of its own; an end by a limit or the flag ends the whole group.
Result Run(const Options& options);
// Starts the program in the background, in a session of its own, and leaves it to itself (it may outlive
// the launcher); false with the reason when it cannot.
bool Spawn(const std::vector<std::string>& args, std::string& error, const std::string& folder = "");
// This process's own id.
int64_t CurrentId();

}  // namespace kvl::proc
