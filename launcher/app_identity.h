// The program's identity: the game's own application names, the command line handed to it, the
// program and per-user data folders, the application-bundle note, and the icon.
#pragma once

#include <string>
#include <vector>

namespace kvl::launcher {

// The edition flag: true for the US edition, false for the European one.
const char* GameAppName(bool us);
std::string GameBundleName(bool us);
std::string GameExeName(bool us);
std::string GameAppId(bool us);

// The folder given after "--from-launcher", empty when none.
std::string FromLauncherFolder(int argc, char** argv);
// The launcher's own arguments that the game's process repeats: everything after the program's name
// except the hand-over options and the scripted input of the launcher's window, with their values.
std::vector<std::string> LauncherArguments(int argc, char** argv);
// The whole argument list of the game's process: the launcher's arguments, the hand-over test when
// the launcher runs one, then "--play" EDITION "--from-launcher" FOLDER.
std::vector<std::string> GameArguments(int argc, char** argv, const std::string& edition,
                                       const std::string& folder);
// The arguments joined and quoted so that a Windows program's runtime splits them back unchanged.
std::string WindowsCommandLine(const std::vector<std::string>& args);
// The folder holding the running program, stepping out of an application bundle; `program` is the
// program's own path or empty, `base` the folder the platform reports.
std::string ProgramFolderOf(const std::string& base, const std::string& program);

// Started from an application bundle: nothing to do on this system; the note is emptied.
bool RunFromAppBundle(int argc, char** argv, const std::string& iconDataFolder, std::string& note);
// The note a bundle start leaves in the environment, taken out of it; empty when there is none.
std::string TakeBundleNote();
// The running program's folder, ending in a slash (empty when the system does not tell).
std::string ProgramFolder();
// The launcher's per-user data folder when it exists; never makes it, except through SDL's preference
// folder when neither XDG_DATA_HOME nor HOME names a place.
std::string ExistingDataFolder();

// Writes the program's icon, ICO when the name ends in ".ico", else PNG.
bool WriteAppIcon(const std::string& iconDataFolder, const std::string& fileName, std::string& text,
                  std::string& error);

}  // namespace kvl::launcher
