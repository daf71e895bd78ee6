// The runtime library's deques in the 32-bit layout: a ring deque of pointers kept as arena
// offsets, and the two block deques built on it (the interface's error queue and the chat's queue
// of received argument vectors).
#pragma once

#include <cstdint>

#include "host/arena.h"
#include "host/msl_list_vector.h"

// The ring deque of const pointers; element i lies at ring position (start + i) mod capacity.
struct MslCdeque {
  uint32_t capacity;
  uint32_t size;
  uint32_t start;
  kvl::ArenaPtr<uint32_t> buffer;  // the ring, none before the first element

  static constexpr uint32_t max_size() { return 0x3FFFFFFFu; }
  uint32_t* slot(uint32_t i) const;  // the ring entry of element i
  const void* at(uint32_t i) const;
  void push_back(const void* value);
  void reserve(uint32_t n);
  void resize(uint32_t n, const void* value);
  void swap(MslCdeque& other);
  void pop_front();
};

extern uint32_t gCdequeMinCap;

struct MslCdequeIter {
  MslCdeque* deque;
  uint32_t index;
  uint32_t* slot;
};

// Deque, index and ring entry in 32-bit fields.
struct MslCdequeCursor32 {
  kvl::ArenaPtr<MslCdeque> deque;
  uint32_t index;
  kvl::ArenaPtr<uint32_t> slot;  // none while the deque has no ring
};
using MslArgumentCursor = MslCdequeCursor32;
using MslErrorDequeCursor = MslCdequeCursor32;

MslCdequeIter MslCdequeIterAt(MslCdeque* deque, uint32_t index);
MslCdequeCursor32 MslCdequeCursorAt(MslCdeque* deque, uint32_t index);
// Removes [first, last) and answers a cursor at first's index.
MslCdequeIter MslCdequeErase(MslCdeque* deque, MslCdequeIter first, MslCdequeIter last);

namespace cdeque_callee {
void Insert(MslCdeque* deque, MslCdequeIter position, uint32_t n, const void* value);
// A move by -2^31 changes nothing.
void IterAdd(MslCdequeIter* cursor, int32_t n);
uint32_t MaxSize();
void* TableNew(uint32_t capacity);
}  // namespace cdeque_callee

void MslCdequeIterSub(MslCdequeIter* cursor, int32_t n);
void MslArgumentVectorCursorAdd(MslCdequeCursor32* cursor, int32_t n);

namespace argdeque_callee {
void CdequePushBack(MslCdeque* deque, uint32_t value);
void CdequeResize(MslCdeque* deque, uint32_t n, uint32_t value);
void CdequeReserve(MslCdeque* deque, uint32_t n);
void CdequePopFront(MslCdeque* deque);
uint32_t* CdequeIndex(MslCdeque* deque, uint32_t i);
void CursorAdd(MslCdequeCursor32* cursor, int32_t n);
}  // namespace argdeque_callee

namespace errdeque_callee {
void CdequePushBack(MslCdeque* deque, uint32_t value);
void CdequeResize(MslCdeque* deque, uint32_t n, uint32_t value);
void CdequeReserve(MslCdeque* deque, uint32_t n);
void CdequePopFront(MslCdeque* deque);
uint32_t* CdequeIndex(MslCdeque* deque, uint32_t i);
void CdequeDoAssign(MslCdeque* deque, const MslCdequeCursor32* first, const MslCdequeCursor32* last);
void CursorAdd(MslCdequeCursor32* cursor, int32_t n);
void CursorSub(MslCdequeCursor32* cursor, int32_t n);
void CdequeDecrement(MslCdequeCursor32* cursor);
void CursorCopy(MslCdequeCursor32* destination, const MslCdequeCursor32* source);
}  // namespace errdeque_callee

// ---- block deques

struct MslErrorMessage {
  uint32_t first;
  uint32_t second;
};

struct MslErrorDeque {
  uint32_t blockSize;
  MslCdeque map;  // arena offsets of the blocks; the last entry is always empty
  uint32_t start;
  uint32_t count;
};

struct MslArgumentDeque {
  uint32_t blockSize;
  MslCdeque map;
  uint32_t start;
  uint32_t count;
};

struct MslArgumentQueue {
  MslArgumentDeque deque;
};

struct MslBlockDequeIter {
  MslCdequeCursor32 map;
  uint32_t element;   // arena offset of the element
  uint32_t blockEnd;  // arena offset just past the block
  uint32_t index;     // counted like start
};
using MslErrorDequeIterator = MslBlockDequeIter;
using MslArgumentDequeIter = MslBlockDequeIter;

extern uint32_t gMslErrorDequeBlockSize;
extern uint32_t gArgDequeBlockSize;
extern uint32_t gArgDequeCtorBlockSize;

void MslErrorDeque_push_back(MslErrorDeque* deque, const MslErrorMessage* value);
void MslErrorDeque_pop_front(MslErrorDeque* deque);
void MslErrorDeque_grow_buf_back(MslErrorDeque* deque, uint32_t needed);
MslBlockDequeIter MslErrorDeque_make_iterator(MslErrorDeque* deque, uint32_t a);
void MslErrorDeque_destroy(MslBlockDequeIter first, MslBlockDequeIter last);
void MslErrorDequeDestroy(MslErrorDeque* deque, int16_t flag);
void MslQueueErrorDestroy(MslErrorDeque* deque, int16_t flag);
MslErrorMessage* MslErrorDequeAt(MslErrorDeque* deque, uint32_t i);

namespace errsinit_callee {
void DequeCopy(MslErrorDeque* deque, const MslErrorDeque* source);
}
namespace errdeque_callee {
void TearDown(MslErrorDeque* deque);
void* OperatorNew(uint32_t n);
void OperatorDelete(void* p);
}  // namespace errdeque_callee

namespace online_callee {
void DequeCtor(MslArgumentDeque* deque);
void ArgumentDequePushBack(MslArgumentDeque* deque, const ArgumentVector* value);
void ArgumentDequePopFront(MslArgumentDeque* deque);
void DequeCopy(MslArgumentDeque* deque, const MslArgumentDeque* source);
void DequeTearDown(MslArgumentDeque* deque);
}  // namespace online_callee

namespace argdeque_callee {
void GrowBufBack(MslArgumentDeque* deque, uint32_t needed);
void IterInc(MslBlockDequeIter* iterator, uint32_t elementSize = sizeof(ArgumentVector));
void* IterDeref(const MslBlockDequeIter* iterator);
bool IterNotEqual(const MslBlockDequeIter* a, const MslBlockDequeIter* b);
void* OperatorNew(uint32_t n);
}  // namespace argdeque_callee

namespace argdestroy_callee {
void DestroyRange(uint32_t first, uint32_t end);
}

MslBlockDequeIter ArgumentDequeMakeIterator(MslArgumentDeque* deque, uint32_t a);
void ArgumentDequeDestroy(MslBlockDequeIter first, MslBlockDequeIter last);
void ArgumentDequeDestruct(MslArgumentDeque* deque, int16_t flag);
void ArgumentQueueDestruct(MslArgumentQueue* queue, int16_t flag);
ArgumentVector* MslArgumentDequeAt(MslArgumentDeque* deque, uint32_t i);
