// The runtime library's strings. One set of algorithms serves narrow, wide and case-blind strings:
// only the size limits and the comparison differ. A failed check is logged and the operation
// then leaves the string unchanged, or clamps a position to the length, so that nothing reads or
// writes past the text.
#include "host/msl_string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "host/arena.h"
#include "host/msl.h"
#include "host/online_records.h"
#include "host/string_words.h"
#include "host/tessel_system.h"

namespace IME {

// Stores strings as handles to counted bodies and copies text only when it must. Construct and
// Assign share a whole source body; ChangeSize, Replace and Writable first give the string its own
// body when others hold a share. A share count of 0 marks a body whose text address Writable has
// handed out: it is copied, not shared, until ChangeSize sets the count back to 1. Constructing
// functions overwrite the handle without releasing it, while assigning ones release or reuse its
// body. LCString objects are also registered, so that WStringDtor can tell them from slot fields.
const MslExcType gMslExcVtblC{"exception"};
const MslExcType gMslExcVtblB{"logic_error"};
const MslExcType gMslExcVtblA{"out_of_range"};
const MslExcType gMslLengthErrorVtbl{"length_error"};

// Takes over the text pointer without copying it, so the text must be a block that MslDeleteArray
// can free. Null text gets no count.
void MslRefCountedCharsCtor(MslRefCountedChars* holder, const char* text) {
  holder->text = const_cast<char*>(text);
  holder->count = nullptr;
  if (!text) return;
  holder->count = static_cast<uint32_t*>(MslNew(4));
  if (holder->count) *holder->count = 1;
}

// The last share frees the text and the count together; a flag above 0 also frees the holder's
// memory.
void MslRefCountedCharsDtor25e0(MslRefCountedChars* holder, int16_t flag) {
  if (!holder) return;
  if (holder->count && (*holder->count)-- == 1) {
    MslDeleteArray(holder->text);
    MslDelete(holder->count);
  }
  holder->text = nullptr;
  holder->count = nullptr;
  if (flag > 0) MslDelete(holder);
}

namespace {
// The exception later frees its text with MslDeleteArray, so a literal has to be copied into such
// a block first.
char* ArenaCopy(const char* message) {
  const size_t n = MslStrlen(message);
  char* copy = static_cast<char*>(MslNewArray(n + 1));
  if (copy && message) memcpy(copy, message, n + 1);
  return copy;
}
}  // namespace

MslExceptionObject::MslExceptionObject(const MslExcType* type, const char* message) : type_(type) {
  MslRefCountedCharsCtor(&text_, ArenaCopy(message));
}

// Flag 0, because text_ is a member and its memory goes with the object.
MslExceptionObject::~MslExceptionObject() { MslRefCountedCharsDtor25e0(&text_, 0); }

const char* MslExceptionObject::what() const noexcept {
  // Types are told apart by address. The plain exception type answers this fixed text whatever
  // message it was given.
  if (type_ == &gMslExcVtblC) return "exception";
  return text_.text ? text_.text : "";
}

void ThrowMsg(const char* typeText, const char* message, const MslExcType* type) {
  // The object lives on the stack, so the pointer given to MslThrow holds only while this function
  // runs.
  const MslExceptionObject error(type, message);
  MslThrow(typeText, &error);
}

void MslStrBodyRelease(MslStrBody* body) {
  if (!body) return;
  // Both 0 and 1 mean a single owner, 0 being the mark that Writable sets.
  if (body->shareCount <= 1) {
    MslDelete(body->text);
    MslDelete(body);
  } else {
    --body->shareCount;
  }
}

MslStrBody* MslStrBodyAt(uint32_t field) {
  return kvl::ArenaPtr<MslStrBody>::At(field);
}

uint32_t MslStrFieldOf(const MslStrBody* body) { return kvl::ArenaPtr<MslStrBody>::OffsetOf(body); }

}  // namespace IME

namespace {

using IME::MslStrBody;

// kBytes compares unsigned bytes, kUnits 16-bit units, and kNocase goes through _wcsnicmp.
enum class Order { kBytes, kUnits, kNocase };

// Narrow strings refuse only the largest length; wide ones everything past 0x7FFFFFFE.
template <typename Unit>
constexpr uint64_t kLimit = sizeof(Unit) == 1 ? 0xFFFFFFFEull : 0x7FFFFFFEull;

template <typename Unit>
Unit* Text(const MslStrBody* body) {
  return static_cast<Unit*>(body->text);
}

// A null body counts as an empty string throughout, so length checks come before text is read.
uint32_t Len(const MslStrBody* body) { return body ? body->length : 0; }

template <typename Unit>
MslStrBody* NewBody(uint64_t n) {
  // Capacity leaves out the terminator. Setting the two low bits makes capacity + 1 a multiple of
  // 4: n = 5 gives 7 and a block of 8 units.
  const uint64_t capacity = std::min<uint64_t>(n | 3, 0xFFFFFFFFull);
  auto* body = static_cast<MslStrBody*>(IME::MslNewRep());
  void* text = IME::MslNew((capacity + 1) * sizeof(Unit));
  // Both blocks or none: whichever was obtained is given back.
  if (!body || !text) {
    IME::MslDelete(body);
    IME::MslDelete(text);
    return nullptr;
  }
  body->capacity = static_cast<uint32_t>(capacity);
  body->shareCount = 1;
  body->text = text;
  return body;
}

// The source may be null when n is 0. Null comes back when memory runs out.
template <typename Unit>
MslStrBody* MakeBody(const Unit* source, uint32_t n) {
  MslStrBody* body = NewBody<Unit>(n);
  if (!body) return nullptr;
  if (n) memmove(body->text, source, n * sizeof(Unit));
  Text<Unit>(body)[n] = 0;
  body->length = n;
  return body;
}

template <typename Unit>
void Fill(Unit* at, Unit c, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) at[i] = c;
}

// Doubling from the current capacity; a capacity of 0 starts from 1 so that the loop ends.
uint64_t Grown(uint32_t capacity, uint32_t n) {
  // Held in 64 bits so that doubling cannot wrap. Starting at 3 to reach 10, it runs 3, 6, 12.
  uint64_t c = std::max<uint32_t>(capacity, 1);
  while (c < n) c *= 2;
  return c;
}

// Gives the string length n in a body of its own. Units past the old length are left for the
// caller to fill. When memory runs out it returns without setting the length, so callers test both
// the body and its length before they write.
template <typename Unit>
void ChangeSize(MslStrBody*& body, uint32_t n, bool keep) {
  if (n > kLimit<Unit>) {
    IME::ThrowLengthError("basic_string::length error.  Resizing out of range");
    return;
  }
  if (!body) {
    body = NewBody<Unit>(n);
    if (!body) return;
  } else if (body->shareCount > 1) {
    // The shared body stays untouched for its other holders, and only this string's share leaves
    // it. Without keep the old text is not brought along, because the caller is about to overwrite
    // it.
    MslStrBody* fresh = NewBody<Unit>(n);
    if (!fresh) return;
    if (keep) {
      // Length 9 cut to 4 copies 5 units, and the fifth is then overwritten by the terminator.
      memcpy(fresh->text, body->text, (std::min(body->length, n) + 1ull) * sizeof(Unit));
      fresh->length = body->length;
    }
    --body->shareCount;
    body = fresh;
  }
  if (body->capacity < n) {
    // Capacity 7 asked to hold 9 doubles to 14 and rounds up to 15, a block of 16 units.
    const uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(Grown(body->capacity, n), body->length) | 3,
                                                 0xFFFFFFFFull);
    if (capacity != body->capacity) {
      void* text = IME::MslNew((capacity + 1) * sizeof(Unit));
      if (!text) return;
      memcpy(text, body->text, (body->length + 1ull) * sizeof(Unit));
      IME::MslDelete(body->text);
      body->text = text;
      body->capacity = static_cast<uint32_t>(capacity);
    }
  }
  Text<Unit>(body)[n] = 0;
  body->length = n;
  // Ends the mark set by Writable. The body may be shared again from here on, so pointers obtained
  // earlier must no longer be written through.
  if (body->shareCount == 0) body->shareCount = 1;
}

// Builds a string from part of another. The old value of body is not released, so the handle must
// be new.
template <typename Unit>
void Construct(MslStrBody*& body, const MslStrBody* source, uint32_t pos, uint32_t n) {
  const uint32_t length = Len(source);
  if (pos > length) {
    IME::ThrowOutOfRange("string copy constructor: pos > str len");
    // Clamping makes the copy empty and keeps length - pos from wrapping.
    pos = length;
  }
  const uint32_t m = std::min(n, length - pos);
  if (!source) {
    body = NewBody<Unit>(0);
  } else if (m == length && source->shareCount != 0) {
    // A copy of the whole text only adds a share. Position 2 in a text of 5 gives m = 3 and goes
    // to the copying branch, as does a body marked 0, whose text may still change through a
    // handed-out pointer.
    ++const_cast<MslStrBody*>(source)->shareCount;
    body = const_cast<MslStrBody*>(source);
  } else {
    body = MakeBody<Unit>(Text<Unit>(source) + pos, m);
  }
}

// Puts n2 copies of c in place of n1 units at pos. For "abcdef" with pos 1, n1 2, n2 3 and 'x',
// the new length is 6 - 2 + 3 = 7, the tail is 3 units, and the result is "axxxdef".
template <typename Unit>
void Replace(MslStrBody*& body, uint32_t pos, uint32_t n1, uint32_t n2, Unit c) {
  const uint32_t length = Len(body);
  if (pos > length) {
    IME::ThrowOutOfRange("basic_string::replace pos out of range");
    return;
  }
  n1 = std::min(n1, length - pos);
  // Summed in 64 bits, so a large n2 reaches the limit check without wrapping.
  const uint64_t total = uint64_t{length} - n1 + n2;
  if (n2 > kLimit<Unit> || total > kLimit<Unit>) {
    IME::ThrowLengthError("basic_string::replace length error");
    return;
  }
  const uint32_t L = static_cast<uint32_t>(total);
  const uint32_t tail = length - pos - n1;
  // Writing in place needs a body that no other string shares and enough room; otherwise a new
  // body is built.
  if (body && body->shareCount <= 1 && body->capacity >= L) {
    Unit* text = Text<Unit>(body);
    // The tail moves before the fill, which would overwrite its start when n2 is larger than n1.
    memmove(text + pos + n2, text + pos + n1, tail * sizeof(Unit));
    Fill(text + pos, c, n2);
    text[L] = 0;
    body->length = L;
    return;
  }
  MslStrBody* fresh = NewBody<Unit>(L);
  if (!fresh) return;
  Unit* text = Text<Unit>(fresh);
  if (pos) memcpy(text, body->text, pos * sizeof(Unit));
  Fill(text + pos, c, n2);
  if (tail) memcpy(text + pos + n2, Text<Unit>(body) + pos + n1, tail * sizeof(Unit));
  text[L] = 0;
  fresh->length = L;
  // Released only now, because the head and the tail were read from it.
  IME::MslStrBodyRelease(body);
  body = fresh;
}

// The handle is passed so that assigning a string to itself can be told apart.
template <typename Unit>
void Assign(MslStrBody** handle, MslStrBody* const* sourceHandle, uint32_t pos, uint32_t n) {
  const MslStrBody* source = *sourceHandle;
  const uint32_t length = Len(source);
  if (pos > length) {
    IME::ThrowOutOfRange("basic_string::append pos out of range");
    return;
  }
  const uint32_t m = std::min(n, length - pos);
  if (source && m == length && source->shareCount != 0) {
    // Two handles may already name one body; its count is then right as it stands.
    if (*handle != source) {
      IME::MslStrBodyRelease(*handle);
      ++const_cast<MslStrBody*>(source)->shareCount;
      *handle = const_cast<MslStrBody*>(source);
    }
  } else if (handle == sourceHandle) {
    // Cuts the front, then the end: "abcdef" with pos 2 and n 3 becomes "cdef", then "cde".
    Replace<Unit>(*handle, 0, pos, 0, 0);
    ChangeSize<Unit>(*handle, m, true);
  } else {
    // The source keeps its share while this string takes a body of its own, so its text stays.
    ChangeSize<Unit>(*handle, m, false);
    // The length test skips the copy when ChangeSize could not make room.
    if (*handle && m && (*handle)->length == m) memmove((*handle)->text, Text<Unit>(source) + pos, m * sizeof(Unit));
  }
}

// Compares up to n1 units from pos with the n2 units of text. The common part decides; if it is
// equal the shorter side is less, so "ab" comes before "abc". Callers may rely only on the sign,
// since the size of the result depends on the order used.
template <typename Unit, Order order>
int Compare(const MslStrBody* body, uint32_t pos, uint32_t n1, const Unit* text, uint32_t n2) {
  const uint32_t length = Len(body);
  if (pos > length) {
    IME::ThrowOutOfRange("string compare: pos > len");
    pos = length;
  }
  const uint32_t m = std::min(n1, length - pos);
  const uint32_t common = std::min(m, n2);
  if (common) {
    const Unit* own = Text<Unit>(body) + pos;
    if constexpr (order == Order::kBytes) {
      for (uint32_t i = 0; i < common; ++i) {
        // Unsigned, so byte 0xE9 sorts after 'z', 233 - 122 = 111; a signed char would put it
        // first.
        const int a = static_cast<unsigned char>(own[i]);
        const int b = static_cast<unsigned char>(text[i]);
        if (a != b) return a - b;
      }
    } else if constexpr (order == Order::kUnits) {
      const int r = IME::MslWmemcmp(own, text, common);
      if (r) return r;
    } else {
      const int r = NS_Tessel::_wcsnicmp(own, text, common);
      if (r) return r < 0 ? -1 : 1;
    }
  }
  return m < n2 ? -1 : m > n2 ? 1 : 0;
}

// Returns the address of unit i for writing, once no other string shares the body. The index is
// not checked against the length.
template <typename Unit>
Unit* Writable(MslStrBody*& body, uint32_t i) {
  if (!body) {
    body = NewBody<Unit>(0);
    if (!body) return nullptr;
  } else if (body->shareCount > 1) {
    MslStrBody* fresh = MakeBody<Unit>(Text<Unit>(body), body->length);
    if (!fresh) return nullptr;
    --body->shareCount;
    body = fresh;
  }
  // Without this mark a later copy would share the body, and a write through the returned pointer
  // would change both strings.
  body->shareCount = 0;
  return Text<Unit>(body) + i;
}

// Text that lies inside the string's own block is copied first: growing may free that block.
template <typename Unit>
std::vector<Unit> OwnCopyIfInside(const MslStrBody* body, const Unit* text, uint32_t n) {
  if (!body || !text || !n) return {};
  const Unit* begin = Text<Unit>(body);
  // The range reaches to the terminator's slot. An empty result tells the caller to use text as it
  // stands.
  if (text < begin || text > begin + body->capacity) return {};
  return std::vector<Unit>(text, text + n);
}

template <typename Unit>
void AssignUnits(MslStrBody*& body, const Unit* text, uint32_t n) {
  const std::vector<Unit> own = OwnCopyIfInside(body, text, n);
  if (!own.empty()) text = own.data();
  ChangeSize<Unit>(body, n, false);
  if (body && body->length == n && n) memcpy(body->text, text, n * sizeof(Unit));
}

template <typename Unit>
void AppendUnits(MslStrBody*& body, const Unit* text, uint32_t n) {
  // Returns before ChangeSize, so a shared body stays shared and a null one stays null.
  if (n == 0) return;
  const uint32_t length = Len(body);
  if (uint64_t{length} + n > kLimit<Unit>) {
    IME::ThrowLengthError("basic_string::length error.  Resizing out of range");
    return;
  }
  const std::vector<Unit> own = OwnCopyIfInside(body, text, n);
  if (!own.empty()) text = own.data();
  ChangeSize<Unit>(body, length + n, true);
  if (body && body->length == length + n) memcpy(Text<Unit>(body) + length, text, n * sizeof(Unit));
}

// The length comes in 64 bits so that a pointer difference is checked before it is narrowed. A
// text that is too long gives an empty string.
template <typename Unit>
void ConstructUnits(MslStrBody*& body, const Unit* text, uint64_t n) {
  if (n > kLimit<Unit>) {
    IME::ThrowLengthError("string constructor: n > max_size");
    n = 0;
  }
  body = MakeBody<Unit>(text, static_cast<uint32_t>(n));
}

}  // namespace

// ---- narrow strings

namespace msl_char_string {

void constructEmpty(MslCharString* s) { s->body = NewBody<char>(0); }

void init(MslCharString* s, const char* first, const char* last) {
  // A reversed range counts as empty.
  ConstructUnits<char>(s->body, first, last > first ? static_cast<uint64_t>(last - first) : 0);
}

void init(MslCharString* s, uint32_t n, char c) {
  if (n > kLimit<char>) {
    IME::ThrowLengthError("string constructor: n > max_size");
    n = 0;
  }
  s->body = NewBody<char>(n);
  if (!s->body) return;
  Fill(Text<char>(s->body), c, n);
  Text<char>(s->body)[n] = 0;
  s->body->length = n;
}

void constructFromCStr(MslCharString* s, const char* text) { ConstructUnits<char>(s->body, text, IME::MslStrlen(text)); }

void construct(MslCharString* s, const MslCharString* source, uint32_t pos, uint32_t n) {
  Construct<char>(s->body, source->body, pos, n);
}

// Flag 0 gives back the body only, for strings that sit inside other objects such as list nodes; a
// flag above 0 frees the handle as well.
void destroy(MslCharString* s, int16_t flag) {
  if (!s) return;
  IME::MslStrBodyRelease(s->body);
  s->body = nullptr;
  if (flag > 0) ::operator delete(s);
}

void change_size(MslCharString* s, uint32_t n, bool keep) { ChangeSize<char>(s->body, n, keep); }

void resize(MslCharString* s, uint32_t n, char c) {
  // Read before the change, because only units past the old length are filled: 3 grown to 5 fills
  // indexes 3 and 4.
  const uint32_t old = Len(s->body);
  ChangeSize<char>(s->body, n, true);
  if (s->body && s->body->length == n && n > old) Fill(Text<char>(s->body) + old, c, n - old);
}

void assignFill(MslCharString* s, uint32_t n, char c) {
  ChangeSize<char>(s->body, n, false);
  if (s->body && s->body->length == n) Fill(Text<char>(s->body), c, n);
}

void assignChars(MslCharString* s, const char* text, uint32_t n) { AssignUnits<char>(s->body, text, n); }

void appendChars(MslCharString* s, const char* text, uint32_t n) { AppendUnits<char>(s->body, text, n); }

void append(MslCharString* s, uint32_t n, char c) {
  if (n == 0) return;
  const uint32_t length = Len(s->body);
  // Checked here in 64 bits, since the 32-bit sum passed to ChangeSize could wrap and look small.
  if (uint64_t{length} + n > kLimit<char>) {
    IME::ThrowLengthError("basic_string::append results in string > max_size");
    return;
  }
  ChangeSize<char>(s->body, length + n, true);
  if (s->body && s->body->length == length + n) Fill(Text<char>(s->body) + length, c, n);
}

void assign(MslCharString* s, const MslCharString* source, uint32_t pos, uint32_t n) {
  Assign<char>(&s->body, &source->body, pos, n);
}

void replace(MslCharString* s, uint32_t pos, uint32_t n1, uint32_t n2, char c) { Replace<char>(s->body, pos, n1, n2, c); }

int compare(const MslCharString* s, uint32_t pos, uint32_t n1, const char* text, uint32_t n2) {
  return Compare<char, Order::kBytes>(s->body, pos, n1, text, n2);
}

}  // namespace msl_char_string

// Even a read through this index detaches the string and marks its body, so later copies duplicate
// the text.
char* MslCharStringIndex(MslCharString* s, uint32_t i) { return Writable<char>(s->body, i); }

namespace msl_string_callee {
// With n = 0 the pointers may be null, which the C functions do not allow.
void* Memcpy(void* dst, const void* src, size_t n) { return n ? memcpy(dst, src, n) : dst; }
void* Memset(void* dst, int c, size_t n) { return n ? memset(dst, c, n) : dst; }
}  // namespace msl_string_callee

// ---- wide strings

namespace IME {

void MslString_construct(MslString* s, const MslString* source, uint32_t pos, uint32_t n) {
  msl_char_string::construct(&s->s, &source->s, pos, n);
}

bool MslString_less(const MslString* a, const MslString* b) {
  const MslStrBody* other = b->s.body;
  // A null body is compared as empty text, so it is not less than a body of length 0, nor the
  // other way round.
  return msl_char_string::compare(&a->s, 0, Len(a->s.body), other ? Text<char>(other) : "", Len(other)) < 0;
}

void MslWideString_ctorEmpty(MslWideString* s) { s->body = NewBody<char16_t>(0); }

void MslWideString_init(MslWideString* s, const char16_t* first, const char16_t* last) {
  ConstructUnits<char16_t>(s->body, first, last > first ? static_cast<uint64_t>(last - first) : 0);
}

void MslWideString_ctor(MslWideString* s, const char16_t* text, uint32_t n) { ConstructUnits<char16_t>(s->body, text, n); }

void MslWideString_ctorCStr(MslWideString* s, const char16_t* text) {
  ConstructUnits<char16_t>(s->body, text, text ? wcslen(text) : 0);
}

void MslWideString_construct(MslWideString* s, const MslWideString* source, uint32_t pos, uint32_t n) {
  Construct<char16_t>(s->body, source->body, pos, n);
}

// There is no flag here: the memory of the handle stays with the caller.
void MslWideString_destroy(MslWideString* s) {
  MslStrBodyRelease(s->body);
  s->body = nullptr;
}

void MslWideString_changeSize(MslWideString* s, uint32_t n, bool keep) { ChangeSize<char16_t>(s->body, n, keep); }

void MslWideString_assign(MslWideString* s, const MslWideString* source, uint32_t pos, uint32_t n) {
  Assign<char16_t>(&s->body, &source->body, pos, n);
}

void MslWideString_replace(MslWideString* s, uint32_t pos, uint32_t n1, uint32_t n2, char16_t c) {
  Replace<char16_t>(s->body, pos, n1, n2, c);
}

void MslWideString_substr(MslWideString* result, const MslWideString* source, uint32_t pos, uint32_t n) {
  // After the report Construct clamps the position, so the result is an empty string. A range that
  // covers the whole source can share its body.
  if (pos > Len(source->body)) ThrowOutOfRange("basic_string::substr pos out of range");
  Construct<char16_t>(result->body, source->body, pos, n);
}

int MslWideString_compare(const MslWideString* s, uint32_t pos, uint32_t n1, const char16_t* text, uint32_t n2) {
  return Compare<char16_t, Order::kUnits>(s->body, pos, n1, text, n2);
}

char16_t* MslWideString_index(MslWideString* s, uint32_t i) { return Writable<char16_t>(s->body, i); }
// Gives a writable pointer and so detaches the string; Begin in wstring_less_callee reads without
// doing so.
char16_t* MslWideString_begin(MslWideString* s) { return Writable<char16_t>(s->body, 0); }

}  // namespace IME

namespace wstring_less_callee {

// Orders by units, then by length. With no common part the texts are not touched, which covers
// null bodies.
bool Lt(const IME::MslWideString* a, const IME::MslWideString* b) {
  const uint32_t na = Len(a->body), nb = Len(b->body);
  const uint32_t common = std::min(na, nb);
  if (common) {
    const int r = IME::MslWmemcmp(Text<char16_t>(a->body), Text<char16_t>(b->body), common);
    if (r) return r < 0;
  }
  return na < nb;
}

uint32_t Size(const IME::MslWideString* s) { return Len(s->body); }
const char16_t* Begin(const IME::MslWideString* s) { return s->body ? Text<char16_t>(s->body) : u""; }

}  // namespace wstring_less_callee

char16_t* wmemcpy(char16_t* dst, const char16_t* src, size_t n) { return IME::MslWmemcpy(dst, src, n); }

// ---- case-blind strings

int MslNocaseOrder(const char16_t* a, uint32_t na, const char16_t* b, uint32_t nb) {
  // Gives the same order as Compare with kNocase, but on bare text and lengths: the common part
  // first, then the shorter text before the longer.
  const uint32_t common = std::min(na, nb);
  if (common) {
    const int r = NS_Tessel::_wcsnicmp(a, b, common);
    if (r) return r < 0 ? -1 : 1;
  }
  return na < nb ? -1 : na > nb ? 1 : 0;
}

namespace online_callee {

void NocaseWStringInit(nocase_string* s, const char16_t* first, const char16_t* last) {
  ConstructUnits<char16_t>(s->body, first, last > first ? static_cast<uint64_t>(last - first) : 0);
}

void NocaseWStringCopy(nocase_string* s, const nocase_string* source, uint32_t pos, uint32_t n) {
  Construct<char16_t>(s->body, source->body, pos, n);
}

int NocaseWStringCompare(const nocase_string* s, uint32_t pos, uint32_t n1, const char16_t* text, uint32_t n2) {
  return Compare<char16_t, Order::kNocase>(s->body, pos, n1, text, n2);
}

}  // namespace online_callee

namespace nocase_callee {
void StringCopy(nocase_string* s, const nocase_string* source) {
  // kMslNpos is cut to the full length, so the copy shares the body unless it is marked 0.
  Construct<char16_t>(s->body, source->body, 0, IME::kMslNpos);
}
}  // namespace nocase_callee

bool NocaseWStringLess(const nocase_string* a, const nocase_string* b) {
  return MslNocaseOrder(online_lt::NocaseWStringBegin(a), Len(a->body), online_lt::NocaseWStringBegin(b),
                        Len(b->body)) < 0;
}

namespace online_lt {
uint32_t NocaseWStringSize(const nocase_string* s) { return Len(s->body); }
const char16_t* NocaseWStringBegin(const nocase_string* s) { return s->body ? Text<char16_t>(s->body) : u""; }
}  // namespace online_lt

// ---- LCString

namespace {
// Addresses of the LCString objects that the constructor below has built. As a local static the
// set is made at first use, so strings built during static initialisation can register too.
std::unordered_set<const LCString*>& LiveStrings() {
  static std::unordered_set<const LCString*> live;
  return live;
}
}  // namespace

LCString::LCString(const char16_t* text) {
  const uint32_t n = text ? static_cast<uint32_t>(wcslen(text)) : 0;
  body = static_cast<MslStrBody*>(calloc(1, sizeof(MslStrBody)));
  // The cleared block supplies the terminator. The capacity is exactly n here, without the
  // rounding of NewBody.
  auto* units = static_cast<char16_t*>(calloc(n + 1, sizeof(char16_t)));
  if (!body || !units) abort();
  if (n) memcpy(units, text, n * sizeof(char16_t));
  body->length = n;
  body->capacity = n;
  body->shareCount = 1;
  body->text = units;
  LiveStrings().insert(this);
}

void LCString::assign(const char16_t* text, uint32_t n) { AssignUnits<char16_t>(body, text, n); }

namespace online_callee {

bool IsLiveLCString(const LCString* handle) { return LiveStrings().count(handle) != 0; }

void WStringDtor(LCString* handle, int16_t flag) {
  if (!handle) return;
  // The lookup uses the address alone, so nothing is read through a handle that is really a slot
  // field.
  if (!IsLiveLCString(handle)) {
    // Anything else is a string slot field of the online client.
    kvl::slots::Release(reinterpret_cast<uint32_t*>(handle));
    return;
  }
  IME::MslStrBodyRelease(handle->body);
  // With flag 0 the object stays registered with a null body, and a second call finds nothing to
  // release.
  handle->body = nullptr;
  if (flag > 0) {
    // Taken out along with the object, or something else placed at this address later would pass
    // for an LCString.
    LiveStrings().erase(handle);
    ::operator delete(handle);
  }
}

}  // namespace online_callee

namespace stdexc_callee {
void StringDtor(MslCharString* handle, int16_t flag) { msl_char_string::destroy(handle, flag); }
}  // namespace stdexc_callee

// ---- 32-bit string fields

namespace v51070 {

namespace {
// Compares two bodies named by arena offsets over their full lengths. A missing body reads as
// empty text, so it equals a body of length 0.
template <Order order>
bool FieldsEqual(const uint32_t* a, const uint32_t* b) {
  const MslStrBody* x = IME::MslStrBodyAt(*a);
  const MslStrBody* y = IME::MslStrBodyAt(*b);
  return Compare<char16_t, order>(x, 0, Len(x), y ? Text<char16_t>(y) : u"", Len(y)) == 0;
}
}  // namespace

bool WStringEq(const uint32_t* a, const uint32_t* b) { return FieldsEqual<Order::kUnits>(a, b); }
// Texts that differ only in case count as equal.
bool NocaseWStringEq(const uint32_t* a, const uint32_t* b) { return FieldsEqual<Order::kNocase>(a, b); }

}  // namespace v51070
