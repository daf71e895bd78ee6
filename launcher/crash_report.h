// The crash report: what the process was doing when a fatal signal came, then death by that signal.
#pragma once

#include <csignal>

// The mods in use, named for the crash report; empty when none.
extern char gModsOnLine[512];

namespace kvl::launcher {

// Installs OnCrashInfo for segmentation faults, bus errors, traps, illegal instructions and aborts.
void InstallCrashHandler();
// Writes the report and ends the process by the same signal; allocates nothing.
void OnCrashInfo(int signal, siginfo_t* info, void* context);

}  // namespace kvl::launcher
