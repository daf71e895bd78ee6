// A buffer whose last byte lies just before an unreadable page: reading one byte past it faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace kvl::test {

class GuardedBytes {
 public:
  // Zero bytes give a pointer at the unreadable page itself: any read faults.
  explicit GuardedBytes(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    length_ = (size + page - 1) / page * page + page;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      length_ = 0;
      return;
    }
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_ + length_ - page, page, PROT_NONE);
    data_ = base_ + length_ - page - size;
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, length_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
};

}  // namespace kvl::test
