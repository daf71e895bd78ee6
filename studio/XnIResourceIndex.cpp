/*
 * Turns a folder's raw index bytes into an array of items sorted by id and hands out the resources
 * they name. Nothing can be found until Initialise has succeeded. After that GetItem yields an
 * item, and GetResource returns its stored object or goes to OpenResource, which opens the named
 * file and passes it to the factory picked by type code. Each opened object stays in its item
 * under a reference of the index's own, until ReleaseItem or Close gives that up.
 */
#include "studio/XnIResourceIndex.h"

#include <cstring>

#include "studio/XnIRLE4bitFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"

using wml::FileSystem::CFile;

namespace {

constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kOpenFlags = wml::FileSystem::kModeRead | wml::FileSystem::kModeShareRead;

MBToUnicodeFactory gMBToUnicodeFactory;
UnicodeToMBFactory gUnicodeToMBFactory;
MBInfoFactory gMBInfoFactory;
TableFactory gTableFactory;
RLE4bitFontFactory gRLE4bitFontFactory;

// By type code; type 5 has no factory.
XnResourceFactory* const kFactories[6] = {&gMBToUnicodeFactory, &gUnicodeToMBFactory, &gMBInfoFactory,
                                          &gTableFactory,       &gRLE4bitFontFactory, nullptr};

// Copies byte by byte, so p needs no alignment; the value is read in the machine's own byte order.
uint32_t Word32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t Word16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

XnIResourceIndex::~XnIResourceIndex() { Close(); }

int32_t XnIResourceIndex::Initialise(const char* folder, std::vector<uint8_t> data, uint32_t count) {
  if (m_storage.Open(folder) != 0) return -1;
  // The entries must lie inside the data, and every name offset must reach a terminated name.
  if (count == 0 || count > data.size() / kEntrySize) return -1;
  // The limit above keeps i * 12 inside the data: 30 bytes hold two entries, so a count of 3 was
  // refused. Items are built in a local vector, and the member arrays change only once the last
  // entry has passed.
  std::vector<resourceIndexItem> items(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = data.data() + i * kEntrySize;
    resourceIndexItem& item = items[i];
    item.id = Word32(entry);
    item.type = Word16(entry + 4);
    item.nameOffset = Word16(entry + 6);
    item.resource = nullptr;
    std::memset(entry + 8, 0, 4);
    // Ids must rise strictly: GetItem's binary search depends on the order, and duplicates are
    // ruled out too.
    if (i > 0 && item.id <= items[i - 1].id) return -1;
    if (item.nameOffset >= data.size() || !std::memchr(data.data() + item.nameOffset, 0, data.size() - item.nameOffset))
      return -1;
  }
  m_data = std::move(data);
  m_items = std::move(items);
  // Both pointers go into m_items, so that vector must not be resized while they are in use.
  // m_last is the last item itself, not one past it, which is why the loops compare with <=.
  m_first = &m_items.front();
  m_last = &m_items.back();
  return 0;
}

XnIResourceIndex::resourceIndexItem* XnIResourceIndex::GetItem(uint32_t id) {
  if (!m_first) return nullptr;
  resourceIndexItem* low = m_first;
  resourceIndexItem* high = m_last;
  while (low <= high) {
    resourceIndexItem* middle = low + (high - low) / 2;
    if (middle->id == id) return middle;
    if (middle->id < id) {
      low = middle + 1;
    } else {
      // Stepping below the first item would form a pointer before the array. Searching for 3 among
      // the ids 5 and 9 ends here.
      if (middle == m_first) break;
      high = middle - 1;
    }
  }
  return nullptr;
}

// Takes a null item, so the result of GetItem can be passed in unchecked.
uint16_t XnIResourceIndex::GetResourceType(const resourceIndexItem* item) const {
  return item ? item->type : kResNone;
}

int32_t XnIResourceIndex::GetResource(resourceIndexItem* item, XnResource** out) {
  if (!item) {
    if (out) *out = nullptr;
    return -1;
  }
  if (item->resource) {
    *out = item->resource;
    // This reference is the caller's, on top of the one the index holds.
    item->resource->AddRef();
    return 0;
  }
  return OpenResource(item, out);
}

// Does not open files: it succeeds only for a resource that is already loaded. With a null item,
// *out is left as it was, so callers set it beforehand.
int32_t XnIResourceIndex::GetPreOpenedResource(resourceIndexItem* item, XnResource** out) {
  if (item && item->resource) {
    *out = item->resource;
    item->resource->AddRef();
    return 0;
  }
  if (item) *out = nullptr;
  return -1;
}

int32_t XnIResourceIndex::OpenResource(resourceIndexItem* item, XnResource** out) {
  *out = nullptr;
  // Type codes index the six-entry factory array, so anything above 5 must stop here.
  if (!item || item->type > 5) return -1;
  CFile file;
  if (OpenResourceFile(file, item) != 0) return -1;
  XnResourceFactory* factory = kFactories[item->type];
  int32_t status = -1;
  if (factory && factory->CreateInterface(file, out, item->id, this) == 0 && *out) {
    item->resource = *out;
    // The object's first reference goes to the caller through *out; this second one belongs to the
    // index and is given back by ReleaseItem.
    item->resource->ManagerAddRef();
    status = 0;
  } else {
    *out = nullptr;
  }
  file.Close();
  return status;
}

int32_t XnIResourceIndex::OpenResourceFile(CFile& file, const resourceIndexItem* item) {
  const char* name = NameOf(item);
  if (!name || !IsPlainFileName(name)) return -1;
  return m_storage.OpenFile(file, name, kOpenFlags);
}

void XnIResourceIndex::ReleaseItem(resourceIndexItem* item) {
  if (!item || !item->resource) return;
  XnResource* resource = item->resource;
  // The item forgets the object before the reference is dropped, because the release may destroy
  // it.
  item->resource = nullptr;
  resource->ManagerRelease();
}

void XnIResourceIndex::Close() {
  if (m_first)
    for (resourceIndexItem* item = m_first; item <= m_last; ++item) ReleaseItem(item);
  // With m_first null, GetItem finds nothing and a second Close, such as the destructor's, skips
  // the items.
  m_first = m_last = nullptr;
  m_storage.Close();
}

const char* XnIResourceIndex::NameOf(const resourceIndexItem* item) const {
  if (!item || item->nameOffset >= m_data.size()) return nullptr;
  return reinterpret_cast<const char*>(m_data.data() + item->nameOffset);
}

// The bytes are compared as unsigned, so those from 0x80 up are not mistaken for control
// characters below 0x20.
bool XnIResourceIndex::IsPlainFileName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p < 0x20 || *p == '/' || *p == '\\' || *p == ':') return false;
  return true;
}
