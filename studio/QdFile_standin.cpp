// Stand-in: the project folder is always the game's own data folder.
#include "studio/QdFile_standin.h"

#include <cstring>
#include <string>

#include "host/file_handles.h"
#include "host/game_paths.h"

namespace {

std::string Resolved(const char* path) {
  const std::string project = kvl::kProjectDirMac;
  if (!path) return project;
  const std::string text = path;
  // Names that already start with the folder or "Korvo:" are kept, so resolving twice changes
  // nothing; "/a.txt" becomes "KVL:Korvo Data:a.txt".
  if (text.compare(0, project.size(), project) == 0 || text.compare(0, 6, "Korvo:") == 0) return text;
  const char* rest = (path[0] == '/' || path[0] == ':' || path[0] == '\\') ? path + 1 : path;
  return project + rest;
}

}  // namespace

int32_t QdFile_ToProjectFilename(char* dst, uint32_t size, const char* path) {
  if (!dst || size == 0) return 0;
  const std::string text = Resolved(path);
  // One byte is kept for the closing zero: a size of 10 holds 9 characters. Size 0 had to be
  // turned away above, since size - 1 would wrap round.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = 0;
  return 0;
}

int32_t QdFile_IsDirectory(const char* path) {
  const NS_Tessel::DWORD bits = NS_Tessel::GetFileAttributes(Resolved(path).c_str());
  // A missing path is ruled out before its bits are tested.
  return bits != NS_Tessel::INVALID_FILE_ATTRIBUTES && (bits & 0x10) ? 1 : 0;
}

int32_t QdFile_Delete(const char* path) {
  return NS_Tessel::DeleteFile(Resolved(path).c_str()) ? 0 : -1;
}
