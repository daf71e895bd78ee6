/*
 * Passes file and storage calls through chains of reference-counted links. CFile and CFileStorage
 * are handles that hold one reference on the first link and answer -1 or null while empty.
 * Attaching a link takes a reference on it and hands the handle's reference on the old chain to
 * that link, so releasing the first link can free the rest in turn. Link counts start at 0, so a
 * new link has no owner until a handle attaches it. The UTF-16 calls convert their texts into
 * 260-byte buffers and then run the 8-bit calls.
 */
#include "studio/FileSystem.h"

#include <cstring>

#include "host/tessel_system.h"
#include "studio/QdString.h"

// The count starts at 1 here, so the creator already owns a reference and calls this only for
// further owners.
int32_t XnRefRelease::AddRef() { return __atomic_add_fetch(&m_refCount, 1, __ATOMIC_ACQ_REL); }

// The acquire-release order lets the thread that drops the last reference see the other owners'
// writes before it deletes. The result comes from the local count, since the object may be gone by
// then.
int32_t XnRefRelease::Release() {
  const int32_t count = __atomic_sub_fetch(&m_refCount, 1, __ATOMIC_ACQ_REL);
  if (count == 0) delete this;
  return count;
}

namespace wml::FileSystem {

namespace {

// Turns a null m_text into "", so strlen, memcpy and += can take the result unchecked. The pointer
// is good only while s lives unchanged.
const char* TextOf(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }

}  // namespace

// ---- Access items ----

const void* CAccessItem::MapFile(int32_t offset, int32_t length) {
  return m_next ? m_next->MapFile(offset, length) : nullptr;
}

void CAccessItem::UnmapFile(const void* view) {
  if (m_next) m_next->UnmapFile(view);
}

// The base answers -1 itself and does not ask m_next; an item that can flush overrides this.
int32_t CAccessItem::Flush() { return -1; }

int32_t CAccessItem::GetMacFileReference() { return m_next ? m_next->GetMacFileReference() : -1; }

void CAccessItem::Close() {}

// The old chain goes behind the end of this item's own chain.
void CAccessItem::AttachAccessClass(CAccessItem* item) {
  // No AddRef here: the caller's reference on item passes to the link that stores it, and that
  // link's Release gives it back.
  if (m_next)
    m_next->AttachAccessClass(item);
  else
    m_next = item;
}

_QdSemaphore* CAccessItem::GetSemaphore() { return m_next ? m_next->GetSemaphore() : nullptr; }

int32_t CAccessItem::AddRef() { return NS_Tessel::InterlockedIncrement(&m_refCount); }

int32_t CAccessItem::Release() {
  const int32_t count = NS_Tessel::InterlockedDecrement(&m_refCount);
  if (count > 0) return count;
  // Close runs while the derived object is still whole and m_next still set, so an override may
  // use its successor. In the destructor of this base the override would no longer be reached.
  Close();
  if (m_next) {
    // Drops only this link's reference; a successor that is also held elsewhere survives.
    m_next->Release();
    m_next = nullptr;
  }
  delete this;
  return 0;
}

// ---- Files ----

CFile::CFile(const CFile& other) : m_head(other.m_head) {
  if (m_head) m_head->AddRef();
}

CFile& CFile::operator=(const CFile& other) {
  if (this == &other) return *this;
  // Releasing first cannot destroy a head that both handles share, because other still holds its
  // own reference.
  Close();
  if (other.m_head) {
    other.m_head->AddRef();
    m_head = other.m_head;
  }
  return *this;
}

CFile::~CFile() { CFile::Close(); }

void CFile::Close() {
  if (!m_head) return;
  CAccessItem* head = m_head;
  // The handle is emptied before the release, so it never points at an item being destroyed.
  m_head = nullptr;
  head->Release();
}

void CFile::AttachAccessClass(CAccessItem* item) {
  if (!item) return;
  // The new item is counted before it is linked. The old head gets no AddRef, as this handle's
  // reference on it moves into the chain.
  item->AddRef();
  if (m_head) item->AttachAccessClass(m_head);
  m_head = item;
}

int32_t CFile::Read(void* dst, uint32_t n) { return m_head ? m_head->Read(dst, n) : -1; }
int32_t CFile::Write(const void* src, uint32_t n) { return m_head ? m_head->Write(src, n) : -1; }
int32_t CFile::Seek(uint32_t offset, uint32_t origin) {
  // The cast turns a large unsigned offset into a negative one: 0xFFFFFFFC becomes -4, a step back
  // of four bytes from the origin.
  return m_head ? m_head->Seek(static_cast<int32_t>(offset), origin) : -1;
}
int32_t CFile::GetSize() { return m_head ? m_head->GetSize() : -1; }
int32_t CFile::GetPos() { return m_head ? m_head->GetPos() : -1; }
const void* CFile::MapFile() { return m_head ? m_head->MapFile(0, 0) : nullptr; }
int32_t CFile::Flush() { return m_head ? m_head->Flush() : -1; }
int32_t CFile::GetMacFileReference() { return m_head ? m_head->GetMacFileReference() : -1; }

// ---- Storage access base ----

_XnStorageAccess::~_XnStorageAccess() = default;

// Joins root and name with no separator between them, so the root path must end in one if it is
// needed. The output is terminated even when cut. With root "data/", name "a.txt" and size 8, room
// is 7: five root bytes and two name bytes give "data/a.", and the result is -1 because 10 exceeds
// 7.
int32_t _XnStorageAccess::FullPath(char* out, const char* name, uint32_t size) {
  if (!out || size == 0) return -1;
  const char* root = TextOf(m_rootPath);
  if (!name) name = "";
  const size_t rootLength = std::strlen(root);
  const size_t nameLength = std::strlen(name);
  const size_t room = size - 1;
  const size_t first = rootLength < room ? rootLength : room;
  std::memcpy(out, root, first);
  const size_t second = nameLength < room - first ? nameLength : room - first;
  std::memcpy(out + first, name, second);
  out[first + second] = 0;
  return rootLength + nameLength > room ? -1 : 0;
}

int32_t _XnStorageAccess::FullPath(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char>& name) {
  // The text is built apart and assigned last, so out and name may be the same string.
  XnDynamicStringTemplate<char> joined(m_rootPath);
  joined += TextOf(name);
  out = joined;
  return 0;
}

const char* _XnStorageAccess::GetRootPath() { return TextOf(m_rootPath); }

void _XnStorageAccess::AttachAccessClass(_XnStorageAccess* access) {
  if (m_next)
    m_next->AttachAccessClass(access);
  else
    m_next = access;
}

int32_t _XnStorageAccess::AddRef() { return NS_Tessel::InterlockedIncrement(&m_refCount); }

// Follows the same order as CAccessItem::Release: close, let go of the successor, then delete.
int32_t _XnStorageAccess::Release() {
  const int32_t count = NS_Tessel::InterlockedDecrement(&m_refCount);
  if (count > 0) return count;
  Close();
  if (m_next) {
    m_next->Release();
    m_next = nullptr;
  }
  delete this;
  return 0;
}

// ---- Storage handle ----

CFileStorage::CFileStorage(const CFileStorage& other) : m_access(other.m_access) {
  if (m_access) m_access->AddRef();
}

CFileStorage& CFileStorage::operator=(const CFileStorage& other) {
  if (this == &other) return *this;
  Close();
  // Close has left m_access null, so this only adds a reference and links nothing behind the
  // shared access.
  if (other.m_access) AttachAccessClass(other.m_access);
  return *this;
}

CFileStorage::~CFileStorage() {
  if (m_access) m_access->Release();
  m_access = nullptr;
}

void CFileStorage::AttachAccessClass(_XnStorageAccess* access) {
  if (!access) return;
  access->AddRef();
  if (m_access) access->AttachAccessClass(m_access);
  m_access = access;
}

// Does the work of AttachAccessClass without its null test, so access must not be null.
void CFileStorage::Adopt(_XnStorageAccess* access) {
  access->AddRef();
  if (m_access) access->AttachAccessClass(m_access);
  m_access = access;
}

void CFileStorage::Close() {
  if (!m_access) return;
  _XnStorageAccess* access = m_access;
  m_access = nullptr;
  access->Release();
}

int32_t CFileStorage::FindFirst(const char* pattern, CFileInfo& info) {
  return m_access ? m_access->FindFirst(pattern, info) : -1;
}
int32_t CFileStorage::FindNext(CFileInfo& info) { return m_access ? m_access->FindNext(info) : -1; }
int32_t CFileStorage::OpenFile(CFile& file, const char* name, uint32_t mode, void* extra) {
  return m_access ? m_access->OpenFile(file, name, mode, extra) : -1;
}
int32_t CFileStorage::FullPath(char* out, const char* name, uint32_t size) {
  return m_access ? m_access->FullPath(out, name, size) : -1;
}
int32_t CFileStorage::FullPath(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char>& name) {
  return m_access ? m_access->FullPath(out, name) : -1;
}
// An empty handle gives null here, while an access with no root text gives "".
const char* CFileStorage::GetRootPath() { return m_access ? m_access->GetRootPath() : nullptr; }
int32_t CFileStorage::SetAttribs(const char* name, uint32_t bits) {
  return m_access ? m_access->SetAttribs(name, bits) : -1;
}
int32_t CFileStorage::CreateDir(const char* name) { return m_access ? m_access->CreateDir(name) : -1; }
int32_t CFileStorage::Delete(const char* name) { return m_access ? m_access->Delete(name) : -1; }
int32_t CFileStorage::Move(const char* from, const char* to) { return m_access ? m_access->Move(from, to) : -1; }

// ---- UTF-16 forms ----

namespace {

using Path8 = char[260];

// The array parameter is really a pointer, so the size must be written out and match Path8. Null
// text converts as an empty string; a result other than 0 means the conversion failed.
int32_t To8(Path8 out, const char16_t* text) { return wml::Strings::Convert(out, 260, text ? text : u""); }

// Copies a search result and moves namePtr from the narrow buffer to the same index in the wide
// one: a pointer 5 characters into narrow.name becomes wide.name + 5. If the name fails to
// convert, namePtr still points into wide's own buffer, but the other fields have already been
// overwritten.
template <typename Info16>
int32_t Widen(const CFileInfo& narrow, Info16& wide) {
  wide.size = narrow.size;
  wide.attributes = narrow.attributes;
  wide.lastWriteTime = narrow.lastWriteTime;
  wide.lastAccessTime = narrow.lastAccessTime;
  wide.creationTime = narrow.creationTime;
  if (wml::Strings::Convert(wide.name, 260, narrow.name) != 0) {
    wide.namePtr = wide.name;
    return -1;
  }
  const ptrdiff_t index = narrow.namePtr ? narrow.namePtr - narrow.name : 0;
  wide.namePtr = wide.name + index;
  return 0;
}

}  // namespace

int32_t CFileStorage::FindFirst(const char16_t* pattern, CUniFileInfo& info) {
  Path8 text;
  if (To8(text, pattern) != 0) return -1;
  CFileInfo narrow{};
  const int32_t status = FindFirst(text, narrow);
  if (status != 0) return status;
  return Widen(narrow, info);
}

// Rebuilds a narrow record from the caller's previous result, so info must come from an earlier
// search or be initialised. The name and the offset of namePtr both carry over.
int32_t CFileStorage::FindNext(CUniFileInfo& info) {
  CFileInfo narrow{};
  // The host search writes the name at the pointer the result already holds.
  narrow.namePtr = narrow.name + (info.namePtr ? info.namePtr - info.name : 0);
  // A name that cannot be converted becomes empty, and the search still goes on.
  if (wml::Strings::Convert(narrow.name, 260, info.name) != 0) narrow.name[0] = 0;
  const int32_t status = FindNext(narrow);
  if (status != 0) return status;
  return Widen(narrow, info);
}

int32_t CFileStorage::OpenFile(CFile& file, const char16_t* name, uint32_t mode, void* extra) {
  Path8 text;
  if (To8(text, name) != 0) return -1;
  return OpenFile(file, text, mode, extra);
}

int32_t CFileStorage::FullPath(char16_t* out, const char16_t* name, uint32_t size) {
  Path8 text;
  if (To8(text, name) != 0) return -1;
  char path[260];
  if (!out || size == 0) return -1;
  // Limits the join to the smaller of the caller's room and the local buffer. A cut path is still
  // converted into out, and its -1 is returned afterwards.
  const int32_t status = FullPath(path, text, size < 260 ? size : 260);
  if (wml::Strings::Convert(out, size, path) != 0) return -1;
  return status;
}

int32_t CFileStorage::FullPath(XnDynamicStringTemplate<char16_t>& out, const XnDynamicStringTemplate<char16_t>& name) {
  Path8 text;
  if (To8(text, name.m_text) != 0) return -1;
  XnDynamicStringTemplate<char> path;
  // The explicit temporary selects the 8-bit string overload, which does the joining.
  const int32_t status = FullPath(path, XnDynamicStringTemplate<char>(text));
  if (status != 0) return status;
  return wml::Strings::Convert(out, TextOf(path));
}

int32_t CFileStorage::SetAttribs(const char16_t* name, uint32_t bits) {
  Path8 text;
  return To8(text, name) != 0 ? -1 : SetAttribs(text, bits);
}

int32_t CFileStorage::CreateDir(const char16_t* name) {
  Path8 text;
  return To8(text, name) != 0 ? -1 : CreateDir(text);
}

int32_t CFileStorage::Delete(const char16_t* name) {
  Path8 text;
  return To8(text, name) != 0 ? -1 : Delete(text);
}

int32_t CFileStorage::Move(const char16_t* from, const char16_t* to) {
  Path8 a;
  Path8 b;
  if (To8(a, from) != 0 || To8(b, to) != 0) return -1;
  return Move(a, b);
}

int32_t CDiscFileStorage::Open(const char16_t* path) {
  Path8 text;
  return To8(text, path) != 0 ? -1 : Open(text);
}

// With flags of 0 or below only the destructor runs and the memory stays with the caller, as suits
// a storage built in place.
void CDiscFileStorage::DestroySound(CDiscFileStorage* storage, int16_t flags) {
  if (!storage) return;
  if (flags > 0)
    delete storage;
  else
    storage->~CDiscFileStorage();
}

int32_t CWadFileStorage::Open(const char16_t* path, uint32_t flags) {
  Path8 text;
  return To8(text, path) != 0 ? -1 : Open(text, flags);
}

}  // namespace wml::FileSystem
