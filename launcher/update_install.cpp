/*
 * Recognises an installation from the program's folder, builds the install script's command lines
 * and reads the lines it prints. FindInstall yields the root from which the path and command
 * functions derive everything else; they do not check it, so callers must rule out an empty root
 * first. ScriptRefusal inspects the script on disk at the moment it is called, so it belongs right
 * before a run.
 */
#include "launcher/update_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kvl::ui::update {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& left, const std::string& right) {
  if (left.empty() || left.back() == '/') return left + right;
  return left + "/" + right;
}

// Only the file's head is read: the channel's name is short, and a file without a line feed (or one
// that never ends) must not be taken in whole.
std::string FirstLine(const std::string& path) {
  constexpr size_t kHead = 4096;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string line(kHead, '\0');
  in.read(line.data(), kHead);
  line.resize(static_cast<size_t>(in.gcount()));
  // Without a line feed `find` gives npos, and the minimum keeps the whole head.
  line.resize(std::min(line.find('\n'), line.size()));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

bool ReadNumber(const std::string& text, int32_t& value) {
  // Six digits at most keep the value within 999999, so the sum below cannot overflow.
  if (text.empty() || text.size() > 6) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Each check that fails gives an empty Install, which turns self-updating off. The folder must be
// named "build", with a known channel and the script beside it.
Install FindInstall(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  fs::path folder(programFolder);
  // A path ending in a slash has an empty last part: "/opt/kvl/build/" becomes "/opt/kvl/build",
  // so the name test works for both.
  if (!folder.has_filename()) folder = folder.parent_path();
  if (folder.filename() != "build") return {};
  const std::string root = folder.parent_path().string();
  if (root.empty()) return {};
  const std::string channel = FirstLine(Join(root, "channel.txt"));
  if (channel != "stable" && channel != "dev") return {};
  std::error_code ec;
  if (!fs::is_regular_file(Join(Join(root, "source"), "install.sh"), ec)) return {};
  return {root};
}

Current DescribeCurrent(const std::string& version, const std::string& programFolder) {
  return {version, FindInstall(programFolder)};
}

std::string ScriptPath(const Install& install) { return Join(Join(install.root, "source"), "install.sh"); }

std::string StagedProgramPath(const Install& install) {
  return Join(Join(install.root, "build-next"), "kvl_launcher");
}

std::vector<std::string> StageCommand(const Install& install) {
  return {"/bin/sh", ScriptPath(install), "--update", "--stage", "--dir", install.root};
}

// `processId` is the launcher to be waited for; the program it is running from is the one being
// replaced.
std::vector<std::string> SwapCommand(const Install& install, uint64_t processId) {
  return {"/bin/sh", ScriptPath(install), "--swap-and-launch", "--wait-pid", std::to_string(processId),
          "--dir", install.root};
}

// The answer is the end of a sentence: the caller puts the script's path in front.
std::string ScriptRefusal(const std::string& script) {
  struct stat st {};
  if (stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != geteuid() && st.st_uid != 0) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by others";
  return "";
}

bool ParseStep(const std::string& line, int32_t& step, int32_t& steps, std::string& text) {
  if (!StartsWith(line, "STEP ")) return false;
  // 5 is the length of "STEP ". In "STEP 2/5 Building" the slash is at 6 and the space at 8,
  // giving "2", "5" and the text from 9 on.
  const size_t slash = line.find('/', 5);
  const size_t space = line.find(' ', 5);
  if (slash == std::string::npos || space == std::string::npos || space < slash) return false;
  int32_t a = 0, b = 0;
  if (!ReadNumber(line.substr(5, slash - 5), a) || !ReadNumber(line.substr(slash + 1, space - slash - 1), b)) {
    return false;
  }
  // Also guarantees at least one step in total, so Updater can use 0 for "no step seen yet".
  if (a < 1 || a > b) return false;
  step = a;
  steps = b;
  text = line.substr(space + 1);
  return true;
}

bool ParseResult(const std::string& line, bool& ok, std::string& text) {
  bool good;
  if (StartsWith(line, "RESULT ok")) {
    good = true;
  } else if (StartsWith(line, "RESULT fail")) {
    good = false;
  } else {
    return false;
  }
  // Searching from 7, just past "RESULT ", finds the space after the verdict: in "RESULT ok 0.7.0"
  // that is 9. With no such space the text is empty.
  const size_t space = line.find(' ', 7);
  ok = good;
  text = space == std::string::npos ? "" : line.substr(space + 1);
  return true;
}

}  // namespace kvl::ui::update
