// Ring deque and block deques with 32-bit links. A cursor's ring entry is always computed from
// its index, so a move of any size ends at once.
#include "host/msl_deque.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "host/arena.h"
#include "host/msl.h"
#include "host/msl_string.h"

uint32_t gCdequeMinCap = 1;
uint32_t gMslErrorDequeBlockSize = 64;
uint32_t gArgDequeBlockSize = 42;
uint32_t gArgDequeCtorBlockSize = 42;

namespace {

template <typename T>
using Field = kvl::ArenaPtr<T>;

uint32_t* Ring(const MslCdeque* d) { return d->buffer.get(); }

uint32_t* NewRing(uint64_t capacity) { return static_cast<uint32_t*>(IME::MslNew(4 * capacity)); }

// Ring position of a logical index; the index may have stepped below 0.
uint32_t PositionOf(const MslCdeque* d, uint32_t index) {
  if (d->capacity == 0) return 0;
  const int64_t p = (int64_t{d->start} + static_cast<int32_t>(index)) % d->capacity;
  return static_cast<uint32_t>(p < 0 ? p + d->capacity : p);
}

// Copies the elements in order into a new ring of the given capacity and takes it.
void Rebuild(MslCdeque* d, uint64_t capacity, uint32_t at, uint32_t gap) {
  uint32_t* ring = NewRing(capacity);
  if (!ring) return;
  for (uint32_t i = 0; i < d->size; ++i) ring[i < at ? i : i + gap] = *d->slot(i);
  IME::MslDelete(Ring(d));
  d->buffer = ring;
  d->capacity = static_cast<uint32_t>(capacity);
  d->start = 0;
}

uint64_t GrownCapacity(uint32_t capacity, uint64_t needed) {
  uint64_t c = std::max(capacity, gCdequeMinCap);
  if (c == 0) c = 1;
  while (c < needed) c *= 2;
  return c;
}

}  // namespace

uint32_t* MslCdeque::slot(uint32_t i) const { return Ring(this) + PositionOf(this, i); }

const void* MslCdeque::at(uint32_t i) const { return Field<const void>::At(*slot(i)); }

void MslCdeque::push_back(const void* value) {
  if (size == max_size()) {
    IME::ThrowLengthError("cdeque::push_back length error");
    return;
  }
  const uint32_t v = Field<const void>::OffsetOf(value);
  if (size < capacity) {
    *slot(size) = v;
    ++size;
    return;
  }
  Rebuild(this, GrownCapacity(capacity, uint64_t{size} + 1), size, 0);
  if (size < capacity) Ring(this)[size++] = v;
}

void MslCdeque::reserve(uint32_t n) {
  if (n > max_size()) {
    IME::ThrowLengthError("cdeque::reserve length error");
    return;
  }
  if (capacity >= n) return;
  Rebuild(this, n, size, 0);
}

void MslCdeque::resize(uint32_t n, const void* value) {
  if (n > size) {
    cdeque_callee::Insert(this, MslCdequeIterAt(this, size), n - size, value);
  } else if (n < size) {
    MslCdequeErase(this, MslCdequeIterAt(this, n), MslCdequeIterAt(this, size));
  }
}

void MslCdeque::swap(MslCdeque& other) {
  if (&other == this) return;
  std::swap(*this, other);
}

void MslCdeque::pop_front() {
  if (size == 0) return;
  start = capacity ? (start + 1) % capacity : 0;
  --size;
}

MslCdequeIter MslCdequeIterAt(MslCdeque* deque, uint32_t index) { return {deque, index, deque->slot(index)}; }

MslCdequeCursor32 MslCdequeCursorAt(MslCdeque* deque, uint32_t index) {
  return {deque, index, deque->buffer ? deque->slot(index) : nullptr};
}

MslCdequeIter MslCdequeErase(MslCdeque* d, MslCdequeIter first, MslCdequeIter last) {
  const uint32_t f = first.index, l = last.index;
  if (l <= f) return MslCdequeIterAt(d, f);
  const uint32_t k = l - f;
  if (f < d->size - l) {
    for (uint32_t i = f; i-- > 0;) *d->slot(i + k) = *d->slot(i);
    d->start = static_cast<uint32_t>((uint64_t{d->start} + k) % d->capacity);
  } else {
    for (uint32_t i = l; i < d->size; ++i) *d->slot(i - k) = *d->slot(i);
  }
  d->size -= k;
  return MslCdequeIterAt(d, f);
}

namespace cdeque_callee {

void Insert(MslCdeque* d, MslCdequeIter position, uint32_t n, const void* value) {
  if (n == 0) return;
  if (n > MslCdeque::max_size() || uint64_t{d->size} + n > MslCdeque::max_size()) {
    IME::ThrowLengthError("cdeque::insert length error");
    return;
  }
  const uint32_t p = std::min(position.index, d->size);
  const uint32_t v = Field<const void>::OffsetOf(value);
  if (uint64_t{d->size} + n > d->capacity) {
    Rebuild(d, GrownCapacity(d->capacity, uint64_t{d->size} + n), p, n);
  } else if (p < d->size - p) {
    // Fewer elements before the position: they move to the new front.
    d->start = PositionOf(d, static_cast<uint32_t>(-static_cast<int32_t>(n)));
    for (uint32_t i = 0; i < p; ++i) *d->slot(i) = *d->slot(i + n);
  } else {
    for (uint32_t i = d->size; i-- > p;) *d->slot(i + n) = *d->slot(i);
  }
  for (uint32_t i = 0; i < n; ++i) *d->slot(p + i) = v;
  d->size += n;
}

void IterAdd(MslCdequeIter* cursor, int32_t n) {
  if (n == INT_MIN) return;
  cursor->index += static_cast<uint32_t>(n);
  cursor->slot = cursor->deque->slot(cursor->index);
}

uint32_t MaxSize() { return MslCdeque::max_size(); }
void* TableNew(uint32_t capacity) { return NewRing(capacity); }

}  // namespace cdeque_callee

void MslCdequeIterSub(MslCdequeIter* cursor, int32_t n) {
  if (n == INT_MIN) return;
  cdeque_callee::IterAdd(cursor, -n);
}

namespace {

void Add32(MslCdequeCursor32* cursor, int32_t n) {
  if (n == INT_MIN) return;
  const MslCdeque* deque = cursor->deque.get();
  cursor->index += static_cast<uint32_t>(n);
  cursor->slot = deque && deque->buffer ? deque->slot(cursor->index) : nullptr;
}

}  // namespace

void MslArgumentVectorCursorAdd(MslCdequeCursor32* cursor, int32_t n) {
  if (n >= 0)
    Add32(cursor, n);
  else
    errdeque_callee::CursorSub(cursor, -static_cast<int64_t>(n) > INT_MAX ? INT_MIN : -n);
}

namespace argdeque_callee {
void CdequePushBack(MslCdeque* d, uint32_t value) { d->push_back(Field<const void>::At(value)); }
void CdequeResize(MslCdeque* d, uint32_t n, uint32_t value) { d->resize(n, Field<const void>::At(value)); }
void CdequeReserve(MslCdeque* d, uint32_t n) { d->reserve(n); }
void CdequePopFront(MslCdeque* d) { d->pop_front(); }
uint32_t* CdequeIndex(MslCdeque* d, uint32_t i) { return d->slot(i); }
void CursorAdd(MslCdequeCursor32* cursor, int32_t n) { Add32(cursor, n); }
}  // namespace argdeque_callee

namespace errdeque_callee {
void CdequePushBack(MslCdeque* d, uint32_t value) { d->push_back(Field<const void>::At(value)); }
void CdequeResize(MslCdeque* d, uint32_t n, uint32_t value) { d->resize(n, Field<const void>::At(value)); }
void CdequeReserve(MslCdeque* d, uint32_t n) { d->reserve(n); }
void CdequePopFront(MslCdeque* d) { d->pop_front(); }
uint32_t* CdequeIndex(MslCdeque* d, uint32_t i) { return d->slot(i); }

void CdequeDoAssign(MslCdeque* d, const MslCdequeCursor32* first, const MslCdequeCursor32* last) {
  const uint32_t k = last->index - first->index;
  if (k > MslCdeque::max_size()) {
    IME::ThrowLengthError("cdeque::assign length error");
    return;
  }
  const MslCdeque* source = first->deque.get();
  // Read first: the source may be this deque.
  std::vector<uint32_t> values(k);
  for (uint32_t i = 0; i < k; ++i) values[i] = *source->slot(first->index + i);
  if (d->capacity < k) {
    uint32_t* ring = NewRing(k);
    if (!ring) return;
    IME::MslDelete(Ring(d));
    d->buffer = ring;
    d->capacity = k;
  }
  if (k) memcpy(Ring(d), values.data(), k * 4);
  d->start = 0;
  d->size = k;
}

void CursorAdd(MslCdequeCursor32* cursor, int32_t n) { Add32(cursor, n); }

void CursorSub(MslCdequeCursor32* cursor, int32_t n) {
  if (n == INT_MIN) return;
  Add32(cursor, -n);
}

void CdequeDecrement(MslCdequeCursor32* cursor) { Add32(cursor, -1); }
void CursorCopy(MslCdequeCursor32* destination, const MslCdequeCursor32* source) { *destination = *source; }

}  // namespace errdeque_callee

// ---- block deques

namespace {

struct ErrorTraits {
  using Deque = MslErrorDeque;
  using Elem = MslErrorMessage;
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kLimit = 0x1FFFFFFEu;
  static uint32_t DefaultBlock() { return gMslErrorDequeBlockSize; }
  static void Copy(Elem* to, const Elem* from) { memcpy(to, from, sizeof(Elem)); }
  static void Destroy(Elem*) {}
};

struct ArgumentTraits {
  using Deque = MslArgumentDeque;
  using Elem = ArgumentVector;
  static constexpr uint32_t kSize = 12;
  static constexpr uint32_t kLimit = 357913940u;
  static uint32_t DefaultBlock() { return gArgDequeBlockSize; }
  static void Copy(Elem* to, const Elem* from) { ArgumentVectorCopy(to, from); }
  static void Destroy(Elem* e) { online_callee::ArgumentVectorTearDown(e); }
};
static_assert(sizeof(ArgumentVector) == 12 && sizeof(MslErrorMessage) == 8);

template <typename T>
struct Block {
  using Deque = typename T::Deque;
  using Elem = typename T::Elem;

  static char* BlockAt(const Deque* d, uint32_t entry) { return Field<char>::At(*d->map.slot(entry)); }

  static Elem* At(const Deque* d, uint32_t i) {
    const uint64_t place = uint64_t{d->start} + i;
    return reinterpret_cast<Elem*>(BlockAt(d, static_cast<uint32_t>(place / d->blockSize)) +
                                   (place % d->blockSize) * T::kSize);
  }

  // Adds blocks at the back until the needed places are covered; the map's ring doubles when full.
  static void GrowBack(Deque* d, uint32_t needed) {
    uint64_t available = 0;
    while (available < needed) {
      void* block = IME::MslNew(uint64_t{d->blockSize} * T::kSize);
      if (!block) return;
      *d->map.slot(d->map.size - 1) = Field<void>::OffsetOf(block);
      d->map.push_back(nullptr);
      available += d->blockSize;
    }
  }

  static void PushBack(Deque* d, const Elem* value) {
    if (d->count > T::kLimit) IME::ThrowLengthError("deque::push_back length error");
    // No entries: a new deque, or one torn down (whose ring is kept until it is destroyed).
    if (d->map.size == 0) {
      d->map.reserve(2);
      d->map.resize(1, nullptr);
    }
    if (uint64_t{d->start} + d->count == uint64_t{d->blockSize} * (d->map.size - 1)) GrowBack(d, 1);
    T::Copy(At(d, d->count), value);
    ++d->count;
    while (d->start >= d->blockSize * 3 / 2) {
      IME::MslDelete(BlockAt(d, 0));
      d->map.pop_front();
      d->start -= d->blockSize;
    }
  }

  static void PopFront(Deque* d) {
    if (d->count == 0) return;
    T::Destroy(At(d, 0));
    ++d->start;
    --d->count;
    if (d->count) return;
    while (d->map.size > 2) {
      d->map.resize(d->map.size - 1, nullptr);
      IME::MslDelete(BlockAt(d, d->map.size - 1));
      *d->map.slot(d->map.size - 1) = 0;
    }
    d->start = d->blockSize / 2;
  }

  static void Copy(Deque* d, const Deque* source) {
    *d = Deque{};
    d->blockSize = T::DefaultBlock();
    d->count = source->count;
    if (source->count == 0) return;
    d->map.resize(1, nullptr);
    if (d->count > d->blockSize) d->blockSize = d->count;
    void* block = IME::MslNew(uint64_t{d->blockSize} * T::kSize);
    *d->map.slot(0) = Field<void>::OffsetOf(block);
    d->map.push_back(nullptr);
    d->start = (d->blockSize - d->count) / 2;
    for (uint32_t i = 0; i < d->count; ++i) T::Copy(At(d, i), At(source, i));
  }

  static MslBlockDequeIter MakeIterator(Deque* d, uint32_t a) {
    MslBlockDequeIter it{};
    it.map = MslCdequeCursorAt(&d->map, 0);
    it.index = a;
    const uint32_t bs = d->blockSize;
    if (d->map.size == 0) {
      it.element = a * T::kSize;
      it.blockEnd = bs * T::kSize;
      return it;
    }
    if (a >= bs) argdeque_callee::CursorAdd(&it.map, static_cast<int32_t>(a / bs));
    const uint32_t block = *it.map.slot;
    it.element = block + (a % bs) * T::kSize;
    it.blockEnd = block + bs * T::kSize;
    return it;
  }

  static void TearDown(Deque* d) {
    if (d->map.size == 0) return;
    for (uint32_t i = 0; i < d->count; ++i) T::Destroy(At(d, i));
    for (uint32_t e = 0; e + 1 < d->map.size; ++e) IME::MslDelete(BlockAt(d, e));
    d->map.size = 0;
    d->start = 0;
    d->count = 0;
  }

  static void Destruct(Deque* d, int16_t flag) {
    TearDown(d);
    IME::MslDelete(Ring(&d->map));
    d->map = MslCdeque{};
    if (flag > 0) IME::MslDelete(d);
  }
};

using ErrorBlock = Block<ErrorTraits>;
using ArgumentBlock = Block<ArgumentTraits>;

void Increment(MslBlockDequeIter* it, uint32_t size) {
  it->element += size;
  ++it->index;
  if (it->element != it->blockEnd) return;
  // The block just finished starts where the map cursor's entry says.
  const uint32_t bytes = it->blockEnd - *it->map.slot;
  argdeque_callee::CursorAdd(&it->map, 1);
  const uint32_t block = *it->map.slot;
  it->element = block;
  it->blockEnd = block + bytes;
}

}  // namespace

void MslErrorDeque_push_back(MslErrorDeque* d, const MslErrorMessage* value) { ErrorBlock::PushBack(d, value); }
void MslErrorDeque_pop_front(MslErrorDeque* d) { ErrorBlock::PopFront(d); }
void MslErrorDeque_grow_buf_back(MslErrorDeque* d, uint32_t needed) { ErrorBlock::GrowBack(d, needed); }
MslBlockDequeIter MslErrorDeque_make_iterator(MslErrorDeque* d, uint32_t a) { return ErrorBlock::MakeIterator(d, a); }
void MslErrorDeque_destroy(MslBlockDequeIter, MslBlockDequeIter) {}  // error elements need nothing
void MslErrorDequeDestroy(MslErrorDeque* d, int16_t flag) { ErrorBlock::Destruct(d, flag); }
void MslQueueErrorDestroy(MslErrorDeque* d, int16_t flag) { ErrorBlock::Destruct(d, flag); }
MslErrorMessage* MslErrorDequeAt(MslErrorDeque* d, uint32_t i) { return ErrorBlock::At(d, i); }

namespace errsinit_callee {
void DequeCopy(MslErrorDeque* d, const MslErrorDeque* source) { ErrorBlock::Copy(d, source); }
}  // namespace errsinit_callee

namespace errdeque_callee {
void TearDown(MslErrorDeque* d) { ErrorBlock::TearDown(d); }
void* OperatorNew(uint32_t n) { return IME::MslNew(n); }

void OperatorDelete(void* p) {
  if (!p) return;
  if (kvl::InArena(p))
    kvl::ArenaFree(p);
  else if (reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu)
    ::operator delete(p);
}
}  // namespace errdeque_callee

namespace online_callee {
void DequeCtor(MslArgumentDeque* d) {
  *d = MslArgumentDeque{};
  d->blockSize = gArgDequeCtorBlockSize;
}
void ArgumentDequePushBack(MslArgumentDeque* d, const ArgumentVector* value) { ArgumentBlock::PushBack(d, value); }
void ArgumentDequePopFront(MslArgumentDeque* d) { ArgumentBlock::PopFront(d); }
void DequeCopy(MslArgumentDeque* d, const MslArgumentDeque* source) { ArgumentBlock::Copy(d, source); }
void DequeTearDown(MslArgumentDeque* d) { ArgumentBlock::TearDown(d); }
}  // namespace online_callee

namespace argdeque_callee {
void GrowBufBack(MslArgumentDeque* d, uint32_t needed) { ArgumentBlock::GrowBack(d, needed); }
void IterInc(MslBlockDequeIter* it, uint32_t elementSize) { Increment(it, elementSize); }
void* IterDeref(const MslBlockDequeIter* it) { return Field<void>::At(it->element); }
bool IterNotEqual(const MslBlockDequeIter* a, const MslBlockDequeIter* b) { return a->element != b->element; }
void* OperatorNew(uint32_t n) { return IME::MslNew(n); }
}  // namespace argdeque_callee

namespace argdestroy_callee {
void DestroyRange(uint32_t first, uint32_t end) {
  for (; first < end; first += sizeof(ArgumentVector))
    online_callee::ArgumentVectorTearDown(Field<ArgumentVector>::At(first));
}
}  // namespace argdestroy_callee

MslBlockDequeIter ArgumentDequeMakeIterator(MslArgumentDeque* d, uint32_t a) { return ArgumentBlock::MakeIterator(d, a); }

void ArgumentDequeDestroy(MslBlockDequeIter first, MslBlockDequeIter last) {
  while (first.element != last.element) {
    online_callee::ArgumentVectorTearDown(Field<ArgumentVector>::At(first.element));
    Increment(&first, sizeof(ArgumentVector));
  }
}

void ArgumentDequeDestruct(MslArgumentDeque* d, int16_t flag) { ArgumentBlock::Destruct(d, flag); }
void ArgumentQueueDestruct(MslArgumentQueue* q, int16_t flag) {
  ArgumentBlock::Destruct(&q->deque, 0);
  if (flag > 0) IME::MslDelete(q);
}
ArgumentVector* MslArgumentDequeAt(MslArgumentDeque* d, uint32_t i) { return ArgumentBlock::At(d, i); }
