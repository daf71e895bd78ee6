// Runs a program as a child process and collects what it printed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvl::test {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
  // What the child cost: its largest resident size and its processor time (user and system).
  long maxRssKiB = 0;
  double cpuSeconds = 0;
};

// Runs `program` with `args` (argv[0] is the program), the current environment changed by `env`
// (an empty value removes the variable), and no standard input. Gives up after `timeoutSeconds`.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 60);
// The same, with `watch` called about every 200 ms while the child runs, given its process id and
// what it printed so far (a test may signal it from there).
using ChildWatch = std::function<void(int pid, const std::string& out, const std::string& err)>;
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutSeconds, const ChildWatch& watch);

// Writes the kit's data folder at `data` with the kit's own writer program, as anyone would make it
// from the command line. Returns an empty text, or the writer's exit and what it printed.
std::string WriteKitFolder(const std::string& writer, const std::filesystem::path& data);

// The environment of a scripted game run over a kit data folder in the test's folder `dir`: the
// fixed clock, no sound device, a home and a data home of the test's own, and no installed game.
std::map<std::string, std::string> KitPlayEnvironment(const std::filesystem::path& dir);

// The environment of a command-line run of the launcher in the test's folder `dir`: a home, data home
// and temporary folder of the test's own (the home and temporary folders made), and no installed game.
std::map<std::string, std::string> LauncherRunEnvironment(const std::filesystem::path& dir);

// Runs `work` on a thread of its own whose bounding set lacks CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH, so that the children it starts as root meet files' and folders' mode bits as
// any user does (the set is the thread's own: the test's other children keep it). Returns an empty
// text, or why the set could not be cut (and `work` did not run).
std::string WithoutOverridingModes(const std::function<void()>& work);

}  // namespace kvl::test
