// The run after the entry has opened the log: settings, then one of the run's modes.
#pragma once

#include <string>

#include "launcher/command_line.h"

// Reads the command line and runs the mode it asks for; answers the exit code.
int LauncherMain(int argc, char** argv);
// Registers the ".sam" settings tables that the importer checks.
void RegisterSamTables();

namespace kvl::launcher {

enum class StartMode { Import, Verify, GameAppTest, GameFolder, DataFolder };

// The mode the options ask for, or the exit code 2 with its message written for a forbidden mix.
bool ChooseStartMode(const StartupOptions& options, StartMode& mode, int& exitCode);
// Runs one mode; answers the exit code.
int RunStartMode(StartMode mode, const StartupOptions& options);

// The data folder whose icon stands for the program: the --data folder, else the default one.
std::string IconDataFolder(const std::string& dataFolder);

}  // namespace kvl::launcher
