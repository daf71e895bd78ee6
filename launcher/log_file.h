// Opening the one log file of the run, and what callers need to know of it.
#pragma once

#include <filesystem>
#include <string>

namespace kvl {

// Opens "launcher.log" in the logs folder and publishes its descriptor; false with a reason otherwise.
bool OpenLogFile(const std::filesystem::path& folder, const std::string& versionText, int argc,
                 char** argv, std::string& error);
void CloseLogFile();
const std::string& LogFilePath();
int LogRunNumber();
// " [run N]" for this run, appended to exit and crash lines; empty before the file is open.
const std::string& LogRunTag();

// Makes the process's scrub identity once; later calls do nothing.
void EnsureScrubIdentity();

}  // namespace kvl
