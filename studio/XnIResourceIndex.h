// A language folder's resource index ("ResIdx.dat"): numbered entries naming resource files, each
// opened on first use by the factory of its type and kept until the index closes.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/FileSystem.h"
#include "studio/XnResource.h"

class XnIResourceIndex;

// Type codes of the index entries.
constexpr uint16_t kResMBToUnicode = 0;
constexpr uint16_t kResUnicodeToMB = 1;
constexpr uint16_t kResMBInfo = 2;
constexpr uint16_t kResTable = 3;
constexpr uint16_t kResRLE4bitFont = 4;
// What GetResourceType answers for a missing entry.
constexpr uint16_t kResNone = 6;

class XnResourceFactory {
 public:
  // Reads the file from its start and makes the object with one reference.
  virtual int32_t CreateInterface(wml::FileSystem::CFile& file, XnResource** out, uint32_t id,
                                  XnIResourceIndex* index) = 0;

 protected:
  ~XnResourceFactory() = default;
};

class XnIResourceIndex : public XnResource {
 public:
  struct resourceIndexItem {
    uint32_t id;
    uint16_t type;
    uint16_t nameOffset;
    XnResource* resource;
  };

  XnIResourceIndex() = default;
  ~XnIResourceIndex() override;

  // Takes the index data (everything after the 8-byte header); -1 for a damaged index.
  int32_t Initialise(const char* folder, std::vector<uint8_t> data, uint32_t count);

  resourceIndexItem* GetItem(uint32_t id);
  resourceIndexItem* GetResourceItemHandle(uint32_t id) { return GetItem(id); }
  uint16_t GetResourceType(const resourceIndexItem* item) const;
  int32_t GetResource(resourceIndexItem* item, XnResource** out);
  int32_t GetPreOpenedResource(resourceIndexItem* item, XnResource** out);
  int32_t OpenResource(resourceIndexItem* item, XnResource** out);
  int32_t OpenResourceFile(wml::FileSystem::CFile& file, const resourceIndexItem* item);
  void ReleaseItem(resourceIndexItem* item);
  void ReleaseResource(resourceIndexItem* item) { ReleaseItem(item); }
  void Close();

  // The entry's file name, or null when the index cannot name it.
  const char* NameOf(const resourceIndexItem* item) const;
  resourceIndexItem* FirstItem() { return m_first; }
  resourceIndexItem* LastItem() { return m_last; }

  // A name opened from the folder must be a plain file name: language folders come from anywhere.
  static bool IsPlainFileName(const char* name);

 private:
  wml::FileSystem::CDiscFileStorage m_storage;
  std::vector<uint8_t> m_data;
  std::vector<resourceIndexItem> m_items;
  resourceIndexItem* m_first = nullptr;
  resourceIndexItem* m_last = nullptr;
};
