// The access item that ends a chain at a file held in memory blocks (saved games use 512-byte blocks).
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"

namespace wml::FileSystem {

class _XnMemFileAccess : public CAccessItem {
 public:
  // Heads each allocation. The range from start up to but excluding end gives the file offsets its
  // bytes stand for.
  struct Block {
    Block* prev;
    Block* next;
    uint8_t* data;
    uint32_t start;
    uint32_t end;
  };

  explicit _XnMemFileAccess(uint32_t blockSize) : m_blockSize(blockSize) {}
  ~_XnMemFileAccess() override;
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void* src, uint32_t n) override;
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetSize() override { return static_cast<int32_t>(m_size); }
  int32_t GetPos() override { return static_cast<int32_t>(m_pos); }
  _QdSemaphore* GetSemaphore() override { return &m_semaphore; }
  // Closing discards the contents: the blocks are the only place they are kept.
  void Close() override { RemoveAllBlocks(); }
  int32_t AddBlock();
  void RemoveAllBlocks();

  _QdSemaphore m_semaphore;
  Block* m_first = nullptr;
  Block* m_last = nullptr;
  // The block holding the position, and below it the address of the next byte inside that block;
  // both are null when there is no such block.
  Block* m_current = nullptr;
  uint8_t* m_cursor = nullptr;
  uint32_t m_pos = 0;
  // Bytes written so far, which can be fewer than the blocks have room for.
  uint32_t m_size = 0;
  uint32_t m_blockSize;

 private:
  Block* AppendBlock();
};

}  // namespace wml::FileSystem
