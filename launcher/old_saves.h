// Taking over the saves folders that earlier builds kept beside the launcher's folder.
#pragma once

#include <filesystem>

namespace kvl::launcher {

// Fills a saves folder that does not exist yet from the first old folder found; the old folder is
// left as it was. A failed copy is tried again at later starts, into the saves folder made meanwhile,
// until it succeeds.
void AdoptOldSaves(const std::filesystem::path& launchFolder, const std::filesystem::path& savesFolder, bool us);

}  // namespace kvl::launcher
