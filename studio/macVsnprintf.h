// The studio's own printf-style formatter. Its conventions differ from the C library's: %s is
// always 8-bit and %ls / %S 16-bit, a length letter never widens an integer (%ld is 32 bits), and
// %c writes one unit of the output's width. Only the library formats through it directly.
#pragma once

#include <cstdarg>
#include <cstdint>

// size counts the terminator; 0 writes nothing. Returns the length the whole text needs.
template <typename T>
int macVsnprintf(T* dst, unsigned size, const T* fmt, va_list args);
// The 8-bit form returns the full length even when cut; the 16-bit form returns -1 when cut.
template <>
int macVsnprintf<char>(char* dst, unsigned size, const char* fmt, va_list args);
template <>
int macVsnprintf<char16_t>(char16_t* dst, unsigned size, const char16_t* fmt, va_list args);

namespace studio_format {

// The formatter's running count for either width: the length of the whole text, cut or not.
template <typename T>
uint64_t FormatCount(T* dst, uint32_t size, const T* fmt, va_list args);

// A quick bound of the formatted length without formatting. Not a bound for very long floating
// results nor for integers with a precision of 32 or more.
template <typename T>
uint64_t FormatEstimate(const T* fmt, va_list args);

}  // namespace studio_format
