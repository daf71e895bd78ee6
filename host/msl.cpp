// The Mac runtime's allocation, exception hook, 16-bit text, random numbers and assertions.
#include "host/msl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "host/arena.h"

namespace IME {

void* MslNew(size_t n) {
  // Runtime objects hold 16-bit text and a 32-bit layout's bookkeeping: twice the size and a margin.
  const uint64_t limit = 0xFFFFFFFFull;
  // Tested before doubling, so 2n + 32 cannot overflow; a larger request asks for the 32-bit limit
  // instead. For n = 10 the sum is 52 and is raised to 64; for n = 100 it is 232.
  const uint64_t bytes = n > (limit - 32) / 2 ? limit : std::max<uint64_t>(2 * n + 32, 64);
  return kvl::ArenaAllocZeroed(bytes);
}

void* MslNewArray(size_t n) { return MslNew(n); }

void* MslNewRep() { return kvl::ArenaAllocZeroed(64); }

void MslDelete(void* p) { kvl::ArenaOrHeapFree(p); }

void MslDeleteArray(void* p) { MslDelete(p); }

void MslThrow(const char* type, const std::exception* exception) {
  const char* message = exception ? exception->what() : nullptr;
  kvl::Log("msl: throw %s: %s (not propagated)", type ? type : "?", message ? message : "");
}

size_t MslStrlen(const char* s) { return s ? strlen(s) : 0; }

char* MslStrcpy(char* dst, const char* src) {
  if (dst && src) strcpy(dst, src);
  return dst;
}

int MslWmemcmp(const char16_t* a, const char16_t* b, size_t n) {
  // Compares whole unsigned units. A byte comparison would order them wrongly on a little-endian
  // machine.
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

char16_t* MslWmemcpy(char16_t* dst, const char16_t* src, size_t n) {
  // A zero count skips the call, so null pointers are allowed with it.
  if (n) memcpy(dst, src, n * sizeof(char16_t));
  return dst;
}

char16_t* MslWmemmove(char16_t* dst, const char16_t* src, size_t n) {
  if (n) memmove(dst, src, n * sizeof(char16_t));
  return dst;
}

char16_t* MslWmemset(char16_t* dst, char16_t unit, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = unit;
  return dst;
}

}  // namespace IME

namespace {
uint32_t gRandState = 1;
}

int msl_rand() {
  // Unsigned arithmetic wraps modulo 2^32 by design. From state 1 the new state is 1103527590,
  // whose upper bits give 16838; results run from 0 to 32767.
  gRandState = gRandState * 1103515245u + 12345u;
  return static_cast<int>((gRandState >> 16) & 0x7FFF);
}

void msl_srand(uint32_t seed) { gRandState = seed; }

int Rand() { return msl_rand(); }

void msl_assertion_failed(const char* expression, const char* file, int line) {
  kvl::LogRawF("Assertion (%s) failed in \"%s\", line %d\n", expression, file, line);
  abort();
}

size_t wcslen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  size_t i = 0;
  for (; src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// As in the C library, a short source is padded with zeros up to n, but a source of n or more
// units leaves no terminator.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n) {
  char16_t* end = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) end[i] = src[i];
  // Written even when n units were copied, so the destination needs room for n + 1 units past its
  // old end.
  end[i] = 0;
  return dst;
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

const char16_t* wcsstr(const char16_t* text, const char16_t* pattern) {
  const size_t n = wcslen(pattern);
  if (n == 0) return text;
  for (; *text; ++text)
    if (wcsncmp(text, pattern, n) == 0) return text;
  return nullptr;
}

namespace {

// Collects the whole text but stores only what fits before the terminator.
struct WideOut {
  char16_t* dst;
  size_t capacity;  // units that may be stored, terminator excluded
  size_t length = 0;
  void Put(char16_t unit) {
    if (length < capacity) dst[length] = unit;
    // Counts units that were not stored too, which is how swprintf learns that the text did not
    // fit.
    ++length;
  }
  void Pad(int n) {
    // A negative n writes nothing, so callers can pass width minus length without checking it.
    for (int i = 0; i < n; ++i) Put(u' ');
  }
};

}  // namespace

// Walks the format once. Each conversion is split into flags, width, precision and letter;
// characters and strings are laid out here, while numbers go through the narrow snprintf and are
// widened afterwards.
int swprintf(char16_t* dst, size_t count, const char16_t* format, ...) {
  // With no room even for a terminator, dst is not touched.
  if (count == 0) return -1;
  WideOut out{dst, count - 1};
  va_list args;
  va_start(args, format);
  for (const char16_t* f = format; *f;) {
    if (*f != u'%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    if (*f == u'%') {
      out.Put(u'%');
      ++f;
      continue;
    }
    std::string flags;
    while (flags.size() < 7 && *f && std::u16string_view(u" #+-0").find(*f) != std::u16string_view::npos)
      flags += static_cast<char>(*f++);
    int width = 0;
    if (*f == u'*') {
      width = va_arg(args, int);
      if (width < 0) {
        flags += '-';
        // A negative width argument means left alignment with the positive width. INT32_MIN has no
        // positive counterpart, so it becomes INT32_MAX.
        width = width == INT32_MIN ? INT32_MAX : -width;
      }
      ++f;
    } else {
      while (*f >= u'0' && *f <= u'9') width = width * 10 + (*f++ - u'0');
    }
    int precision = -1;
    if (*f == u'.') {
      ++f;
      precision = 0;
      if (*f == u'*') {
        // A negative argument counts as no precision, because the later tests ask for 0 or more.
        precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') precision = precision * 10 + (*f++ - u'0');
      }
    }
    // An l before s selects 16-bit text. Number conversions ignore these modifiers and read an int
    // or a double.
    bool longText = false;
    while (*f == u'h' || *f == u'l' || *f == u'L') longText |= *f++ == u'l';
    // The format ended inside a conversion: stop and keep what was written so far.
    if (!*f) break;
    const char16_t letter = *f++;
    const bool left = flags.find('-') != std::string::npos;
    if (letter == u'c') {
      out.Pad(left ? 0 : width - 1);
      out.Put(static_cast<char16_t>(va_arg(args, int)));
      out.Pad(left ? width - 1 : 0);
    } else if (letter == u's' || letter == u'S') {
      std::u16string text;
      if (letter == u'S' || longText) {
        const char16_t* s = va_arg(args, const char16_t*);
        text = s ? std::u16string(s) : std::u16string(u"(null)");
      } else {
        const char* s = va_arg(args, const char*);
        // Going through uint8_t stops sign extension: byte 0xE9 becomes unit 0x00E9, not 0xFFE9.
        for (const char* p = s ? s : "(null)"; *p; ++p) text += static_cast<char16_t>(static_cast<uint8_t>(*p));
      }
      // The cut comes after the whole string was read, so the argument must be terminated even
      // when a precision is given.
      if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
      const int pad = width - static_cast<int>(text.size());
      out.Pad(left ? 0 : pad);
      for (char16_t u : text) out.Put(u);
      out.Pad(left ? pad : 0);
    } else {
      const bool floating = std::u16string_view(u"eEfFgG").find(letter) != std::u16string_view::npos;
      const bool knownInteger = std::u16string_view(u"diuX").find(letter) != std::u16string_view::npos;
      // Letters outside both lists, x among them, print an int as hexadecimal.
      const char narrowLetter = floating || knownInteger ? static_cast<char>(letter) : 'x';
      // The width is written even when none was given: "%d" becomes "%0d", where the 0 acts as a
      // flag with no width to fill.
      std::string spec = "%" + flags + std::to_string(width);
      if (precision >= 0) spec += "." + std::to_string(precision);
      spec += narrowLetter;
      // Holds 63 characters of a converted number, its padding included; snprintf cuts anything
      // beyond.
      char text[64];
      if (floating)
        snprintf(text, sizeof text, spec.c_str(), va_arg(args, double));
      else
        snprintf(text, sizeof text, spec.c_str(), va_arg(args, int));
      for (const char* p = text; *p; ++p) out.Put(static_cast<char16_t>(static_cast<uint8_t>(*p)));
    }
  }
  va_end(args);
  const bool fitted = out.length <= out.capacity;
  // With count 4 the capacity is 3: "abc" fits and returns 3, while "abcd" stores "abc", puts the
  // terminator at index 3 and returns -1.
  dst[fitted ? out.length : out.capacity] = 0;
  return fitted ? static_cast<int>(out.length) : -1;
}
