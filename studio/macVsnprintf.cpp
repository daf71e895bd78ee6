/*
 * Formats printf-style text for 8-bit and 16-bit output from one set of templates. FormatCount
 * walks the format, lets Parse turn what follows a '%' into a Spec, and sends the result unit by
 * unit through Output, which stores what fits and counts everything. Strings, characters and
 * padding are produced here, while numbers go to the C library's snprintf through a rebuilt
 * specification. FormatEstimate makes the same walk but only adds up sizes, so both must take the
 * same arguments in the same order. The macVsnprintf specializations turn the count into each
 * width's return value.
 */
#include "studio/macVsnprintf.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace studio_format {

namespace {

constexpr char kFlagSet[] = "-+ #0";

// The zero test matters because strchr also finds the terminator, which would make Parse run past
// the end of the format. The 0x80 test keeps a 16-bit unit such as 0x012D from being cut to 0x2D
// and taken for '-'.
template <typename T>
bool IsFlag(T c) {
  return c != 0 && c < 0x80 && std::strchr(kFlagSet, static_cast<char>(c)) != nullptr;
}

template <typename T>
bool IsLengthLetter(T c) {
  return c == 'F' || c == 'L' || c == 'N' || c == 'h' || c == 'l';
}

template <typename T>
bool IsDigit(T c) {
  return c >= '0' && c <= '9';
}

// Leaves f on the first non-digit and returns 0 when there are no digits. The value sticks at
// INT32_MAX, and the 64-bit sum cannot overflow because it is clamped after every digit.
template <typename T>
int32_t ReadDecimal(const T*& f) {
  int64_t value = 0;
  while (IsDigit(*f)) {
    value = std::min<int64_t>(value * 10 + (*f - '0'), INT32_MAX);
    ++f;
  }
  return static_cast<int32_t>(value);
}

// One conversion specification as parsed after its '%'.
struct Spec {
  std::string flags;
  bool left = false;
  // 0 means no width; a negative one from '*' is stored as its magnitude plus a '-' flag.
  int32_t width = 0;
  // -1 means none was given, which differs from an explicit 0: "%.0s" writes nothing.
  int32_t precision = -1;
  char32_t length = 0;
  char32_t conversion = 0;  // 0: the format ended inside the specification
};

// Parses from just after the '%'; '*' width and precision take their int from args. Stops at the
// format's terminator without reading past it.
template <typename T>
Spec Parse(const T*& f, va_list* args) {
  Spec spec;
  while (IsFlag(*f)) spec.flags += static_cast<char>(*f++);
  if (*f == '*') {
    const int32_t w = va_arg(*args, int);
    if (w < 0) {
      spec.flags += '-';
      // INT32_MIN has no positive counterpart in 32 bits, so it is clamped instead of negated.
      spec.width = w == INT32_MIN ? INT32_MAX : -w;
    } else {
      spec.width = w;
    }
    ++f;
  } else {
    spec.width = ReadDecimal(f);
  }
  if (*f == '.') {
    ++f;
    if (*f == '*') {
      const int32_t p = va_arg(*args, int);
      spec.precision = p < 0 ? -1 : p;
      ++f;
    } else {
      // A '.' with no digits after it gives precision 0, not -1.
      spec.precision = ReadDecimal(f);
    }
  }
  // At most one length letter is taken. In "%lld" the second 'l' therefore becomes the conversion,
  // and 'd' is left as ordinary text.
  if (IsLengthLetter(*f)) spec.length = *f++;
  if (*f) spec.conversion = *f++;
  // Read only after the width, since a negative '*' may have added the '-'.
  spec.left = spec.flags.find('-') != std::string::npos;
  return spec;
}

// A negative bound means up to the terminator. The bound is tested before s[n] is read, so a
// string with a precision need not be terminated within it.
template <typename U>
uint64_t BoundedLength(const U* s, int64_t bound) {
  uint64_t n = 0;
  while ((bound < 0 || static_cast<int64_t>(n) < bound) && s[n]) ++n;
  return n;
}

// The string argument of %s / %S: 16-bit with %ls, or %S without 'h'.
bool WideArgument(const Spec& spec) {
  return spec.length == 'l' || (spec.conversion == 'S' && spec.length != 'h');
}

// Counts every unit but stores only the first size - 1, keeping the last place for the terminator.
// With size 4, "hello" leaves "hel" and a zero, and Count() is 5.
template <typename T>
class Output {
 public:
  Output(T* dst, uint64_t size) : dst_(dst), size_(size) {}
  void Put(T c) {
    if (size_ > 0 && count_ < size_ - 1) dst_[count_] = c;
    ++count_;
  }
  void Spaces(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) Put(T(' '));
  }
  void Finish() {
    // Ends the text right after its last unit, or in the last place when it was cut.
    if (size_ > 0) dst_[std::min(count_, size_ - 1)] = 0;
  }
  uint64_t Count() const { return count_; }

 private:
  T* dst_;
  uint64_t size_;
  uint64_t count_ = 0;
};

// Units cross widths without any code page: 16-bit to 8-bit keeps the low byte, 8-bit to 16-bit
// takes the byte's value.
template <typename T>
T Narrowed(char16_t unit) {
  return static_cast<T>(sizeof(T) == 1 ? (unit & 0xFF) : unit);
}
template <typename T>
T Widened(char byte) {
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  return static_cast<T>(static_cast<unsigned char>(byte));
}

// Writes one number through snprintf, whose result is plain bytes and is widened for 16-bit
// output. Results of 256 characters or more are formatted a second time into a heap block of the
// exact size. A failed conversion writes nothing.
template <typename T, typename V>
void Number(Output<T>& out, const std::string& spec, V value) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n <= 0) return;
  if (n < static_cast<int>(sizeof buffer)) {
    for (int i = 0; i < n; ++i) out.Put(Widened<T>(buffer[i]));
    return;
  }
  char* heap = new char[static_cast<size_t>(n) + 1];
  const int m = std::snprintf(heap, static_cast<size_t>(n) + 1, spec.c_str(), value);
  for (int i = 0; i < std::min(n, m); ++i) out.Put(Widened<T>(heap[i]));
  delete[] heap;
}

// Called on both sides of the text with the same length; before != left lets just one call write.
// For "%-5s" with "ab" the first call does nothing and the second adds 3 spaces. The '0' flag is
// not consulted, so the fill is spaces.
template <typename T>
void Padded(Output<T>& out, const Spec& spec, uint64_t produced, bool before) {
  if (static_cast<uint64_t>(spec.width) > produced && before != spec.left)
    out.Spaces(static_cast<uint64_t>(spec.width) - produced);
}

}  // namespace

// Works on a copy of the argument list, so the caller's list stays where it was and can serve
// another pass.
template <typename T>
uint64_t FormatCount(T* dst, uint32_t size, const T* fmt, va_list callerArgs) {
  va_list args;
  va_copy(args, callerArgs);
  Output<T> out(dst, size);
  for (const T* f = fmt; *f;) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.Put(T('%'));
      ++f;
      continue;
    }
    const Spec spec = Parse(f, &args);
    switch (spec.conversion) {
      case 0:
        break;
      case 'c':
      case 'C': {
        const int value = va_arg(args, int);
        Padded(out, spec, 1, true);
        out.Put(static_cast<T>(sizeof(T) == 1 ? (value & 0xFF) : (value & 0xFFFF)));
        Padded(out, spec, 1, false);
        break;
      }
      case 's':
      case 'S': {
        const void* p = va_arg(args, const void*);
        if (WideArgument(spec)) {
          const char16_t* s = p ? static_cast<const char16_t*>(p) : u"(null)";
          const uint64_t n = BoundedLength(s, spec.precision);
          Padded(out, spec, n, true);
          for (uint64_t i = 0; i < n; ++i) out.Put(Narrowed<T>(s[i]));
          Padded(out, spec, n, false);
        } else {
          const char* s = p ? static_cast<const char*>(p) : "(null)";
          const uint64_t n = BoundedLength(s, spec.precision);
          Padded(out, spec, n, true);
          for (uint64_t i = 0; i < n; ++i) out.Put(Widened<T>(s[i]));
          Padded(out, spec, n, false);
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        // Rebuilds the specification for snprintf with '*' already replaced by its number and the
        // length letter dropped, because the value passed on is a plain int, unsigned, double or
        // pointer. "%-*ld" with a width of 6 becomes "%-6d".
        std::string c = "%" + spec.flags;
        if (spec.width > 0) c += std::to_string(spec.width);
        if (spec.precision >= 0) c += "." + std::to_string(spec.precision);
        c += static_cast<char>(spec.conversion);
        switch (spec.conversion) {
          case 'd':
          case 'i': {
            const int value = va_arg(args, int);
            // 'h' keeps the low 16 bits with their sign, so 65535 prints as -1.
            Number(out, c, spec.length == 'h' ? static_cast<int>(static_cast<int16_t>(value)) : value);
            break;
          }
          case 'o':
          case 'u':
          case 'x':
          case 'X': {
            const unsigned value = va_arg(args, unsigned);
            Number(out, c, spec.length == 'h' ? static_cast<unsigned>(static_cast<uint16_t>(value)) : value);
            break;
          }
          case 'p':
            Number(out, c, va_arg(args, void*));
            break;
          default:
            Number(out, c, va_arg(args, double));
            break;
        }
        break;
      }
      // Stores the count so far, including units that did not fit in dst.
      case 'n': {
        void* p = va_arg(args, void*);
        if (spec.length == 'h')
          *static_cast<int16_t*>(p) = static_cast<int16_t>(out.Count());
        else
          *static_cast<int32_t*>(p) = static_cast<int32_t>(out.Count());
        break;
      }
      // An unknown conversion takes no argument and is echoed without its flags, width or
      // precision: "%5y" gives "%y".
      default:
        out.Put(T('%'));
        out.Put(static_cast<T>(spec.conversion));
        break;
    }
    // The break in case 0 leaves only the switch; this one ends the loop when the format stopped
    // inside a specification.
    if (spec.conversion == 0) break;
  }
  out.Finish();
  va_end(args);
  return out.Count();
}

// Adds a generous size for each specification instead of formatting it. Strings are really
// measured, so their pointers must be valid here too.
template <typename T>
uint64_t FormatEstimate(const T* fmt, va_list callerArgs) {
  va_list args;
  va_copy(args, callerArgs);
  uint64_t total = 0;
  for (const T* f = fmt; *f;) {
    if (*f != '%') {
      ++total, ++f;
      continue;
    }
    ++f;
    if (*f == '%') {
      ++total, ++f;
      continue;
    }
    const Spec spec = Parse(f, &args);
    // Two units for each '#', enough for a "0x" prefix.
    total += 2 * static_cast<uint64_t>(std::count(spec.flags.begin(), spec.flags.end(), '#'));
    const uint64_t w = static_cast<uint64_t>(spec.width);
    const uint64_t p = spec.precision < 0 ? 0 : static_cast<uint64_t>(spec.precision);
    switch (spec.conversion) {
      case 0:
        break;
      case 'c':
      case 'C':
        (void)va_arg(args, int);
        total += std::max<uint64_t>(2, w);
        break;
      case 's':
      case 'S': {
        const void* s = va_arg(args, const void*);
        const int64_t bound = p > 0 ? static_cast<int64_t>(p) : -1;
        // The length of "(null)", which FormatCount writes for a null string.
        uint64_t n = 6;
        if (s) {
          n = WideArgument(spec) ? BoundedLength(static_cast<const char16_t*>(s), bound)
                                 : BoundedLength(static_cast<const char*>(s), bound);
          n = std::max<uint64_t>(1, n);
        }
        if (p != 0) n = std::min(n, p);
        total += std::max(n, w);
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        (void)va_arg(args, int);
        // 32 units cover a plain 32-bit integer; width and precision are added together, which
        // exceeds what either needs alone. "%40.10d" counts 50.
        total += std::max<uint64_t>(32, w + p);
        break;
      case 'p':
        (void)va_arg(args, void*);
        total += std::max<uint64_t>(32, w + p);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        (void)va_arg(args, double);
        total += std::max<uint64_t>(128, w + p);
        break;
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        total += 2;
        break;
    }
    if (spec.conversion == 0) break;
  }
  va_end(args);
  return total;
}

// The header only declares these templates, so other files link against the instantiations made
// here. Another unit type would need its own lines.
template uint64_t FormatCount<char>(char*, uint32_t, const char*, va_list);
template uint64_t FormatCount<char16_t>(char16_t*, uint32_t, const char16_t*, va_list);
template uint64_t FormatEstimate<char>(const char*, va_list);
template uint64_t FormatEstimate<char16_t>(const char16_t*, va_list);

}  // namespace studio_format

template <>
int macVsnprintf<char>(char* dst, unsigned size, const char* fmt, va_list args) {
  return static_cast<int>(studio_format::FormatCount(dst, size, fmt, args));
}

template <>
int macVsnprintf<char16_t>(char16_t* dst, unsigned size, const char16_t* fmt, va_list args) {
  const uint64_t n = studio_format::FormatCount(dst, size, fmt, args);
  // n excludes the terminator, so n equal to size is already a cut. The cut text is still in dst,
  // terminated, when -1 is returned.
  return size > 0 && n < size ? static_cast<int>(n) : -1;
}
