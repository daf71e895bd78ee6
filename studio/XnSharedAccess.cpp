/*
 * Passes file operations to the next item of a chain while keeping a position of its own. The
 * plain item tracks m_pos and answers -1 when nothing is attached. The shared item takes the next
 * item's semaphore, seeks back to m_pos if the chain stands elsewhere, then runs the plain
 * version, which keeps m_pos current.
 */
#include "studio/XnSharedAccess.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace wml::FileSystem {

// ---- Plain position ----

int32_t _XnQuickPosAccess::Read(void* dst, uint32_t n) {
  const int32_t count = m_next ? m_next->Read(dst, n) : -1;
  // Moves by the bytes actually read, so a short read counts in part and a failed one not at all.
  if (count > 0) m_pos += static_cast<uint32_t>(count);
  return count;
}

int32_t _XnQuickPosAccess::Write(const void* src, uint32_t n) {
  const int32_t count = m_next ? m_next->Write(src, n) : -1;
  if (count > 0) m_pos += static_cast<uint32_t>(count);
  return count;
}

int32_t _XnQuickPosAccess::Seek(int32_t offset, uint32_t origin) {
  if (!m_next) return -1;
  const int32_t answer = m_next->Seek(offset, origin);
  m_pos = static_cast<uint32_t>(answer);
  return answer;
}

int32_t _XnQuickPosAccess::GetSize() { return m_next ? m_next->GetSize() : -1; }

// ---- Shared position ----

void _XnSharedAccess::AttachAccessClass(CAccessItem* item) {
  CAccessItem::AttachAccessClass(item);
  // Starts from where the chain stands at this moment, not from 0.
  m_pos = static_cast<uint32_t>(m_next->GetPos());
}

void _XnSharedAccess::ValidateFilePosition() {
  if (m_next && static_cast<uint32_t>(m_next->GetPos()) != m_pos)
    m_next->Seek(static_cast<int32_t>(m_pos), kSeekStart);
}

int32_t _XnSharedAccess::Read(void* dst, uint32_t n) {
  // Held over both the reposition and the read, so that no other holder of the semaphore moves the
  // file in between.
  _QdSemaLock lock(m_next ? m_next->GetSemaphore() : nullptr);
  ValidateFilePosition();
  return _XnQuickPosAccess::Read(dst, n);
}

int32_t _XnSharedAccess::Write(const void* src, uint32_t n) {
  _QdSemaLock lock(m_next ? m_next->GetSemaphore() : nullptr);
  ValidateFilePosition();
  return _XnQuickPosAccess::Write(src, n);
}

int32_t _XnSharedAccess::Seek(int32_t offset, uint32_t origin) {
  _QdSemaLock lock(m_next ? m_next->GetSemaphore() : nullptr);
  // A seek relative to the current position must start from this item's own: at 100, a step of 10
  // has to give 110 even if another chain left the file at 500.
  ValidateFilePosition();
  return _XnQuickPosAccess::Seek(offset, origin);
}

int32_t _XnSharedAccess::GetSize() {
  _QdSemaLock lock(m_next ? m_next->GetSemaphore() : nullptr);
  ValidateFilePosition();
  return _XnQuickPosAccess::GetSize();
}

}  // namespace wml::FileSystem
