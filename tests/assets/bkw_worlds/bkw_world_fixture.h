// A sibling copy's levels folder written by a test and read through the converter's own view, with the
// game's registered settings tables. Test support only.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/containers/folder_source.h"
#include "launcher/startup.h"

namespace kvl::assets::test {

// The first world of the table: donor jungle, 5 keys to enter.
inline const WorldSpec& Arabian() { return kWorlds[0]; }

inline void PutFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The files below a levels folder, by their path as the copy spells it, and the view over them.
class LevelsOnDisk {
 public:
  LevelsOnDisk(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
    RegisterSamTables();
    std::filesystem::create_directories(folder);
    for (const auto& [path, bytes] : files) PutFile(folder / path, bytes);
    std::string message;
    source_ = OpenFolder(folder.string(), message);
    levels.source = source_.get();
    for (const Entry& entry : source_->Entries()) {
      if (entry.kind == EntryKind::Data) levels.entries.emplace_back(bkw::Lower(entry.path), &entry);
    }
    levels.sort();
  }
  Levels levels;

 private:
  std::unique_ptr<Source> source_;
};

}  // namespace kvl::assets::test
