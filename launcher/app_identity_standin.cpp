// Stand-in for the application identity until the icon code is built: the icon cannot be written yet.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "launcher/app_identity.h"

namespace kvl::launcher {

namespace {
std::string gBundleNote;
}  // namespace

std::string FromLauncherFolder(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "--from-launcher") == 0) return argv[i + 1];
  return "";
}

void RunFromAppBundle(int, char**, const std::string&, std::string&) {}

std::string TakeBundleNote() {
  std::string note;
  note.swap(gBundleNote);
  return note;
}

bool WriteAppIcon(const std::string&, const std::string&, std::string&, std::string& error) {
  error = "this build cannot draw or copy the icon yet";
  return false;
}

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace kvl::launcher
