/*
 * Puts a read cache in front of another access item. It keeps two positions: m_pos, where the
 * caller stands, and m_underPos, where the next item stands. Seeks move only the first, and the
 * second catches up when bytes have to move. The bytes for [m_cacheStart, m_cacheEnd) begin at
 * m_cacheBase; reads inside that window are copied from memory, while writes go straight through
 * and trim it. Open must come before attaching, because it sets both positions to zero.
 */
#include "studio/XnBufferAccess.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace wml::FileSystem {

// ---- Read cache ----

_XnBufferAccess::~_XnBufferAccess() { _XnBufferAccess::Close(); }

// A size of 0 still allocates one byte but leaves m_bufferSize at 0, so Read never refills and all
// reads go straight to the next item.
int32_t _XnBufferAccess::Open(uint32_t size) {
  Close();
  m_buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!m_buffer) return -1;
  m_bufferSize = size;
  m_cacheStart = m_cacheEnd = 0;
  m_cacheBase = m_buffer;
  m_pos = m_underPos = 0;
  return 0;
}

void _XnBufferAccess::Close() {
  std::free(m_buffer);
  m_buffer = nullptr;
  m_cacheBase = nullptr;
  m_bufferSize = 0;
  m_cacheStart = m_cacheEnd = 0;
}

// Both positions start where the next item already stands, so a chain that has been partly read
// carries on from there.
void _XnBufferAccess::AttachAccessClass(CAccessItem* item) {
  CAccessItem::AttachAccessClass(item);
  m_pos = m_underPos = static_cast<uint32_t>(m_next->GetPos());
}

int32_t _XnBufferAccess::GetPos() { return m_next ? static_cast<int32_t>(m_pos) : -1; }

int32_t _XnBufferAccess::GetSize() { return m_next ? m_next->GetSize() : -1; }

int32_t _XnBufferAccess::Seek(int32_t offset, uint32_t origin) {
  if (!m_next) return -1;
  const uint32_t size = static_cast<uint32_t>(GetSize());
  if (origin == kSeekStart)
    m_pos = static_cast<uint32_t>(offset);
  else if (origin == kSeekCurrent)
    m_pos += static_cast<uint32_t>(offset);
  else if (origin == kSeekEnd)
    m_pos = size + static_cast<uint32_t>(offset);
  // The sum is unsigned, so a seek before the start is caught here too: position 10 with offset
  // -20 wraps to 0xFFFFFFF6. Either way the position ends at the file's end and the answer is -1.
  if (m_pos > size) {
    m_pos = size;
    return -1;
  }
  return static_cast<int32_t>(m_pos);
}

bool _XnBufferAccess::Reposition() {
  if (m_underPos == m_pos) return true;
  // The unsigned difference becomes a signed step: from 500 to 100 it is -400.
  const int32_t answer = m_next->Seek(static_cast<int32_t>(m_pos - m_underPos), kSeekCurrent);
  m_underPos = static_cast<uint32_t>(answer);
  return m_underPos == m_pos;
}

int32_t _XnBufferAccess::CacheBufferToOutputBuffer(void* dst, uint32_t n) {
  if (!InWindow()) return 0;
  const uint32_t left = m_cacheEnd - m_pos;
  const uint32_t count = n < left ? n : left;
  std::memcpy(dst, m_cacheBase + (m_pos - m_cacheStart), count);
  m_pos += count;
  return static_cast<int32_t>(count);
}

void _XnBufferAccess::RefillCacheBuffer() {
  if (!m_next || !m_buffer) return;
  if (!Reposition()) {
    // An empty window makes InWindow false, so no stale bytes are served after a failed seek.
    m_cacheStart = m_cacheEnd = m_underPos;
    return;
  }
  const uint32_t start = m_underPos;
  const int32_t count = m_next->Read(m_buffer, m_bufferSize);
  const uint32_t got = count > 0 ? static_cast<uint32_t>(count) : 0;
  m_cacheStart = start;
  m_cacheEnd = start + got;
  m_underPos += got;
  // Write may have moved the base into the buffer; fresh data begins at its start again.
  m_cacheBase = m_buffer;
}

int32_t _XnBufferAccess::BasicRead(void* dst, uint32_t n) {
  if (!m_next || !Reposition()) return 0;
  const int32_t count = m_next->Read(dst, n);
  if (count <= 0) return 0;
  m_underPos += static_cast<uint32_t>(count);
  return count;
}

int32_t _XnBufferAccess::ReadDirectToOutputBuffer(void* dst, uint32_t n) {
  const int32_t count = BasicRead(dst, n);
  m_pos += static_cast<uint32_t>(count);
  return count;
}

// Refills at most once, and only for requests smaller than the buffer. With 50 bytes left in the
// window and 80 wanted, 50 are copied and the other 30 are read directly.
int32_t _XnBufferAccess::Read(void* dst, uint32_t n) {
  if (!m_next) return 0;
  uint8_t* to = static_cast<uint8_t*>(dst);
  uint32_t copied = 0;
  if (InWindow()) {
    copied = static_cast<uint32_t>(CacheBufferToOutputBuffer(to, n));
  } else if (n < m_bufferSize) {
    RefillCacheBuffer();
    copied = static_cast<uint32_t>(CacheBufferToOutputBuffer(to, n));
  }
  if (copied == n) return static_cast<int32_t>(copied);
  return static_cast<int32_t>(copied) + ReadDirectToOutputBuffer(to + copied, n - copied);
}

int32_t _XnBufferAccess::Write(const void* src, uint32_t n) {
  if (!m_next || !Reposition()) return 0;
  const int32_t count = m_next->Write(src, n);
  const uint32_t written = count > 0 ? static_cast<uint32_t>(count) : 0;
  m_underPos += written;
  const uint32_t s = m_pos;
  const uint32_t e = m_pos + written;
  if (written > 0 && m_cacheStart < m_cacheEnd) {
    if (s >= m_cacheStart && s < m_cacheEnd) {
      // Only the part before the write stays valid: window [100, 200) with a write at 150 becomes
      // [100, 150).
      m_cacheEnd = s;
    } else if (s < m_cacheStart && e > m_cacheStart && e < m_cacheEnd) {
      // The write covers the window's front. With [100, 200) and a write over 80 to 120, base and
      // start both advance by 20, so each position still maps to its own byte.
      m_cacheBase += e - m_cacheStart;
      m_cacheStart = e;
    } else if (s < m_cacheStart && e >= m_cacheEnd) {
      m_cacheEnd = m_cacheStart;
    }
  }
  m_pos = e;
  return static_cast<int32_t>(written);
}

int32_t _XnBufferedFile::Open(CFile& source, uint32_t cacheSize) {
  _XnBufferAccess* cache = new (std::nothrow) _XnBufferAccess;
  if (!cache) return kNoAccessItem;
  if (cache->Open(cacheSize) != 0) {
    delete cache;
    return -1;
  }
  *static_cast<CFile*>(this) = source;
  // Reached only once the cache has its buffer; on either failure above, this file is left as it
  // was.
  AttachAccessClass(cache);
  return 0;
}

}  // namespace wml::FileSystem
