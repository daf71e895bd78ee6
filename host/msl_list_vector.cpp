// Lists and vectors of the runtime library. One list algorithm serves both layouts: the links
// are either arena offsets or native pointers.
#include "host/msl_list_vector.h"

#include <cstring>

#include "host/arena.h"
#include "host/msl.h"

namespace {

// Implements doubly linked lists and growable arrays over raw memory from MslNew. Ops holds the
// one list algorithm; a traits struct tells it how links are stored and how values are compared,
// built and destroyed, while the free functions wrap a list in Ops and translate positions to node
// addresses and back. A list is circular through its header, so the header is the end position and
// no link is null. Argument vectors copy and destroy through ArgumentCopy and DestroyRange, so
// each argument owns its two string bodies. An insert or push_back whose allocation fails leaves
// the container as it was.
struct OffsetWord {
  using Word = uint32_t;
  static char* Addr(Word w) { return kvl::ArenaPtr<char>::At(w); }
  static Word Link(char* p) { return kvl::ArenaPtr<char>::OffsetOf(p); }
};

// Links are plain node pointers, so such a list may lie outside the arena, like the sort's
// temporaries on the stack.
struct NativeWord {
  using Word = IME::MslStrNode*;
  static char* Addr(Word w) { return reinterpret_cast<char*>(w); }
  static Word Link(char* p) { return reinterpret_cast<Word>(p); }
};

struct UintTraits {
  using Links = OffsetWord;
  using Value = uint32_t;
  static bool Less(const Value& a, const Value& b) { return a < b; }
  static bool Equal(const Value& a, const Value& b) { return a == b; }
  static void Construct(Value* at, const Value& v) { *at = v; }
  static void Destroy(Value*) {}
  // A temporary list for sorting: its header must be addressable by offset.
  static std_list_uint::List* NewTemp() { return static_cast<std_list_uint::List*>(IME::MslNew(12)); }
  static void FreeTemp(std_list_uint::List* l) { IME::MslDelete(l); }
};

struct StringTraits {
  using Links = NativeWord;
  using Value = IME::MslString;
  static bool Less(const Value& a, const Value& b) { return IME::MslString_less(&a, &b); }
  // Copying a whole string normally shares the source's body and raises its count instead of
  // copying the text.
  static void Construct(Value* at, const Value& v) { IME::MslString_construct(at, &v, 0, IME::kMslNpos); }
  // Flag 0 gives back the body only; the string sits inside the node, which Erase frees
  // afterwards.
  static void Destroy(Value* v) { msl_char_string::destroy(&v->s, 0); }
};

// A list seen through its count and its header node (which begins at the list's second word).
template <typename ListT, typename Traits>
class Ops {
 public:
  using L = typename Traits::Links;
  using Word = typename L::Word;
  using Value = typename Traits::Value;

  explicit Ops(ListT* list) : list_(list) {}

  static Word& PrevW(char* n) { return *reinterpret_cast<Word*>(n); }
  static Word& NextW(char* n) { return *reinterpret_cast<Word*>(n + sizeof(Word)); }
  static char* Prev(char* n) { return L::Addr(PrevW(n)); }
  static char* Next(char* n) { return L::Addr(NextW(n)); }
  static Value* ValueOf(char* n) { return reinterpret_cast<Value*>(n + 2 * sizeof(Word)); }

  // The list's last and first words stand where a node has previous and next, so Next of the
  // header is the first element and Prev the last. The header has no value, so ValueOf must not be
  // used on it.
  char* Header() const { return reinterpret_cast<char*>(&list_->last); }
  char* First() const { return Next(Header()); }
  uint32_t& Count() const { return list_->count; }
  bool Empty() const { return First() == Header(); }

  // Makes the header its own neighbour on both sides. Existing nodes are forgotten, not freed, so
  // the list must be new or already emptied.
  void Init() {
    list_->count = 0;
    PrevW(Header()) = L::Link(Header());
    NextW(Header()) = L::Link(Header());
  }

  char* Insert(char* position, const Value& value) {
    if (Count() > 0x7FFFFFFEu) IME::ThrowLengthError("list::insert length error");
    char* node = static_cast<char*>(IME::MslNew(12));
    // With no memory nothing is linked, and the end position comes back in place of a new node.
    if (!node) return Header();
    Traits::Construct(ValueOf(node), value);
    LinkBefore(position, node, node);
    ++Count();
    return node;
  }

  // Removes [first, last) and returns last, which may be the header. Last must be reachable from
  // first without the header lying between, or the walk would take the header for a node.
  char* Erase(char* first, char* last) {
    if (first == last) return last;
    // The whole chain is taken out at once; its nodes keep their own links, so the loop can still
    // walk from first to last.
    Unlink(first, Prev(last));
    while (first != last) {
      char* next = Next(first);
      Traits::Destroy(ValueOf(first));
      IME::MslDelete(first);
      --Count();
      first = next;
    }
    return last;
  }

  uint32_t Clear() {
    const uint32_t old = Count();
    Erase(First(), Header());
    Init();
    return old;
  }

  void Splice(char* position, Ops other) {
    if (other.Empty()) return;
    // Added in 64 bits, so two large counts cannot wrap past the check.
    if (uint64_t{Count()} + other.Count() > 0x7FFFFFFFu) IME::ThrowLengthError("list::splice length error");
    Transfer(position, other, other.First(), other.Header(), other.Count());
  }

  // Both lists must already be sorted. Of equal values this list's come first, because only a
  // strictly smaller value is moved ahead. Merging 1 2 6 into 2 5: 1 moves before 2, the other 2
  // waits until node reaches 5, and 6 is appended at the end, giving 1 2 2 5 6.
  void Merge(Ops other) {
    if (other.list_ == list_) return;
    if (uint64_t{Count()} + other.Count() > 0x7FFFFFFFu) IME::ThrowLengthError("list::merge length error");
    char* node = First();
    while (node != Header() && !other.Empty()) {
      char* from = other.First();
      if (Traits::Less(*ValueOf(from), *ValueOf(node))) {
        // The longest run of the other list's nodes that all sort before this node.
        char* end = from;
        uint32_t k = 0;
        while (end != other.Header() && Traits::Less(*ValueOf(end), *ValueOf(node))) {
          end = Next(end);
          ++k;
        }
        Transfer(node, other, from, end, k);
      } else {
        node = Next(node);
      }
    }
    if (!other.Empty()) Transfer(Header(), other, other.First(), other.Header(), other.Count());
  }

  // Merge sort that relinks nodes and keeps equal values in order. The first n / 2 nodes stay, the
  // rest go to a temporary list, each half is sorted the same way and Merge joins them. With 5
  // nodes, 2 stay and 3 move.
  template <typename MakeTemp, typename FreeTemp>
  void Sort(MakeTemp makeTemp, FreeTemp freeTemp) {
    const uint32_t n = Count();
    if (n < 2) return;
    if (n == 2) {
      char* a = First();
      char* b = Next(a);
      // Two nodes need no temporary list; the second goes before the first only if it is strictly
      // smaller.
      if (Traits::Less(*ValueOf(b), *ValueOf(a))) {
        Unlink(b, b);
        LinkBefore(a, b, b);
      }
      return;
    }
    ListT* tempList = makeTemp();
    Ops temp(tempList);
    // Neither source of temporaries sets up the list, so its header is linked here before use.
    temp.Init();
    char* middle = First();
    for (uint32_t i = 0; i < n / 2; ++i) middle = Next(middle);
    temp.Transfer(temp.Header(), *this, middle, Header(), n - n / 2);
    Sort(makeTemp, freeTemp);
    temp.Sort(makeTemp, freeTemp);
    Merge(temp);
    temp.Clear();
    freeTemp(tempList);
  }

  // Erases neighbouring matches as one run; Erase returns the node after the run, where the scan
  // goes on.
  template <typename Pred>
  void RemoveRuns(Pred equalToValue) {
    char* node = First();
    while (node != Header()) {
      if (equalToValue(*ValueOf(node))) {
        char* end = node;
        while (end != Header() && equalToValue(*ValueOf(end))) end = Next(end);
        node = Erase(node, end);
      } else {
        node = Next(node);
      }
    }
  }

  // Compares each node with the kept one before it, so only neighbours count as duplicates: 1 1 2
  // 1 becomes 1 2 1.
  template <typename Eq>
  void Unique(Eq equal) {
    if (Empty()) return;
    char* node = First();
    char* next = Next(node);
    while (next != Header()) {
      if (equal(*ValueOf(node), *ValueOf(next))) {
        char* end = next;
        while (end != Header() && equal(*ValueOf(node), *ValueOf(end))) end = Next(end);
        next = Erase(next, end);
      } else {
        node = next;
        next = Next(node);
      }
    }
  }

 private:
  // Links the chain first..last (inclusive) before the position.
  static void LinkBefore(char* position, char* first, char* last) {
    // Read first, since the last step overwrites the position's previous link.
    char* before = Prev(position);
    PrevW(first) = L::Link(before);
    NextW(last) = L::Link(position);
    NextW(before) = L::Link(first);
    PrevW(position) = L::Link(last);
  }
  // Takes the chain first..last (inclusive) out; its own links are kept.
  static void Unlink(char* first, char* last) {
    char* before = Prev(first);
    char* after = Next(last);
    NextW(before) = L::Link(after);
    PrevW(after) = L::Link(before);
  }
  // Moves [first, end) of the other list, k nodes, before the position.
  void Transfer(char* position, Ops other, char* first, char* end, uint32_t k) {
    // For an empty range Prev(end) would name a node outside it.
    if (first == end) return;
    char* last = Prev(end);
    Unlink(first, last);
    LinkBefore(position, first, last);
    // The chain is not recounted, so k must be exact or both counts go wrong.
    other.Count() -= k;
    Count() += k;
  }

  ListT* list_;
};

using UintOps = Ops<std_list_uint::List, UintTraits>;
using StrOps = Ops<IME::MslStrList, StringTraits>;

char* At(uint32_t offset) { return OffsetWord::Addr(offset); }
uint32_t Off(char* p) { return OffsetWord::Link(p); }
char* C(IME::MslStrNode* n) { return reinterpret_cast<char*>(n); }
IME::MslStrNode* S(char* p) { return reinterpret_cast<IME::MslStrNode*>(p); }

}  // namespace

namespace std_list_uint {

void Construct(List* list) { UintOps(list).Init(); }
// The header's offset serves as the end position for Insert, Erase and Splice.
uint32_t HeaderOf(const List* list) { return kvl::ArenaPtr<const uint32_t>::OffsetOf(&list->last); }

uint32_t* Insert(uint32_t* result, List* list, uint32_t position, uint32_t value) {
  *result = Off(UintOps(list).Insert(At(position), value));
  return result;
}

uint32_t* Erase(uint32_t* result, List* list, uint32_t first, uint32_t last) {
  *result = Off(UintOps(list).Erase(At(first), At(last)));
  return result;
}

void Clear(List* list) { UintOps(list).Clear(); }
void Splice(List* list, uint32_t position, List* other) { UintOps(list).Splice(At(position), UintOps(other)); }
void Merge(List* list, List* other) { UintOps(list).Merge(UintOps(other)); }

void Sort(List* list) { UintOps(list).Sort(UintTraits::NewTemp, UintTraits::FreeTemp); }

void Remove(List* list, uint32_t value) {
  UintOps(list).RemoveRuns([value](uint32_t v) { return v == value; });
}

void Unique(List* list) {
  UintOps(list).Unique([](uint32_t a, uint32_t b) { return a == b; });
}

void OperatorDelete(void* p) { ::operator delete(p); }

}  // namespace std_list_uint

namespace IME {

void MslStrList_construct(MslStrList* list) { StrOps(list).Init(); }
MslStrNode* MslStrList_end(MslStrList* list) { return S(StrOps(list).Header()); }

MslStrNode* MslStrList_insert(MslStrList* list, MslStrNode* position, const MslString* value) {
  return S(StrOps(list).Insert(C(position), *value));
}

MslStrNode* MslStrList_erase(MslStrList* list, MslStrNode* first, MslStrNode* last) {
  return S(StrOps(list).Erase(C(first), C(last)));
}

MslStrNode* MslStrList_erase1(MslStrList* list, MslStrNode* node) {
  return S(StrOps(list).Erase(C(node), C(node->next)));
}

uint32_t MslStrList_clear(MslStrList* list) { return StrOps(list).Clear(); }

void MslStrList_splice(MslStrList* list, MslStrNode* position, MslStrList* other) {
  StrOps(list).Splice(C(position), StrOps(other));
}

void MslStrList_merge(MslStrList* list, MslStrList* other) { StrOps(list).Merge(StrOps(other)); }

void MslStrList_sort(MslStrList* list) {
  // The temporary halves live on the stack; each recursion level takes its own.
  struct Stack {
    // Each level halves the count, so even a full 32-bit count needs at most 31 lists at once.
    MslStrList lists[64];
    int used = 0;
  } stack;
  // Slots are taken and returned in stack order, because a level frees its list only after both
  // inner sorts have returned theirs.
  StrOps(list).Sort([&stack]() { return &stack.lists[stack.used++]; }, [&stack](MslStrList*) { --stack.used; });
}

}  // namespace IME

// ---- pointer vector

void MslPtrVector::insert(void** position, uint32_t n, void* value) {
  if (n == 0) return;
  // Kept as an index because growing replaces the block. With no block yet the position is ignored
  // and the values go to the front.
  const uint32_t at = data ? static_cast<uint32_t>(position - data) : 0;
  if (n > 0x3FFFFFFFu || uint64_t{size} + n > 0x3FFFFFFFu) {
    IME::ThrowLengthError("vector::insert length error");
    return;
  }
  const uint32_t total = size + n;
  if (total > capacity) {
    // Capacity doubles, starting from at least 1: capacity 4 and total 9 give 16.
    uint64_t grown = capacity ? capacity : 1;
    while (grown < total) grown *= 2;
    auto** block = static_cast<void**>(IME::MslNew(grown * 4));
    if (!block) return;
    if (at) memcpy(block, data, at * sizeof(void*));
    for (uint32_t i = 0; i < n; ++i) block[at + i] = value;
    if (size > at) memcpy(block + at + n, data + at, (size - at) * sizeof(void*));
    IME::MslDelete(data);
    data = block;
    capacity = static_cast<uint32_t>(grown);
  } else {
    // The tail's old and new places can overlap, hence memmove; the gap is filled only after the
    // tail has left it.
    memmove(data + at + n, data + at, (size - at) * sizeof(void*));
    for (uint32_t i = 0; i < n; ++i) data[at + i] = value;
  }
  size = total;
}

// Closes the gap and returns first, which now names the element that followed the range. The block
// and its capacity stay, and the pointers taken out are not freed.
void** MslPtrVector::erase(void** first, void** last) {
  if (first == last) return first;
  void** end = data + size;
  memmove(first, last, (end - last) * sizeof(void*));
  size -= static_cast<uint32_t>(last - first);
  return first;
}

// If growing fails the size stays as it was, so a caller that needs the slots must check it.
// Shrinking only lowers the size.
void MslPtrVector::resize(uint32_t n, void* value) {
  if (n > size)
    insert(data + size, n - size, value);
  else
    size = n;
}

// ---- arguments

namespace {

// The capped text length and a body of it, reported like any string construction.
template <typename Unit>
uint32_t FieldCopy(uint32_t field) {
  // A field without a body gives 0. The copy ends at the first zero or the stored length: 5 units
  // with a zero at index 2 give a body of 2. The new body's one share belongs to the returned
  // field.
  const IME::MslStrBody* body = IME::MslStrBodyAt(field);
  if (!body) return 0;
  const Unit* text = static_cast<const Unit*>(body->text);
  uint32_t n = 0;
  while (n < body->length && text[n] != 0) ++n;
  if constexpr (sizeof(Unit) == 1) {
    MslCharString copy{};
    msl_char_string::init(&copy, text, text + n);
    return IME::MslStrFieldOf(copy.body);
  } else {
    IME::MslWideString copy{};
    IME::MslWideString_ctor(&copy, text, n);
    return IME::MslStrFieldOf(copy.body);
  }
}

}  // namespace

namespace std_vector_callee {

// The destination's old fields are overwritten without a release, so it must be raw memory or an
// argument already destroyed.
void ArgumentCopy(Argument* destination, const Argument* source) {
  destination->narrow = FieldCopy<char>(source->narrow);
  destination->wide = FieldCopy<char16_t>(source->wide);
  destination->word = source->word;
}

void ArgumentDestroyRange(Argument* first, Argument* last) { std_destroy::DestroyRange(first, last); }

}  // namespace std_vector_callee

namespace std_destroy {

// Gives back both string shares and leaves the fields at 0, the value FieldCopy uses for no text.
void DestroyOne(Argument* argument) {
  IME::MslStrBodyRelease(IME::MslStrBodyAt(argument->wide));
  IME::MslStrBodyRelease(IME::MslStrBodyAt(argument->narrow));
  argument->wide = 0;
  argument->narrow = 0;
}

// Releases the strings only; the block that holds the arguments is the caller's to free.
void DestroyRange(Argument* first, Argument* last) {
  for (; first < last; ++first) DestroyOne(first);
}

}  // namespace std_destroy

// There is no bounds check, and at(size) is used as the one-past-the-end address.
Argument* ArgumentVector::at(uint32_t i) const {
  return data.get() + i;
}

void ArgumentVector::push_back(const Argument* argument) {
  // Size may reach 357913941; at 12 bytes each that is 4294967292 bytes, which still fits in 32
  // bits.
  if (size > 357913940u) IME::ThrowLengthError("vector::push_back length error");
  if (size < capacity) {
    std_vector_callee::ArgumentCopy(at(size), argument);
    ++size;
    return;
  }
  const uint64_t grown = capacity ? uint64_t{capacity} * 2 : 1;
  auto* block = static_cast<Argument*>(IME::MslNew(grown * sizeof(Argument)));
  if (!block) return;
  // The new argument is copied before the old ones go, so it may be one of them.
  for (uint32_t i = 0; i < size; ++i) std_vector_callee::ArgumentCopy(block + i, at(i));
  std_vector_callee::ArgumentCopy(block + size, argument);
  if (data) {
    std_destroy::DestroyRange(at(0), at(size));
    IME::MslDelete(at(0));
  }
  data = block;
  capacity = static_cast<uint32_t>(grown);
  ++size;
}

// The copy's capacity is the source's size, not its capacity. The vector's old block is not freed,
// so it must be raw or torn down, and it must not be the source itself. If memory runs out the
// copy is empty.
void ArgumentVectorCopy(ArgumentVector* vector, const ArgumentVector* source) {
  vector->capacity = source->size;
  vector->size = source->size;
  vector->data = nullptr;
  if (!source->size) return;
  auto* block = static_cast<Argument*>(IME::MslNew(uint64_t{source->size} * sizeof(Argument)));
  if (!block) {
    vector->capacity = vector->size = 0;
    return;
  }
  vector->data = block;
  for (uint32_t i = 0; i < source->size; ++i) std_vector_callee::ArgumentCopy(block + i, source->at(i));
}

namespace online_callee {
// The arguments go before the block, because their fields are read from it. The vector is left
// empty and can be filled or torn down again.
void ArgumentVectorTearDown(ArgumentVector* vector) {
  if (vector->data) {
    std_destroy::DestroyRange(vector->at(0), vector->at(vector->size));
    IME::MslDelete(vector->at(0));
  }
  vector->capacity = vector->size = 0;
  vector->data = nullptr;
}
}  // namespace online_callee

namespace argdeque_callee {
void VectorCopy(ArgumentVector* vector, const ArgumentVector* source) { ArgumentVectorCopy(vector, source); }
}  // namespace argdeque_callee

namespace argument_callee {
void StringInit(MslCharString* s, const char* first, const char* last) { msl_char_string::init(s, first, last); }
}  // namespace argument_callee

namespace v51126 {
void ArgumentDestroy(Argument* argument) { std_destroy::DestroyOne(argument); }
}  // namespace v51126
