/*
 * Converts text between 8-bit and UTF-16 form. A growing string takes two host calls, one to
 * measure and one to write; a fixed array takes one. Widen and Narrow share one shape so that
 * IntoString can serve both directions.
 */
#include "studio/QdString.h"

#include <cstring>

#include "host/tessel_system.h"

namespace wml::Strings {

namespace {

// Both directions: ask for the count, lock that much, convert, drop the terminator.
template <typename To, typename From, typename Call>
int32_t IntoString(XnDynamicStringTemplate<To>& dst, const From* src, Call convert) {
  if (!src || !*src) {
    static constexpr To kEmpty[1] = {0};
    dst = kEmpty;
    return 0;
  }
  // Both counts include the terminator: "abc" measures 4, 4 are written, and 3 are released as
  // text.
  const int n = convert(src, nullptr, 0);
  if (n <= 0) return -1;
  To* buffer = dst.LockBuffer(static_cast<uint32_t>(n));
  const int m = convert(src, buffer, n);
  dst.ReleaseBuffer(m > 0 ? static_cast<uint32_t>(m - 1) : 0);
  return m == n ? 0 : -1;
}

// A null source converts as the empty text.
int Widen(const char* src, char16_t* dst, int count) {
  if (!src) src = "";
  // The length -1 makes the call read up to the terminator and convert it too, which the counts in
  // IntoString rely on.
  return NS_Tessel::MultiByteToWideChar(0, 0, src, -1, dst, count);
}

int Narrow(const char16_t* src, char* dst, int count) {
  if (!src) src = u"";
  return NS_Tessel::WideCharToMultiByte(0, 0, src, -1, dst, count, nullptr, nullptr);
}

}  // namespace

int32_t Convert(char16_t* dst, uint32_t dstCount, const char* src) {
  return Widen(src, dst, static_cast<int>(dstCount)) == 0 ? -1 : 0;
}

int32_t Convert(XnDynamicStringTemplate<char16_t>& dst, const char* src) { return IntoString(dst, src, Widen); }

int32_t Convert(char* dst, uint32_t dstCount, const char16_t* src) {
  return Narrow(src, dst, static_cast<int>(dstCount)) == 0 ? -1 : 0;
}

int32_t Convert(XnDynamicStringTemplate<char>& dst, const char16_t* src) { return IntoString(dst, src, Narrow); }

}  // namespace wml::Strings

int QdString_strnzcpy(char* dst, const char* src, unsigned size) {
  const size_t length = std::strlen(src);
  if (length + 1 < size) {
    std::memcpy(dst, src, length + 1);
    return 1;
  }
  // Here length is at least size - 1, so the copy stays inside the source. With size 4, "abc"
  // lands here: it is stored whole, yet the answer is 0.
  std::memcpy(dst, src, size - 1);
  dst[size - 1] = 0;
  return 0;
}

CritLock* CritLock_DtorBody(CritLock* lock, short deleteFlag) {
  if (!lock) return nullptr;
  if (lock->m_section) {
    NS_Tessel::LeaveCriticalSection(lock->m_section);
    // Cleared so that a second call does not leave the section twice.
    lock->m_section = nullptr;
  }
  if (deleteFlag > 0) ::operator delete(lock);
  return lock;
}
