/*
 * Counted, zero-terminated strings of 8-bit or 16-bit characters, in a growing heap form and a
 * fixed form over a caller's buffer. The base class compares, searches and slices using m_text and
 * m_length; each of the two forms has its own ResizeTo, which sets the length and writes the
 * terminator. Assignments and appends usually size first and copy afterwards, so a source inside
 * the string's own buffer is copied aside beforehand. When text does not fit, the growing form
 * allocates a larger buffer, while the fixed form cuts the text and sets m_truncated.
 */
#include "studio/XnDynamicStringTemplate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "host/msl.h"
#include "studio/macVsnprintf.h"

// ---- The C-string routines, per character type ----

template <>
uint32_t XnStringBase<char>::SBCstrlen(const char* s) {
  return static_cast<uint32_t>(std::strlen(s));
}
template <>
uint32_t XnStringBase<char16_t>::SBCstrlen(const char16_t* s) {
  return static_cast<uint32_t>(wcslen(s));
}
template <>
char* XnStringBase<char>::SBCstrcpy(char* d, const char* s) {
  return std::strcpy(d, s);
}
template <>
char16_t* XnStringBase<char16_t>::SBCstrcpy(char16_t* d, const char16_t* s) {
  return wcscpy(d, s);
}
// Pads with zeros up to n, but writes no terminator when s has n or more characters; CountedCopy
// is the variant that adds one.
template <typename T>
T* XnStringBase<T>::SBCstrncpy(T* d, const T* s, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && s[i]; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}
template <>
char* XnStringBase<char>::SBCstrcat(char* d, const char* s) {
  return std::strcat(d, s);
}
template <>
char16_t* XnStringBase<char16_t>::SBCstrcat(char16_t* d, const char16_t* s) {
  return wcscat(d, s);
}
template <>
char* XnStringBase<char>::SBCstrncat(char* d, const char* s, uint32_t n) {
  return std::strncat(d, s, n);
}
template <>
char16_t* XnStringBase<char16_t>::SBCstrncat(char16_t* d, const char16_t* s, uint32_t n) {
  return wcsncat(d, s, n);
}
template <>
int XnStringBase<char>::SBCstrcmp(const char* a, const char* b) {
  return std::strcmp(a, b);
}
template <>
int XnStringBase<char16_t>::SBCstrcmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (*a == 0) return 0;
  }
}
template <>
int XnStringBase<char>::SBCstrncmp(const char* a, const char* b, uint32_t n) {
  // With n at 0 neither pointer is touched, so empty strings can be compared even if their text
  // pointer is null.
  return n == 0 ? 0 : std::strncmp(a, b, n);
}
template <>
int XnStringBase<char16_t>::SBCstrncmp(const char16_t* a, const char16_t* b, uint32_t n) {
  return n == 0 ? 0 : wcsncmp(a, b, n);
}
template <>
const char* XnStringBase<char>::SBCstrstr(const char* s, const char* sub) {
  return std::strstr(s, sub);
}
template <>
const char16_t* XnStringBase<char16_t>::SBCstrstr(const char16_t* s, const char16_t* sub) {
  return wcsstr(s, sub);
}
template <>
int32_t XnStringBase<char>::SBCstrtoint(const char* s) {
  return static_cast<int32_t>(std::strtol(s, nullptr, 10));
}
template <>
int32_t XnStringBase<char16_t>::SBCstrtoint(const char16_t* s) {
  while (*s == u'\t' || *s == u'\n' || *s == u'\v' || *s == u'\f' || *s == u'\r' || *s == u' ') ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  // Unsigned arithmetic makes long digit runs wrap instead of overflowing a signed value. For
  // "-12" the value is 12, and 0u - 12 converts to -12. Text without digits gives 0.
  uint32_t value = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) value = value * 10 + static_cast<uint32_t>(*s - u'0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}
// A digit answers 16, not 1, so test the result for nonzero.
template <typename T>
int XnStringBase<T>::SBCisdigit(T c) {
  return c >= T('0') && c <= T('9') ? 16 : 0;
}
// The size passed on is no real limit, so d must have room for the whole result and its
// terminator.
template <typename T>
int XnStringBase<T>::SBCvsprintf(T* d, const T* fmt, va_list args) {
  return macVsnprintf<T>(d, 0x7FFFFFFF, fmt, args);
}
template <typename T>
int XnStringBase<T>::SBCvsnprintf(T* d, uint32_t size, const T* fmt, va_list args) {
  return macVsnprintf<T>(d, size, fmt, args);
}

// ---- XnStringBase ----

template <typename T>
void XnStringBase<T>::Format(const T*, ...) {}

// The base has no way to grow or cut its text, so LockBuffer and ReleaseBuffer change the length
// only where a derived class supplies a working ResizeTo.
template <typename T>
void XnStringBase<T>::ResizeTo(uint32_t) {}

template <typename T>
bool XnStringBase<T>::Holds(const T* p) const {
  if (!m_text || !p) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_text);
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  // The address just past the capacity counts as inside, because the growing form keeps its
  // terminator there. For the fixed form that slot is beyond the array, and a match there costs
  // just an extra copy. Comparing integers avoids ordering pointers into unrelated arrays.
  return at >= start && at <= start + sizeof(T) * m_capacity;
}

// Writes count + 1 characters, so dst needs that much room. A zero in src ends the copying and the
// rest is filled with zeros: count 4 from "ab" writes a, b and three zeros. With count 0, src is
// never read.
template <typename T>
void XnStringBase<T>::CountedCopy(T* dst, const T* src, uint32_t count) {
  uint32_t i = 0;
  for (; i < count && src[i]; ++i) dst[i] = src[i];
  for (; i < count; ++i) dst[i] = 0;
  dst[count] = 0;
}

template <typename T>
XnStringBase<T> XnStringBase<T>::Left(uint32_t n) const {
  // The result is built from a pointer into this string's own text, which is why assignments and
  // appends test their source with Holds.
  return XnStringBase(m_text, std::min(n, m_length));
}

template <typename T>
XnStringBase<T> XnStringBase<T>::Right(uint32_t n) const {
  // Clamping k keeps the start from going below zero: for "abcde" and n of 2 the slice starts at
  // 3, and for n of 9 it starts at 0.
  const uint32_t k = std::min(n, m_length);
  return XnStringBase(m_text + (m_length - k), k);
}

template <typename T>
XnStringBase<T> XnStringBase<T>::Mid(uint32_t start, uint32_t n) const {
  // Clamping start first keeps m_length - s from wrapping: on "abc", start 5 becomes 3 and the
  // slice is empty.
  const uint32_t s = std::min(start, m_length);
  return XnStringBase(m_text + s, std::min(n, m_length - s));
}

template <typename T>
XnStringBase<T> XnStringBase<T>::Mid(uint32_t start) const {
  const uint32_t s = std::min(start, m_length);
  return XnStringBase(m_text + s, m_length - s);
}

template <typename T>
bool XnStringBase<T>::operator==(const XnStringBase& other) const {
  return m_length == other.m_length && SBCstrncmp(m_text, other.m_text, m_length) == 0;
}

// Compares over the shorter length, and a tie goes to the shorter string: "ab" and "abc" agree on
// two characters, then 2 < 3 decides.
template <typename T>
bool XnStringBase<T>::operator<(const XnStringBase& other) const {
  const int c = SBCstrncmp(m_text, other.m_text, std::min(m_length, other.m_length));
  return c != 0 ? c < 0 : m_length < other.m_length;
}

template <typename T>
bool XnStringBase<T>::operator>(const XnStringBase& other) const {
  const int c = SBCstrncmp(m_text, other.m_text, std::min(m_length, other.m_length));
  return c != 0 ? c > 0 : m_length > other.m_length;
}

// A null pointer counts as empty text here and in operator!= below.
template <typename T>
bool XnStringBase<T>::operator==(const T* text) const {
  if (!text) return m_length == 0;
  return SBCstrlen(text) == m_length && SBCstrncmp(m_text, text, m_length) == 0;
}

template <typename T>
bool XnStringBase<T>::operator!=(const T* text) const {
  if (!text) return m_length != 0;
  return !(*this == text);
}

template <typename T>
bool XnStringBase<T>::operator<(const T* text) const {
  if (!text) return false;
  // At most m_length characters are compared. If text is shorter, its terminator produces the
  // difference; if it is longer with the same beginning, the lengths decide.
  const int c = SBCstrncmp(m_text, text, m_length);
  return c != 0 ? c < 0 : m_length < SBCstrlen(text);
}

template <typename T>
bool XnStringBase<T>::operator>(const T* text) const {
  if (!text) return true;
  const int c = SBCstrncmp(m_text, text, m_length);
  return c != 0 ? c > 0 : SBCstrlen(text) < m_length;
}

namespace {

// Single-character comparisons: 8-bit characters as signed values, 16-bit units as unsigned.
inline int CharValue(char c) { return static_cast<signed char>(c); }
// The difference affects order: 0xE9 is -23 as an 8-bit character and sorts before 'A' (65), but
// as a 16-bit unit it is 233 and sorts after it.
inline int CharValue(char16_t c) { return static_cast<int>(c); }

}  // namespace

// A string of two or more characters never equals a single one, even if it begins with it.
template <typename T>
bool XnStringBase<T>::operator==(const T& c) const {
  return m_length <= 1 && First() == c;
}

template <typename T>
bool XnStringBase<T>::operator<(const T& c) const {
  return CharValue(First()) < CharValue(c);
}

// A longer string with the same first character is the greater one, hence >= in that case: "ab" >
// 'a' is true, "a" > 'a' is false.
template <typename T>
bool XnStringBase<T>::operator>(const T& c) const {
  return m_length <= 1 ? CharValue(First()) > CharValue(c) : CharValue(First()) >= CharValue(c);
}

template <typename T>
uint32_t XnStringBase<T>::Find(const T& c, uint32_t start) const {
  // Zero is the terminator, not part of the text, so searching for it finds nothing.
  if (c == 0) return kNotFound;
  for (uint32_t i = std::min(start, m_length); i < m_length; ++i)
    if (m_text[i] == c) return i;
  return kNotFound;
}

template <typename T>
uint32_t XnStringBase<T>::FindReverse(const T& c, uint32_t start) const {
  if (c == 0 || m_length == 0) return kNotFound;
  // The index is tested before it is lowered, so the unsigned loop reaches 0 and stops without
  // wrapping. With length 5 and start 9, i begins at 5 and the first character looked at is 4.
  for (uint32_t i = std::min(start, m_length - 1) + 1; i-- > 0;)
    if (m_text[i] == c) return i;
  return kNotFound;
}

template <typename T>
uint32_t XnStringBase<T>::Find(const T* pattern, uint32_t start) const {
  if (!pattern || !m_text) return kNotFound;
  const uint32_t s = std::min(start, m_length);
  const T* hit = SBCstrstr(m_text + s, pattern);
  // The position counts from the beginning of the text, not from start: "b" searched from 2 in
  // "abab" gives 3.
  return hit ? static_cast<uint32_t>(hit - m_text) : kNotFound;
}

template <typename T>
uint32_t XnStringBase<T>::FindReverse(const T* pattern, uint32_t start) const {
  if (!pattern || m_length == 0) return kNotFound;
  const uint32_t n = SBCstrlen(pattern);
  if (n >= m_length) return kNotFound;
  // Begins at the last place where the pattern can fit: length 5 with a pattern of 2 gives 3. The
  // test above guarantees n is below m_length, so this cannot wrap.
  if (start == kNotFound || start > m_length) start = m_length - n;
  for (uint32_t i = start + 1; i-- > 0;)
    if (m_text[i] == pattern[0] && SBCstrncmp(m_text + i, pattern, n) == 0) return i;
  return kNotFound;
}

namespace {

// The set's own terminator ends the loop, so a zero character never matches.
template <typename T>
bool InSet(T c, const T* set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

template <typename T>
uint32_t XnStringBase<T>::FindOneOf(const T* set, uint32_t start) const {
  if (!set || !*set) return kNotFound;
  for (uint32_t i = std::min(start, m_length); i < m_length; ++i)
    if (InSet(m_text[i], set)) return i;
  return kNotFound;
}

template <typename T>
uint32_t XnStringBase<T>::FindReverseOneOf(const T* set, uint32_t start) const {
  if (!set || !*set || m_length == 0) return kNotFound;
  for (uint32_t i = std::min(start, m_length - 1) + 1; i-- > 0;)
    if (InSet(m_text[i], set)) return i;
  return kNotFound;
}

// Sets the length to n at once and hands out the text for direct writing. Call ReleaseBuffer
// afterwards with the real length, or with kMeasure to have it counted up to the first zero. A
// later resize may replace the buffer and leave the pointer dangling.
template <typename T>
T* XnStringBase<T>::LockBuffer(uint32_t n) {
  ResizeTo(n);
  return m_text;
}

template <typename T>
void XnStringBase<T>::ReleaseBuffer(uint32_t n) {
  if (n == kMeasure) {
    // Bounded by the capacity, so an unterminated buffer is never read past its end.
    uint32_t length = 0;
    while (length < m_capacity && m_text[length]) ++length;
    ResizeTo(length);
    return;
  }
  ResizeTo(n);
  if (m_text) m_text[m_length] = 0;
}

// ---- XnDynamicStringTemplate ----

template <typename T>
XnDynamicStringTemplate<T>::XnDynamicStringTemplate() {
  // Even an empty string owns a buffer, with capacity 8, so the other methods can write m_text[0]
  // without a null test.
  XnDynamicStringTemplate::AllocBuffer(0);
}

template <typename T>
XnDynamicStringTemplate<T>::XnDynamicStringTemplate(const T* text) {
  const uint32_t n = text ? Base::SBCstrlen(text) : 0;
  XnDynamicStringTemplate::AllocBuffer(n);
  if (text) Base::SBCstrcpy(this->m_text, text);
}

template <typename T>
XnDynamicStringTemplate<T>::XnDynamicStringTemplate(const XnDynamicStringTemplate& other)
    : XnDynamicStringTemplate(static_cast<const Base&>(other)) {}

template <typename T>
XnDynamicStringTemplate<T>::XnDynamicStringTemplate(const Base& other) {
  XnDynamicStringTemplate::AllocBuffer(other.m_length);
  Base::CountedCopy(this->m_text, other.m_text, other.m_length);
}

template <typename T>
XnDynamicStringTemplate<T>::XnDynamicStringTemplate(const T& c) {
  XnDynamicStringTemplate::AllocBuffer(1);
  this->m_text[0] = c;
}

template <typename T>
XnDynamicStringTemplate<T>::~XnDynamicStringTemplate() {
  delete[] this->m_text;
}

// Capacity is the next multiple of 8 above n, and excludes the terminator, hence the extra
// element: n of 5 gives 8, n of 8 gives 16. The previous buffer is not freed and the text before
// the terminator is unset, so the caller handles both.
template <typename T>
void XnDynamicStringTemplate<T>::AllocBuffer(uint32_t n) {
  this->m_length = n;
  this->m_growBy = 8;
  this->m_capacity = (n & ~7u) + 8;
  this->m_text = new T[this->m_capacity + 1];
  this->m_text[n] = 0;
}

// Shrinking keeps the buffer, so capacity never falls here. When the length grows, the characters
// between the old terminator and n are not meaningful until the caller fills them.
template <typename T>
void XnDynamicStringTemplate<T>::ResizeTo(uint32_t n) {
  if (this->m_capacity >= n) {
    this->m_length = n;
    this->m_text[n] = 0;
    return;
  }
  T* old = this->m_text;
  AllocBuffer(n);
  // The old text must still be alive for this copy, so it is deleted last. It fits because its
  // capacity was below n.
  Base::SBCstrcpy(this->m_text, old);
  delete[] old;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator=(const Base& other) {
  if (&other == this) return *this;
  if (this->Holds(other.m_text)) {
    // A part of this string's own text: copy it out before the buffer changes under it.
    const std::vector<T> copy(other.m_text, other.m_text + other.m_length);
    // The copy lies outside this buffer, so the second call takes the normal path and the
    // recursion ends.
    return operator=(Base(copy.data(), other.m_length));
  }
  // Only a longer source needs room first; for a shorter one the copy goes in under the old length
  // and the ResizeTo below cuts it.
  if (this->m_length < other.m_length) ResizeTo(other.m_length);
  Base::CountedCopy(this->m_text, other.m_text, other.m_length);
  ResizeTo(other.m_length);
  return *this;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator=(const XnDynamicStringTemplate& other) {
  return operator=(static_cast<const Base&>(other));
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator=(const T* text) {
  if (!text) {
    this->m_length = 0;
    this->m_text[0] = 0;
    return *this;
  }
  const uint32_t n = Base::SBCstrlen(text);
  if (this->Holds(text)) {
    // The extra element carries the terminator, which the repeated call needs to measure the text
    // again.
    const std::vector<T> copy(text, text + n + 1);
    return operator=(copy.data());
  }
  ResizeTo(n);
  Base::SBCstrcpy(this->m_text, text);
  return *this;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator=(const T& c) {
  if (c == 0) {
    ResizeTo(0);
  } else {
    ResizeTo(1);
    this->m_text[0] = c;
  }
  return *this;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator+=(const Base& other) {
  if (this->Holds(other.m_text)) {
    // s += s, or a part of itself: the resize may free the source.
    const std::vector<T> copy(other.m_text, other.m_text + other.m_length);
    return operator+=(Base(copy.data(), other.m_length));
  }
  // ResizeTo changes m_length, so the old end is saved first: "abc" plus "de" makes the length 5
  // and copies to index 3.
  const uint32_t old = this->m_length;
  ResizeTo(old + other.m_length);
  Base::CountedCopy(this->m_text + old, other.m_text, other.m_length);
  return *this;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator+=(const T& c) {
  // A zero would end the text early for the routines that stop at a terminator, so it is not
  // appended.
  if (c == 0) return *this;
  const T unit = c;  // c may be a character of this string's own buffer
  ResizeTo(this->m_length + 1);
  this->m_text[this->m_length - 1] = unit;
  return *this;
}

template <typename T>
XnDynamicStringTemplate<T>& XnDynamicStringTemplate<T>::operator+=(const T* text) {
  if (!text) return *this;
  const uint32_t n = Base::SBCstrlen(text);
  if (this->Holds(text)) {
    const std::vector<T> copy(text, text + n + 1);
    return operator+=(copy.data());
  }
  const uint32_t old = this->m_length;
  ResizeTo(old + n);
  Base::SBCstrcpy(this->m_text + old, text);
  return *this;
}

template <typename T>
void XnDynamicStringTemplate<T>::Format(const T* fmt, ...) {
  if (!fmt) {
    ResizeTo(0);
    return;
  }
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

// Formats into a separate work buffer and copies the result in at the end, so an argument may
// point into this string's own text.
template <typename T>
void XnDynamicStringTemplate<T>::FormatV(const T* fmt, va_list args) {
  uint64_t room = studio_format::FormatEstimate(fmt, args) + 1;
  std::vector<T> work(room);
  uint64_t r = studio_format::FormatCount(work.data(), static_cast<uint32_t>(std::min<uint64_t>(room, 0xFFFFFFFF)),
                                          fmt, args);
  // r is the length the full result needs, without its terminator. With room of 11, ten characters
  // fit, while eleven would leave no place for the zero.
  if (r >= room) {
    // The estimate falls short for very long floating results and wide integer precisions:
    // format again into a buffer of the reported length.
    room = r + 1;
    work.assign(room, T(0));
    r = studio_format::FormatCount(work.data(), static_cast<uint32_t>(std::min<uint64_t>(room, 0xFFFFFFFF)), fmt,
                                   args);
    // Keeps the index used for the terminator inside work, whatever the second pass reports.
    r = std::min(r, room - 1);
  }
  const uint32_t length = static_cast<uint32_t>(r);
  work[length] = 0;
  ResizeTo(length);
  // Copies by count, so a zero character produced by the format stays in the text and the
  // characters after it survive.
  std::copy(work.begin(), work.begin() + length, this->m_text);
  this->m_text[length] = 0;
  this->m_length = length;
}

// ---- XnStaticStringTemplate ----

template <typename T>
XnStaticStringTemplate<T>::XnStaticStringTemplate(T* buffer, uint32_t capacity, int clear) {
  // The buffer stays the caller's and must outlive this object. Its capacity includes the
  // terminator, unlike the growing form's, so 8 holds 7 characters, and it must be at least 1 for
  // capacity - 1 to make sense.
  this->m_text = buffer;
  this->m_capacity = capacity;
  // Without clear the text already in the buffer is kept, so it must be zero-terminated.
  const uint32_t n = clear ? 0 : Base::SBCstrlen(buffer);
  if (n < capacity) {
    this->m_length = n;
    this->m_truncated = 0;
  } else {
    this->m_length = capacity - 1;
    this->m_truncated = 1;
  }
  buffer[this->m_length] = 0;
}

template <typename T>
XnStaticStringTemplate<T>::~XnStaticStringTemplate() = default;

// Each call sets m_truncated afresh, so the flag describes the latest sizing only. With capacity
// 8, asking for 10 gives length 7 and the flag set; asking for 3 next clears it.
template <typename T>
void XnStaticStringTemplate<T>::ResizeTo(uint32_t n) {
  if (n < this->m_capacity) {
    this->m_length = n;
    this->m_truncated = 0;
  } else {
    this->m_length = this->m_capacity - 1;
    this->m_truncated = 1;
  }
  this->m_text[this->m_length] = 0;
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator=(const Base& other) {
  if (&other == this) return *this;
  if (this->Holds(other.m_text)) {
    const std::vector<T> copy(other.m_text, other.m_text + other.m_length);
    return operator=(Base(copy.data(), other.m_length));
  }
  ResizeTo(other.m_length);
  // Uses the length after cutting, not the source's, so the copy and its terminator stay inside
  // the buffer.
  Base::CountedCopy(this->m_text, other.m_text, this->m_length);
  return *this;
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator=(const T* text) {
  if (!text) {
    ResizeTo(0);
    return *this;
  }
  const uint32_t n = Base::SBCstrlen(text);
  if (this->Holds(text)) {
    const std::vector<T> copy(text, text + n + 1);
    return operator=(copy.data());
  }
  ResizeTo(n);
  Base::CountedCopy(this->m_text, text, this->m_length);
  return *this;
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator=(const T& c) {
  if (c == 0) {
    ResizeTo(0);
    return *this;
  }
  // ResizeTo writes a terminator at index 1, which would overwrite c if it refers to that
  // character of this buffer.
  const T unit = c;
  ResizeTo(1);
  // A buffer of capacity 1 has room for the terminator alone, so the string stays empty.
  if (!this->m_truncated) this->m_text[0] = unit;
  return *this;
}

template <typename T>
void XnStaticStringTemplate<T>::AppendCounted(const T* src, uint32_t count) {
  if (this->Holds(src)) {
    const std::vector<T> copy(src, src + count);
    AppendCounted(copy.data(), count);
    return;
  }
  const uint32_t old = this->m_length;
  ResizeTo(old + count);
  // Only what fits is copied: capacity 8, length 5 and count 4 give a new length of 7, so two
  // characters are added. In a full buffer the difference is 0 and just the terminator is written.
  Base::CountedCopy(this->m_text + old, src, this->m_length - old);
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator+=(const Base& other) {
  AppendCounted(other.m_text, other.m_length);
  return *this;
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator+=(const T* text) {
  if (text) AppendCounted(text, Base::SBCstrlen(text));
  return *this;
}

template <typename T>
XnStaticStringTemplate<T>& XnStaticStringTemplate<T>::operator+=(const T& c) {
  if (c == 0) return *this;
  const T unit = c;
  ResizeTo(this->m_length + 1);
  // In a full buffer the length does not grow, so without this test the last character would be
  // replaced by the new one.
  if (!this->m_truncated) this->m_text[this->m_length - 1] = unit;
  return *this;
}

// Formats straight into the buffer, unlike the growing form, so no argument may point into this
// string's own text.
template <typename T>
void XnStaticStringTemplate<T>::Format(const T* fmt, ...) {
  if (!fmt) {
    ResizeTo(0);
    return;
  }
  va_list args;
  va_start(args, fmt);
  const uint64_t n = studio_format::FormatCount(this->m_text, this->m_capacity, fmt, args);
  va_end(args);
  // n is the length of the uncut result. With capacity 8, n of 7 fits exactly, while 8 or more
  // gives length 7 and sets the flag.
  this->m_length = static_cast<uint32_t>(std::min<uint64_t>(n, this->m_capacity - 1));
  this->m_truncated = n >= this->m_capacity ? 1 : 0;
}

// The template bodies live in this source file, so other files can link only against the types
// listed here. Another character type needs its own lines here and its own versions of the
// specialised C-string routines.
template class XnStringBase<char>;
template class XnStringBase<char16_t>;
template class XnDynamicStringTemplate<char>;
template class XnDynamicStringTemplate<char16_t>;
template class XnStaticStringTemplate<char>;
template class XnStaticStringTemplate<char16_t>;
