// The arena: game structures live here so that 32-bit offsets can stand for pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kvl {

// Size of the reserved window; every offset is below it.
inline constexpr uint64_t kArenaWindowSize = 0xF0000000ull;

// Null until the arena is reserved, then fixed for the life of the process.
extern char* gArenaBase;
// Reserves the arena on first use and answers its base.
char* ArenaBase();

// Null when the window is exhausted. The body is not cleared.
void* ArenaAlloc(size_t size);
void* ArenaAllocZeroed(size_t size);
void ArenaFree(void* body);
// Gives a block back to the arena when it lies there, else to the C heap; null is left alone. The one
// place that tells the two apart, for the global delete and the Mac runtime's.
void ArenaOrHeapFree(void* block) noexcept;
// The requested size of a live block.
size_t ArenaSize(const void* body);
bool InArena(const void* address);
// Fatal for an address outside the window, null included: the null test is the caller's.
uint32_t ArenaOffset(const void* address);
uint64_t ArenaLiveBytes();
uint64_t ArenaHighWater();

// A 32-bit pointer field of game data: the target's offset from the arena base, 0 for null. The
// one form of the conversion in both directions: a layout that keeps such a field as a plain word
// converts it with At and OffsetOf. Neither takes a lock (the base is fixed once reserved), so
// converting costs an add or a subtract.
template <typename T>
class ArenaPtr {
 public:
  // The target of a field's word; 0 reads as null.
  static T* At(uint32_t offset) { return offset ? reinterpret_cast<T*>(gArenaBase + offset) : nullptr; }
  // The word a field keeps for a target; null is 0, and an address outside the arena is fatal.
  static uint32_t OffsetOf(const T* target) { return target ? ArenaOffset(target) : 0; }
  static ArenaPtr FromOffset(uint32_t offset) {
    ArenaPtr field;
    field.offset_ = offset;
    return field;
  }

  ArenaPtr() = default;
  ArenaPtr(T* target) : offset_(OffsetOf(target)) {}
  ArenaPtr& operator=(T* target) {
    offset_ = OffsetOf(target);
    return *this;
  }
  T* get() const { return At(offset_); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  std::add_lvalue_reference_t<T> operator*() const { return *get(); }
  explicit operator bool() const { return offset_ != 0; }
  uint32_t offset() const { return offset_; }

 private:
  uint32_t offset_ = 0;
};

static_assert(sizeof(ArenaPtr<int>) == 4);

}  // namespace kvl
