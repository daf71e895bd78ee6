// Pointer words: the online records keep callbacks and contexts in 32-bit fields, so each pointer
// is handed a word of its own from a table and the word is turned back into the pointer on use.
#pragma once

#include <cstdint>

// 0 for null; the same word for the same pointer every time, and a different word for every other
// pointer, whatever their bits above 31.
uint32_t PointerWord(const void* p);
uint32_t KeepPointerWord(const void* p);
// The pointer the word was handed out for; null for 0 or a word never handed out.
void* WordPointer(uint32_t word);

// Function pointers travel the same way.
template <typename F>
uint32_t FunctionWord(F* f) {
  return PointerWord(reinterpret_cast<const void*>(f));
}
template <typename F>
F* WordFunction(uint32_t word) {
  return reinterpret_cast<F*>(WordPointer(word));
}
