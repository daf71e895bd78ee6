#include "launcher/old_saves.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "launcher/log.h"

namespace kvl::launcher {

namespace fs = std::filesystem;

void AdoptOldSaves(const fs::path& launchFolder, const fs::path& savesFolder, bool us) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(savesFolder, ec))) return;
  std::string launch = launchFolder.string();
  while (launch.size() > 1 && launch.back() == '/') launch.pop_back();
  const fs::path base = fs::path(launch).parent_path();
  const fs::path candidates[] = {base / "kvl-forge" / (us ? "Korvoland" : "Korvoland UK"),
                                 base / "Pelmar" / "saves" / (us ? "us" : "eur")};
  fs::path source;
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, ec)) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) return;

  // The copy is made under a staging name and renamed into place only when whole, so a failed copy
  // never leaves a partial saves folder that later starts would take as adopted.
  const fs::path staging =
      savesFolder.parent_path() / (savesFolder.filename().string() + ".adopting-" + std::to_string(getpid()));
  fs::create_directories(savesFolder.parent_path(), ec);
  if (!ec) {
    fs::remove_all(staging, ec);
    ec.clear();
    fs::copy(source, staging, fs::copy_options::recursive, ec);
    if (!ec) fs::rename(staging, savesFolder, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
    }
  }
  if (ec) {
    Log("saves: could not copy \"%s\" to \"%s\": %s", source.c_str(), savesFolder.c_str(), ec.message().c_str());
    return;
  }
  Log("saves: copied from \"%s\" (the folder earlier builds used; it is left as it was)", source.c_str());
}

}  // namespace kvl::launcher
