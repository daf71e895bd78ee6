// The program's folder, icon and the way it was started.
#pragma once

#include <string>

namespace kvl::launcher {

// The folder given after "--from-launcher", empty when none.
std::string FromLauncherFolder(int argc, char** argv);
// Started from an application bundle: nothing to do on this system, the note stays empty.
void RunFromAppBundle(int argc, char** argv, const std::string& iconDataFolder, std::string& note);
std::string TakeBundleNote();
// Writes the program's icon, ICO when the name ends in ".ico", else PNG.
bool WriteAppIcon(const std::string& iconDataFolder, const std::string& fileName, std::string& text,
                  std::string& error);
// The running program's folder.
std::string ProgramFolder();

}  // namespace kvl::launcher
