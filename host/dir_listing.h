// Game folders listed as the overlay of every lookup root, and the Win32 search calls over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tessel_types.h"

namespace kvl {

// One entry of a merged listing; the name is in the game code page.
struct DirEntry {
  std::string name;
  bool folder = false;
  uint64_t size = 0;  // 0 for a folder
  uint64_t time = 0;  // FILETIME value of the modification time
};

// The entries of a game folder, one block per root in lookup order, each block sorted. With `only`
// named, just the entries of that name (letter case aside), each root's as its lookup finds it.
std::vector<DirEntry> ListGameFolder(const std::string& folderGamePath, const std::string& only = {});

}  // namespace kvl

namespace NS_Tessel {

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[260];
  char cAlternateFileName[14];
};
using WIN32_FIND_DATAA = _WIN32_FIND_DATAA;
static_assert(sizeof(_WIN32_FIND_DATAA) == 320);

// The pattern's last part may hold "*" and "?". INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

}  // namespace NS_Tessel
