// Files the game's own readers open by game path: a scratch game folder of this process, made the
// game folder before each use (fixtures elsewhere may move it).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/config.h"
#include "studio/QdFile.h"

namespace kvl::test {

// Removed when the process ends, so a run of thousands of one-test processes leaves nothing behind.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "kvl-game-XXXXXX").string();
    if (!mkdtemp(name.data())) abort();
    path = name;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::filesystem::path& ScratchGameFolder() {
  static const ScratchFolder folder;
  kvl::config().gameFolder = folder.path;
  kvl::config().userFolder = folder.path;  // files written by the game land here too
  QdFile_SetProjectDir("KVL:Korvo Data:");
  return folder.path;
}

// Writes bytes under the scratch folder; the name is the game path to open it by.
inline std::string PutScratch(const std::string& name, const std::string& bytes) {
  FILE* out = std::fopen((ScratchGameFolder() / name).c_str(), "wb");
  if (out) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return name;
}

inline std::string GetScratch(const std::string& name) {
  const std::filesystem::path path = ScratchGameFolder() / name;
  std::error_code ec;
  std::string bytes(static_cast<size_t>(std::filesystem::file_size(path, ec)), '\0');
  if (ec) return {};
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in) {
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
  }
  return bytes;
}

}  // namespace kvl::test
