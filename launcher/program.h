// The program's identity and the run's single exit line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::launcher {

inline constexpr char kBanner[] = "VLA/KVL Launcher v0.6.5";
inline constexpr char kBuildName[] = "v0.6.5";
inline constexpr char kVersionNumber[] = "0.6.5";
// The per-user folder's application name.
inline constexpr char kAppName[] = "VLA-KVL Launcher";

// The command line that opens the launcher again after a game: the same options without --play and
// --from-launcher, so the new process shows the launcher instead of starting the game once more.
std::vector<std::string> ReopenArguments(int argc, char** argv);

// The running program's own file, resolved once at start, before the run may move to another folder:
// /proc/self/exe, else the name it was started by made absolute (a bare name is left to PATH).
std::string ProgramPathAtStart(const char* argv0);
// Starts `program` in the background with `args` after the first (which stands for the program);
// false with the reason when it cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args, std::string& error);

// Writes "exit: code N" with the run tag to the log file unless an exit line was written already.
void WriteExitLineOnce(int code);

}  // namespace kvl::launcher

// Set by whoever writes the run's exit line, so that exactly one is written.
extern std::atomic<int> gExitLogged;
// Set after a game from launcher.ini's back_to_launcher; the entry then starts the program again.
extern uint8_t gReopenLauncher;
// Upper half of the arena base, joined with 32-bit links by the runtime library's containers.
extern uint64_t gMslMacAddressHigh;
