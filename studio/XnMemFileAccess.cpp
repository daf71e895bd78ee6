/*
 * Keeps a file's contents in a linked list of equal heap blocks, with one position shared by Read,
 * Write and Seek. That position is held as m_pos and as a block with a cursor into it, and the
 * three are updated together. Write adds blocks as it needs them, and Seek finds the block again
 * from the offset. CMemFile::Open attaches such an access item to a file object.
 */
#include "studio/XnMemFileAccess.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace wml::FileSystem {

// ---- Memory file ----

_XnMemFileAccess::~_XnMemFileAccess() { RemoveAllBlocks(); }

_XnMemFileAccess::Block* _XnMemFileAccess::AppendBlock() {
  // The block's header and its bytes share one allocation, so a single free releases both.
  void* memory = std::malloc(sizeof(Block) + m_blockSize);
  if (!memory) return nullptr;
  Block* block = static_cast<Block*>(memory);
  block->prev = m_last;
  block->next = nullptr;
  block->data = static_cast<uint8_t*>(memory) + sizeof(Block);
  // Blocks cover adjoining ranges of the file: with 512-byte blocks the first is 0 to 512 and the
  // second 512 to 1024, end excluded.
  block->start = m_last ? m_last->end : 0;
  block->end = block->start + m_blockSize;
  if (m_last)
    m_last->next = block;
  else
    m_first = block;
  m_last = block;
  return block;
}

int32_t _XnMemFileAccess::AddBlock() { return AppendBlock() ? 0 : -1; }

void _XnMemFileAccess::RemoveAllBlocks() {
  for (Block* block = m_first; block;) {
    // The link must be read before the block holding it is freed.
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  m_first = m_last = m_current = nullptr;
  m_cursor = nullptr;
  m_pos = m_size = 0;
}

int32_t _XnMemFileAccess::Write(const void* src, uint32_t n) {
  const uint8_t* from = static_cast<const uint8_t*>(src);
  uint32_t total = 0;
  if (n == 0 || m_blockSize == 0) return 0;
  for (;;) {
    if (!m_current) {
      Block* block = AppendBlock();
      // Out of memory shows as a count smaller than n; what was stored before remains.
      if (!block) return static_cast<int32_t>(total);
      m_current = block;
      m_cursor = block->data;
    }
    const uint32_t room = m_blockSize - static_cast<uint32_t>(m_cursor - m_current->data);
    // An exact fit goes to the code below, which moves on to the next block. Filling the last
    // block therefore leaves no current one, and a new block is allocated only when more bytes
    // arrive.
    if (n < room) {
      std::memcpy(m_cursor, from, n);
      m_cursor += n;
      m_pos += n;
      total += n;
      if (m_size < m_pos) m_size = m_pos;
      return static_cast<int32_t>(total);
    }
    std::memcpy(m_cursor, from, room);
    m_pos += room;
    total += room;
    from += room;
    n -= room;
    if (m_size < m_pos) m_size = m_pos;
    m_current = m_current->next;
    m_cursor = m_current ? m_current->data : nullptr;
    if (n == 0) return static_cast<int32_t>(total);
  }
}

int32_t _XnMemFileAccess::Read(void* dst, uint32_t n) {
  uint8_t* to = static_cast<uint8_t*>(dst);
  uint32_t total = 0;
  if (n == 0 || !m_current) return 0;
  for (;;) {
    // The last block may be only partly filled, so the file size limits it: 600 bytes in 512-byte
    // blocks give 512 and then 88.
    const uint32_t available = m_current == m_last ? m_size - m_pos : m_current->end - m_pos;
    if (available == 0) return static_cast<int32_t>(total);
    if (n < available) {
      std::memcpy(to, m_cursor, n);
      m_cursor += n;
      m_pos += n;
      return static_cast<int32_t>(total + n);
    }
    std::memcpy(to, m_cursor, available);
    m_pos += available;
    total += available;
    to += available;
    n -= available;
    m_current = m_current->next;
    m_cursor = m_current ? m_current->data : nullptr;
    if (!m_current || n == 0) return static_cast<int32_t>(total);
  }
}

int32_t _XnMemFileAccess::Seek(int32_t offset, uint32_t origin) {
  // Held in 64 bits, so adding a signed offset to an unsigned position cannot wrap before the
  // limits are applied.
  int64_t target = offset;
  if (origin == kSeekCurrent)
    target += m_pos;
  else if (origin == kSeekEnd)
    target += m_size;
  else if (origin != kSeekStart)
    return static_cast<int32_t>(m_pos);
  // Targets outside the file are moved to its nearest end, so seeking never makes the file larger.
  if (target > m_size) target = m_size;
  if (target < 0) target = 0;
  m_pos = static_cast<uint32_t>(target);
  m_current = nullptr;
  m_cursor = nullptr;
  for (Block* block = m_first; block; block = block->next) {
    // A position exactly at the end of the last block matches none, and m_current stays null.
    if (block->end > m_pos) {
      m_current = block;
      m_cursor = block->data + (m_pos - block->start);
      break;
    }
  }
  return static_cast<int32_t>(m_pos);
}

int32_t CMemFile::Open(uint32_t blockSize) {
  // A file that already has an access item is refused.
  if (m_head) return -1;
  _XnMemFileAccess* access = new (std::nothrow) _XnMemFileAccess(blockSize);
  if (!access) return -1;
  AttachAccessClass(access);
  return 0;
}

}  // namespace wml::FileSystem
