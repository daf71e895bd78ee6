// The text resources of one language at a time, found under a language root folder.
#pragma once

#include <cstdint>
#include <string>

#include "studio/FileSystem.h"
#include "studio/XnIResourceIndex.h"

class XnIMBToUnicode;
class XnIUnicodeToMB;
class XnITable;
class XnIFont;

class XnTextResourceManager {
 public:
  XnTextResourceManager() = default;
  ~XnTextResourceManager();
  XnTextResourceManager(const XnTextResourceManager&) = delete;
  XnTextResourceManager& operator=(const XnTextResourceManager&) = delete;

  // Once in the manager's life.
  int32_t Open(const char* root);
  int32_t SetLanguage(const char* name);
  int32_t LoadResourceIndex(const char* folder);
  // The caller gets one reference; a missing entry or one of another type gives -1 and null.
  int32_t GetResource(XnIMBToUnicode** out, uint32_t id);
  int32_t GetResource(XnIUnicodeToMB** out, uint32_t id);
  int32_t GetResource(XnITable** out, uint32_t id);
  int32_t GetResource(XnIFont** out, uint32_t id);
  int32_t Close();

  XnIResourceIndex* GetIndex() const { return m_index; }

  XnIResourceIndex* m_index = nullptr;
  bool m_opened = false;
  wml::FileSystem::CDiscFileStorage m_root;
  // Kept for the older-build layer: the base language's converter and name.
  XnIMBToUnicode* m_baseConverter = nullptr;
  std::string m_baseName;

 private:
  int32_t GetTyped(XnResource** out, uint32_t id, uint16_t type);
  void DropIndex();
};
