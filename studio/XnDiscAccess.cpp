/*
 * Ends a chain at a host file, using the host's file calls. Open converts the path into the shared
 * gDiscAccessPath and obtains the handle that the other methods work on. m_pos is updated after
 * transfers and seeks, so GetPos needs no host call. The mapping object is created by the first
 * MapFile and kept until Close, which Open and the destructor also run.
 */
#include "studio/XnDiscAccess.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/file_handles.h"
#include "studio/QdFile.h"

namespace wml::FileSystem {

char gDiscAccessPath[260];

namespace {

// The order of the tests matters: without kModeCreate the other two flags are ignored, and
// kModeOpenAlways wins over kModeCreateNew.
NS_Tessel::DWORD DispositionOf(uint32_t mode) {
  if (!(mode & kModeCreate)) return NS_Tessel::OPEN_EXISTING;
  if (mode & kModeOpenAlways) return NS_Tessel::OPEN_ALWAYS;
  if (mode & kModeCreateNew) return NS_Tessel::CREATE_NEW;
  return NS_Tessel::CREATE_ALWAYS;
}

}  // namespace

// ---- Host file ----

_XnDiscAccess::~_XnDiscAccess() { _XnDiscAccess::Close(); }

int32_t _XnDiscAccess::Open(const char* path, uint32_t mode) {
  Close();
  QdFile_ToProjectFilename(gDiscAccessPath, sizeof gDiscAccessPath, path);
  // The top two bits of mode are passed on as the access and the lowest two as the sharing, so the
  // mode flags must agree with the host's bits.
  m_handle = NS_Tessel::CreateFile(gDiscAccessPath, mode & 0xC0000000, mode & 3, nullptr, DispositionOf(mode),
                                   0x10000000, nullptr);
  if (m_handle == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  m_pos = 0;
  return 0;
}

int32_t _XnDiscAccess::Read(void* dst, uint32_t n) {
  if (n == 0) return 0;
  // Starts at zero so that a call that moves nothing is reported as 0 bytes and leaves m_pos
  // alone.
  NS_Tessel::DWORD done = 0;
  // A short read answers false but still counts what it moved.
  NS_Tessel::ReadFile(m_handle, dst, n, &done, nullptr);
  m_pos += done;
  return static_cast<int32_t>(done);
}

int32_t _XnDiscAccess::Write(const void* src, uint32_t n) {
  if (n == 0) return 0;
  NS_Tessel::DWORD done = 0;
  NS_Tessel::WriteFile(m_handle, src, n, &done, nullptr);
  m_pos += done;
  return static_cast<int32_t>(done);
}

// The origin goes to the host unchanged, so the kSeek values must match the host's own.
int32_t _XnDiscAccess::Seek(int32_t offset, uint32_t origin) {
  m_pos = NS_Tessel::SetFilePointer(m_handle, offset, nullptr, origin);
  return static_cast<int32_t>(m_pos);
}

int32_t _XnDiscAccess::GetSize() { return static_cast<int32_t>(NS_Tessel::GetFileSize(m_handle, nullptr)); }

int32_t _XnDiscAccess::GetPos() { return static_cast<int32_t>(m_pos); }

const void* _XnDiscAccess::MapFile(int32_t offset, int32_t length) {
  if (m_handle == NS_Tessel::INVALID_HANDLE_VALUE) return nullptr;
  if (!m_mapping) {
    m_mapping = NS_Tessel::CreateFileMapping(m_handle, nullptr, 2, 0, 0, nullptr);
    if (!m_mapping) return nullptr;
  }
  if (offset == 0 && length == 0) {
    if (!m_wholeView) m_wholeView = NS_Tessel::MapViewOfFileEx(m_mapping, 4, 0, 0, 0, nullptr);
    return m_wholeView;
  }
  NS_Tessel::SYSTEM_INFO info{};
  NS_Tessel::GetSystemInfo(&info);
  const int32_t granularity = static_cast<int32_t>(info.dwAllocationGranularity);
  int32_t start = 0;
  // A view must start on a multiple of the granularity. With 65536, offset 70000 and length 100,
  // start is 65536 and count is 4564. Offsets up to the granularity keep start at 0, which maps
  // the whole file.
  if (granularity < offset) start = offset - offset % granularity;
  const uint32_t count = static_cast<uint32_t>(length) + static_cast<uint32_t>(offset - start);
  void* view = NS_Tessel::MapViewOfFileEx(m_mapping, 4, 0, static_cast<uint32_t>(start), start == 0 ? 0 : count, nullptr);
  if (!view) return nullptr;
  // Skips the bytes added by rounding down, 4464 in that example, so the result points at the byte
  // for offset.
  return static_cast<const uint8_t*>(view) + (offset - start);
}

void _XnDiscAccess::UnmapFile(const void* view) {
  if (m_mapping && view) NS_Tessel::UnmapViewOfFile(view);
}

int32_t _XnDiscAccess::Flush() {
  return m_handle != NS_Tessel::INVALID_HANDLE_VALUE && NS_Tessel::FlushFileBuffers(m_handle) ? 0 : -1;
}

int32_t _XnDiscAccess::GetMacFileReference() { return NS_Tessel::GetMacFileReference(m_handle); }

// Releases the view, then the mapping, then the file. Resetting the fields makes a second call do
// nothing, which matters because Open and the destructor call it whatever the state.
void _XnDiscAccess::Close() {
  if (m_mapping) {
    if (m_wholeView) NS_Tessel::UnmapViewOfFile(m_wholeView);
    NS_Tessel::CloseHandle(m_mapping);
  }
  m_mapping = nullptr;
  m_wholeView = nullptr;
  if (m_handle != NS_Tessel::INVALID_HANDLE_VALUE) NS_Tessel::CloseHandle(m_handle);
  m_handle = NS_Tessel::INVALID_HANDLE_VALUE;
}

}  // namespace wml::FileSystem
