// The installation made by the launcher's own install script: a root folder with the running launcher
// in "build", the release channel in "channel.txt", the script in "source/install.sh" and a newly built
// release in "build-next" until the switch. The two command lines the updater runs the script with, and
// the progress and result lines it prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::ui::update {

// The installation's root folder; empty when the launcher does not run from one and cannot update
// itself.
struct Install {
  std::string root;
};

// What the running launcher knows about itself.
struct Current {
  std::string version;
  Install install;
};

Install FindInstall(const std::string& programFolder);
Current DescribeCurrent(const std::string& version, const std::string& programFolder);

// Paths inside an installation.
std::string ScriptPath(const Install& install);
std::string StagedProgramPath(const Install& install);

std::vector<std::string> StageCommand(const Install& install);
std::vector<std::string> SwapCommand(const Install& install, uint64_t processId);

// Why the script must not be run, or empty when it may: it has to be a regular file that only this
// user (or root) can change, since the launcher runs it with this user's rights.
std::string ScriptRefusal(const std::string& script);

// "STEP 2/5 Building the launcher": the out-arguments are written only when the line is one.
bool ParseStep(const std::string& line, int32_t& step, int32_t& steps, std::string& text);
// "RESULT ok 0.7.0" or "RESULT fail reason": the out-arguments are written only when the line is one.
bool ParseResult(const std::string& line, bool& ok, std::string& text);

}  // namespace kvl::ui::update
