// Opens an archive through the studio's WAD storage, then searches and reads every member.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Writes the input to disc as an archive, opens it through the storage and walks its folder tree
// from the root. ReadFolder sorts one folder's entries into members and subfolders, reads the
// members, then calls itself for each subfolder.
void ReadFolder(wml::FileSystem::CWadFileStorage& storage, const std::string& folder, int depth) {
  // Depths 0 to 8 are read, which ends the recursion even if the archive's folders nest without
  // end.
  if (depth > 8) return;
  std::vector<std::string> folders;
  std::vector<std::string> members;
  wml::FileSystem::CFileInfo info{};
  // The listing is finished before any member is opened or any subfolder searched, so no other
  // search on this storage starts between two FindNext calls.
  for (int32_t s = storage.FindFirst((folder + "*").c_str(), info); s == 0; s = storage.FindNext(info))
    ((info.attributes & 0x10) ? folders : members).push_back(folder + info.namePtr);
  for (const std::string& name : members) {
    wml::FileSystem::CFile file;
    if (storage.OpenFile(file, name.c_str(), 0x80000001) != 0) continue;
    char buffer[4096];
    while (file.Read(buffer, sizeof buffer) > 0) {
    }
    file.Seek(0, 2);
    file.MapFile();
  }
  // The added backslash makes subfolder "a" search for "a\*" and puts "a\" before the names found
  // there.
  for (const std::string& sub : folders) ReadFolder(storage, sub + "\\", depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path game = [] {
    const std::filesystem::path& folder = kvl::fuzz::ScratchFolder();
    kvl::config().gameFolder = folder;
    kvl::config().userFolder = folder / "user";
    QdFile_SetProjectDir("KVL:Korvo Data:");
    return folder;
  }();
  {
    FILE* out = std::fopen((game / "x.wad").c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    // Closing flushes the buffered bytes, so the storage opened below finds the complete file.
    std::fclose(out);
  }
  wml::FileSystem::CWadFileStorage storage;
  if (storage.Open("x.wad", 0) != 0) return 0;
  ReadFolder(storage, "", 0);
  return 0;
}
