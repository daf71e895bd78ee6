/*
 * Turns names relative to a storage's root into full host paths and passes them to the host's
 * search, open, delete and rename calls. A folder storage has to be opened first, because that
 * sets the root every later name is joined to. One search handle is kept per storage and shared by
 * the find calls. Opening a disc file finds the folder part of its path: a read goes straight to a
 * disc access, while a write first opens the folder as a short-lived storage and opens the file
 * through it.
 */
#include "studio/XnFileStorageAccess.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/dir_listing.h"
#include "host/file_handles.h"
#include "host/tessel_system.h"
#include "studio/QdFile.h"
#include "studio/XnDiscAccess.h"

namespace wml::FileSystem {

namespace {

// No separator is added between the parts, so the root must already end in one. A null root or
// name counts as empty text.
std::string Joined(const XnDynamicStringTemplate<char>& root, const char* name) {
  std::string text = root.m_text ? root.m_text : "";
  if (name) text += name;
  return text;
}

// The two halves make one number that can be compared: high 1 and low 2 give 0x100000002.
uint64_t TimeOf(const NS_Tessel::FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

void Fill(CFileInfo& info, const NS_Tessel::WIN32_FIND_DATAA& data) {
  info.size = data.nFileSizeLow;
  info.attributes = data.dwFileAttributes;
  info.lastWriteTime = TimeOf(data.ftLastWriteTime);
  info.lastAccessTime = TimeOf(data.ftLastAccessTime);
  info.creationTime = TimeOf(data.ftCreationTime);
  // Only the part from namePtr on is replaced, so a folder prefix in front of it survives. namePtr
  // must point into info.name, or this size wraps.
  const size_t room = sizeof info.name - static_cast<size_t>(info.namePtr - info.name);
  std::snprintf(info.namePtr, room, "%s", data.cFileName);
}

}  // namespace

_XnFileStorageAccess::~_XnFileStorageAccess() { _XnFileStorageAccess::_FindClose(); }

int32_t _XnFileStorageAccess::Open(const char* path) {
  char resolved[260];
  QdFile_ToProjectFilename(resolved, sizeof resolved, path);
  // The empty check also protects the strlen - 1 index below. The root changes only after both
  // checks pass, so a failed open keeps the old one.
  if (!resolved[0] || NS_Tessel::GetFileAttributes(resolved) == NS_Tessel::INVALID_FILE_ATTRIBUTES) return -1;
  m_rootPath = resolved;
  const char last = resolved[std::strlen(resolved) - 1];
  // Joined relies on this ending: "data" becomes "data:", and "a.txt" then gives "data:a.txt".
  if (last != ':' && last != '/') m_rootPath += ':';
  return 0;
}

void _XnFileStorageAccess::_FindClose() {
  if (m_findHandle != NS_Tessel::INVALID_HANDLE_VALUE) NS_Tessel::FindClose(m_findHandle);
  m_findHandle = NS_Tessel::INVALID_HANDLE_VALUE;
}

int32_t _XnFileStorageAccess::FindFirst(const char* pattern, CFileInfo& info) {
  // A new search ends the previous one, even when the new pattern is then refused.
  _FindClose();
  if (!pattern || !*pattern) return -1;
  std::snprintf(info.name, sizeof info.name, "%s", pattern);
  const char* colon = std::strrchr(info.name, ':');
  const char* slash = std::strrchr(info.name, '/');
  const char* last = colon > slash ? colon : slash;
  info.namePtr = last ? info.name + (last - info.name) + 1 : info.name;
  NS_Tessel::WIN32_FIND_DATAA data{};
  m_findHandle = NS_Tessel::FindFirstFile(Joined(m_rootPath, pattern).c_str(), &data);
  if (m_findHandle == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  Fill(info, data);
  return 0;
}

int32_t _XnFileStorageAccess::FindNext(CFileInfo& info) {
  if (m_findHandle == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  NS_Tessel::WIN32_FIND_DATAA data{};
  // At the end of the matches the handle stays open until the next FindFirst or the destructor.
  if (!NS_Tessel::FindNextFile(m_findHandle, &data)) return -1;
  // The caller may pass a different info than FindFirst filled, so a pointer outside this info's
  // own name is reset before Fill writes through it.
  if (!info.namePtr || info.namePtr < info.name || info.namePtr >= info.name + sizeof info.name)
    info.namePtr = info.name;
  Fill(info, data);
  return 0;
}

int32_t _XnFileStorageAccess::OpenFile(CFile& file, const char* name, uint32_t mode, void*) {
  // A file that already has an access is refused, not reopened.
  if (file.GetAccessClass()) return -1;
  _XnDiscAccess* access = new (std::nothrow) _XnDiscAccess;
  if (!access) return -1;
  if (access->Open(Joined(m_rootPath, name).c_str(), mode) != 0) {
    access->Release();
    return -1;
  }
  file.AttachAccessClass(access);
  return 0;
}

int32_t _XnFileStorageAccess::SetAttribs(const char* name, uint32_t bits) {
  return QdFile_SetAttributes(Joined(m_rootPath, name).c_str(), bits);
}

int32_t _XnFileStorageAccess::CreateDir(const char* name) {
  return QdFile_CreateDirectory(Joined(m_rootPath, name).c_str());
}

int32_t _XnFileStorageAccess::Delete(const char* name) {
  const std::string path = Joined(m_rootPath, name);
  return QdFile_IsDirectory(path.c_str()) ? QdFile_DeleteDirectory(path.c_str()) : QdFile_Delete(path.c_str());
}

int32_t _XnFileStorageAccess::Move(const char* from, const char* to) {
  return QdFile_Rename(Joined(m_rootPath, from).c_str(), Joined(m_rootPath, to).c_str());
}

int32_t CDiscFileStorage::Open(const char* path) {
  // The current storage is closed before the new path is tried, so a failed open does not bring it
  // back.
  Close();
  _XnFileStorageAccess* access = new (std::nothrow) _XnFileStorageAccess;
  if (!access) return -1;
  if (access->Open(path) != 0) {
    delete access;
    return -1;
  }
  Adopt(access);
  return 0;
}

int32_t CDiscFile::Open(const char* path, uint32_t mode) {
  if (!path) return -1;
  const int32_t length = static_cast<int32_t>(std::strlen(path));
  int32_t split = -1;
  for (int32_t i = length - 1; i >= 0; --i) {
    const char c = path[i];
    if (c != '\\' && c != '/' && c != ':') continue;
    // The second byte of a two-byte character is no separator: go on left of its lead byte.
    if (i > 0 && NS_Tessel::IsDBCSLeadByte(static_cast<NS_Tessel::BYTE>(path[i - 1]))) {
      // Together with the loop's own step this skips both bytes. With 0x83 as a lead byte, in "d/"
      // followed by 0x83 0x5C the 0x5C at index 3 is passed over and the split is found at 1.
      --i;
      continue;
    }
    split = i;
    break;
  }
  // A file only read needs no look at its folder first: its own lookup fails the same way when the
  // folder is missing, and each lookup of a game path costs status calls in every layered folder.
  if (!(mode & kModeWrite)) {
    if (GetAccessClass()) return -1;
    _XnDiscAccess* access = new (std::nothrow) _XnDiscAccess;
    if (!access) return -1;
    if (access->Open(path, mode) != 0) {
      access->Release();
      return -1;
    }
    AttachAccessClass(access);
    return 0;
  }
  std::string folder;
  const char* name = path;
  if (split > 0) {
    // The folder keeps its separator: "game:data/a.txt" splits at 9 into "game:data/" and "a.txt".
    folder.assign(path, static_cast<size_t>(split) + 1);
    name = path + split + 1;
  }
  CDiscFileStorage storage;
  if (storage.Open(folder.c_str()) != 0) return -1;
  return storage.OpenFile(*this, name, mode);
}

}  // namespace wml::FileSystem
