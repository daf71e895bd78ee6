// The studio's strings over 8-bit (game code page) and 16-bit units: a bare view, a growable heap
// string and a string over a caller's fixed buffer.
#pragma once

#include <cstdarg>
#include <cstdint>

template <typename T>
class XnStringBase {
 public:
  static constexpr uint32_t kNotFound = 0xFFFFFFFF;
  // ReleaseBuffer's "measure the text" length.
  static constexpr uint32_t kMeasure = 0x7FFFFFFF;

  XnStringBase() : m_length(0), m_text(nullptr), m_capacity(0), m_growBy(0) {}
  // A view of length characters at text; it owns nothing.
  XnStringBase(const T* text, uint32_t length)
      : m_length(length), m_text(const_cast<T*>(text)), m_capacity(0), m_growBy(0) {}

  virtual void Format(const T* fmt, ...);
  virtual void ResizeTo(uint32_t n);

  uint32_t Length() const { return m_length; }
  XnStringBase Left(uint32_t n) const;
  XnStringBase Right(uint32_t n) const;
  XnStringBase Mid(uint32_t start, uint32_t n) const;
  XnStringBase Mid(uint32_t start) const;

  bool operator==(const XnStringBase& other) const;
  bool operator!=(const XnStringBase& other) const { return !(*this == other); }
  bool operator<(const XnStringBase& other) const;
  bool operator>(const XnStringBase& other) const;
  bool operator==(const T* text) const;
  bool operator!=(const T* text) const;
  bool operator<(const T* text) const;
  bool operator>(const T* text) const;
  bool operator==(const T& c) const;
  bool operator!=(const T& c) const { return !(*this == c); }
  bool operator<(const T& c) const;
  bool operator>(const T& c) const;

  uint32_t Find(const T& c, uint32_t start = 0) const;
  uint32_t FindReverse(const T& c, uint32_t start = kNotFound) const;
  uint32_t Find(const T* pattern, uint32_t start = 0) const;
  uint32_t FindReverse(const T* pattern, uint32_t start = kNotFound) const;
  uint32_t FindOneOf(const T* set, uint32_t start = 0) const;
  uint32_t FindReverseOneOf(const T* set, uint32_t start = kNotFound) const;

  T* LockBuffer(uint32_t n);
  void ReleaseBuffer(uint32_t n = kMeasure);

  // The C-string routines the template reaches, one per character type.
  static uint32_t SBCstrlen(const T* s);
  static T* SBCstrcpy(T* d, const T* s);
  static T* SBCstrncpy(T* d, const T* s, uint32_t n);
  static T* SBCstrcat(T* d, const T* s);
  static T* SBCstrncat(T* d, const T* s, uint32_t n);
  static int SBCstrcmp(const T* a, const T* b);
  static int SBCstrncmp(const T* a, const T* b, uint32_t n);
  static const T* SBCstrstr(const T* s, const T* sub);
  static int32_t SBCstrtoint(const T* s);
  static int SBCisdigit(T c);
  static int SBCvsprintf(T* d, const T* fmt, va_list args);
  static int SBCvsnprintf(T* d, uint32_t size, const T* fmt, va_list args);

  uint32_t m_length;
  T* m_text;
  uint32_t m_capacity;
  union {
    uint32_t m_growBy;     // dynamic strings
    uint32_t m_truncated;  // fixed strings
  };

 protected:
  // Whether p points into this string's own buffer: such a source must be copied before the
  // buffer is resized or overwritten.
  bool Holds(const T* p) const;
  // Copies exactly count characters, padding with NUL after an early terminator of the source.
  static void CountedCopy(T* dst, const T* src, uint32_t count);
  T First() const { return m_length == 0 || !m_text ? T(0) : m_text[0]; }
};

template <typename T>
class XnDynamicStringTemplate : public XnStringBase<T> {
 public:
  using Base = XnStringBase<T>;

  XnDynamicStringTemplate();
  XnDynamicStringTemplate(const T* text);
  XnDynamicStringTemplate(const XnDynamicStringTemplate& other);
  XnDynamicStringTemplate(const Base& other);
  // Unlike assignment, a NUL character gives a string of length 1.
  XnDynamicStringTemplate(const T& c);

  void Format(const T* fmt, ...) override;
  void ResizeTo(uint32_t n) override;
  virtual void AllocBuffer(uint32_t n);
  virtual ~XnDynamicStringTemplate();
  virtual XnDynamicStringTemplate& operator=(const Base& other);
  virtual XnDynamicStringTemplate& operator=(const XnDynamicStringTemplate& other);
  virtual XnDynamicStringTemplate& operator=(const T* text);
  virtual XnDynamicStringTemplate& operator=(const T& c);
  virtual XnDynamicStringTemplate& operator+=(const Base& other);
  virtual XnDynamicStringTemplate& operator+=(const T& c);
  virtual XnDynamicStringTemplate& operator+=(const T* text);

  void FormatV(const T* fmt, va_list args);

  using Base::operator==;
  using Base::operator!=;
  using Base::operator<;
  using Base::operator>;
};

template <typename T>
class XnStaticStringTemplate : public XnStringBase<T> {
 public:
  using Base = XnStringBase<T>;

  // capacity counts the terminator and is at least 1. With clear 0 the buffer's terminated text is
  // taken over (cut when it does not fit).
  XnStaticStringTemplate(T* buffer, uint32_t capacity, int clear);
  XnStaticStringTemplate(const XnStaticStringTemplate&) = delete;
  // Copies the text into this string's own buffer, never the other's buffer pointer.
  XnStaticStringTemplate& operator=(const XnStaticStringTemplate& other) {
    return operator=(static_cast<const Base&>(other));
  }

  void Format(const T* fmt, ...) override;
  void ResizeTo(uint32_t n) override;
  virtual ~XnStaticStringTemplate();
  virtual XnStaticStringTemplate& operator=(const Base& other);
  virtual XnStaticStringTemplate& operator=(const T* text);
  virtual XnStaticStringTemplate& operator=(const T& c);
  virtual XnStaticStringTemplate& operator+=(const Base& other);
  virtual XnStaticStringTemplate& operator+=(const T& c);
  virtual XnStaticStringTemplate& operator+=(const T* text);

  using Base::operator==;
  using Base::operator!=;
  using Base::operator<;
  using Base::operator>;

 private:
  void AppendCounted(const T* src, uint32_t count);
};

// The routines that differ by character type.
template <>
uint32_t XnStringBase<char>::SBCstrlen(const char* s);
template <>
char* XnStringBase<char>::SBCstrcpy(char* d, const char* s);
template <>
char* XnStringBase<char>::SBCstrcat(char* d, const char* s);
template <>
char* XnStringBase<char>::SBCstrncat(char* d, const char* s, uint32_t n);
template <>
int XnStringBase<char>::SBCstrcmp(const char* a, const char* b);
template <>
int XnStringBase<char>::SBCstrncmp(const char* a, const char* b, uint32_t n);
template <>
const char* XnStringBase<char>::SBCstrstr(const char* s, const char* sub);
template <>
int32_t XnStringBase<char>::SBCstrtoint(const char* s);
template <>
uint32_t XnStringBase<char16_t>::SBCstrlen(const char16_t* s);
template <>
char16_t* XnStringBase<char16_t>::SBCstrcpy(char16_t* d, const char16_t* s);
template <>
char16_t* XnStringBase<char16_t>::SBCstrcat(char16_t* d, const char16_t* s);
template <>
char16_t* XnStringBase<char16_t>::SBCstrncat(char16_t* d, const char16_t* s, uint32_t n);
template <>
int XnStringBase<char16_t>::SBCstrcmp(const char16_t* a, const char16_t* b);
template <>
int XnStringBase<char16_t>::SBCstrncmp(const char16_t* a, const char16_t* b, uint32_t n);
template <>
const char16_t* XnStringBase<char16_t>::SBCstrstr(const char16_t* s, const char16_t* sub);
template <>
int32_t XnStringBase<char16_t>::SBCstrtoint(const char16_t* s);

extern template class XnStringBase<char>;
extern template class XnStringBase<char16_t>;
extern template class XnDynamicStringTemplate<char>;
extern template class XnDynamicStringTemplate<char16_t>;
extern template class XnStaticStringTemplate<char>;
extern template class XnStaticStringTemplate<char16_t>;
