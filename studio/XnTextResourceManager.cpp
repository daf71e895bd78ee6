/*
 * Loads one language's resource index at a time and hands out typed resources from it. Open sets
 * the root folder, SetLanguage joins a language name to it, and LoadResourceIndex reads ResIdx.dat
 * there and builds m_index. The GetResource overloads all go through GetTyped, which looks up the
 * id and checks its type. Without a loaded index each of them gives -1 and null.
 */
#include "studio/XnTextResourceManager.h"

#include <cstring>
#include <new>

#include "studio/XnIFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"

using wml::FileSystem::CFile;

namespace {

constexpr uint32_t kPathRoom = 512;
constexpr uint32_t kOpenFlags = wml::FileSystem::kModeRead | wml::FileSystem::kModeShareRead;

}  // namespace

XnTextResourceManager::~XnTextResourceManager() {
  m_root.Close();
  DropIndex();
  // The base converter lasts as long as the manager: Close leaves it alone, and only this line
  // releases it.
  if (m_baseConverter) m_baseConverter->Release();
}

void XnTextResourceManager::DropIndex() {
  if (m_index) m_index->Release();
  m_index = nullptr;
}

int32_t XnTextResourceManager::Open(const char* root) {
  // m_opened is set only after success, so a failed open can be tried again.
  if (m_opened || !root || m_root.Open(root) != 0) return -1;
  m_opened = true;
  return 0;
}

int32_t XnTextResourceManager::SetLanguage(const char* name) {
  char folder[kPathRoom];
  // A name that cannot be joined to the root loads nothing, so the language in use stays.
  if (!name || m_root.FullPath(folder, name, kPathRoom) != 0) return -1;
  return LoadResourceIndex(folder);
}

int32_t XnTextResourceManager::LoadResourceIndex(const char* folder) {
  // The old index goes before the new one is read, so any failure from here on leaves no language
  // loaded.
  DropIndex();
  wml::FileSystem::CDiscFileStorage storage;
  if (!folder || storage.Open(folder) != 0) return -1;
  CFile file;
  if (storage.OpenFile(file, "ResIdx.dat", kOpenFlags) != 0) return -1;
  uint8_t header[8];
  // The header is the four letters WMRI followed by a 32-bit entry count; a short read fails like
  // a wrong mark.
  if (file.Read(header, sizeof header) != static_cast<int32_t>(sizeof header) || std::memcmp(header, "WMRI", 4) != 0)
    return -1;
  uint32_t count;
  // Copied rather than cast, because the byte buffer is not guaranteed to be aligned for a 32-bit
  // read.
  std::memcpy(&count, header + 4, 4);
  if (count == 0) {
    // An empty index leaves no root: the manager must be opened afresh.
    m_root.Close();
    return -1;
  }
  std::vector<uint8_t> data;
  // The rest of the file is held in memory, so file and folder can be closed before the index is
  // built.
  if (!ReadRest(file, data)) return -1;
  file.Close();
  storage.Close();
  XnIResourceIndex* index = new (std::nothrow) XnIResourceIndex;
  if (!index) return -1;
  if (index->Initialise(folder, std::move(data), count) != 0) {
    // Gives up the reference that came with creation; m_index has not been touched and stays null.
    index->Release();
    return -1;
  }
  // Published only once initialised, so GetTyped cannot meet a half-built index.
  m_index = index;
  return 0;
}

int32_t XnTextResourceManager::GetTyped(XnResource** out, uint32_t id, uint16_t type) {
  *out = nullptr;
  if (!m_index) return -1;
  XnIResourceIndex::resourceIndexItem* item = m_index->GetItem(id);
  // This check is what makes the downcasts in the GetResource overloads valid.
  if (!item || item->type != type) return -1;
  return m_index->GetResource(item, out);
}

int32_t XnTextResourceManager::GetResource(XnIMBToUnicode** out, uint32_t id) {
  XnResource* resource = nullptr;
  // The type constant must belong to the class cast to below, as GetTyped compares nothing but the
  // number.
  const int32_t status = GetTyped(&resource, id, kResMBToUnicode);
  *out = static_cast<XnIMBToUnicode*>(resource);
  return status;
}

int32_t XnTextResourceManager::GetResource(XnIUnicodeToMB** out, uint32_t id) {
  XnResource* resource = nullptr;
  const int32_t status = GetTyped(&resource, id, kResUnicodeToMB);
  *out = static_cast<XnIUnicodeToMB*>(resource);
  return status;
}

int32_t XnTextResourceManager::GetResource(XnITable** out, uint32_t id) {
  XnResource* resource = nullptr;
  const int32_t status = GetTyped(&resource, id, kResTable);
  *out = static_cast<XnITable*>(resource);
  return status;
}

int32_t XnTextResourceManager::GetResource(XnIFont** out, uint32_t id) {
  XnResource* resource = nullptr;
  const int32_t status = GetTyped(&resource, id, kResRLE4bitFont);
  *out = static_cast<XnIFont*>(resource);
  return status;
}

int32_t XnTextResourceManager::Close() {
  m_root.Close();
  DropIndex();
  return 0;
}
