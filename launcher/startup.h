// The run after the entry has opened the log: settings, then one of the run's modes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/command_line.h"

// Reads the command line and runs the mode it asks for; answers the exit code.
int LauncherMain(int argc, char** argv);
// Registers the ".sam" settings tables that the importer checks.
void RegisterSamTables();

// One start-up routine of a game module, as the game's Mac edition had it.
struct StaticInitialiserRow {
  uint32_t key;  // the routine's address in the Mac edition, for the log
  void (*routine)();  // none: the row is kept in its place and skipped
  const char* name;
};

extern const std::array<StaticInitialiserRow, 2> kLibraryInitialisers;
extern const std::array<StaticInitialiserRow, 123> kStaticInitialisers;

// Puts the game modules' globals into their start state, once, just before the game starts.
void RunStaticInitialisers();
// The routine being replayed now, or null; read by the crash report.
const char* RunningStaticInitialiser();

namespace kvl::launcher {

enum class StartMode { Import, Verify, GameAppTest, GameFolder, DataFolder };

// The mode the options ask for, or the exit code 2 with its message written for a forbidden mix.
bool ChooseStartMode(const StartupOptions& options, StartMode& mode, int& exitCode);
// Runs one mode; answers the exit code.
int RunStartMode(StartMode mode, StartupOptions& options);

// Runs the rows that have a routine, logging "<kind> initialiser 0x%08x %s" before each.
void RunInitialiserRows(const StaticInitialiserRow* rows, size_t count, const char* kind);

// The data folder whose icon stands for the program: the --data folder, else the default one.
std::string IconDataFolder(const std::string& dataFolder);

}  // namespace kvl::launcher
