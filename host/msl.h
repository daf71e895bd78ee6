// The Mac runtime library's primitives: arena allocation of its objects, 16-bit text, random
// numbers, assertions, and the forwarders some game units reach the C library through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace IME {

// Zero-filled arena blocks of 2n + 32 bytes, at least 64.
void* MslNew(size_t n);
void* MslNewArray(size_t n);
// A string representation: 64 zero bytes in the arena.
void* MslNewRep();
// Arena blocks go back to the arena, anything else to the C heap.
void MslDelete(void* p);
void MslDeleteArray(void* p);
// The runtime's exceptions are logged and not thrown: the caller carries on.
void MslThrow(const char* type, const std::exception* exception);
size_t MslStrlen(const char* s);
char* MslStrcpy(char* dst, const char* src);
int MslWmemcmp(const char16_t* a, const char16_t* b, size_t n);
char16_t* MslWmemcpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* MslWmemmove(char16_t* dst, const char16_t* src, size_t n);
char16_t* MslWmemset(char16_t* dst, char16_t unit, size_t n);

}  // namespace IME

int msl_rand();
void msl_srand(uint32_t seed);
int Rand();
[[noreturn]] void msl_assertion_failed(const char* expression, const char* file, int line);

// The C library's wide functions over the game's 16-bit units.
size_t wcslen(const char16_t* s);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
const char16_t* wcsstr(const char16_t* text, const char16_t* pattern);
// Bounded: -1 when the text did not fit in count - 1 units.
int swprintf(char16_t* dst, size_t count, const char16_t* format, ...);

namespace processinstruction_callee {

// The calendar fields of the Mac runtime's struct tm.
struct Tm {
  int32_t second, minute, hour, dayOfMonth, month, year, weekday, dayOfYear, daylightSaving;
};

int32_t Labs(int32_t x);
char* StrCpy(char* dst, const char* src);
char* StrCat(char* dst, const char* src);
int StrCmp(const char* a, const char* b);
int32_t Time(int32_t* out);
// One static record that the next call overwrites; null when the time cannot be converted.
Tm* LocalTime(const int32_t* seconds);

}  // namespace processinstruction_callee
