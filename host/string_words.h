// String words: a text that a 32-bit game structure holds as one 4-byte value, 0 for no text, else
// the arena offset of a record in the runtime library's shared string layout (length, capacity,
// share count, text offset, text address) over a terminated text in the arena. kvl::slots makes
// them from narrow (8-bit) or wide (UTF-16) text, reads them and frees the ones it made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvl::slots {

// The record of a word.
struct Record {
  uint32_t length;    // in units, without the terminator
  uint32_t capacity;  // the length when made
  uint32_t shareCount;
  uint32_t text;      // arena offset of length + 1 units
  uint64_t address;   // host address of the same units
};
static_assert(sizeof(Record) == 24);

inline constexpr char16_t kEmptyWide[1] = {0};

// A new live word holding a copy of the text (null is taken for a length of 0); 0 when the arena
// has no room.
uint32_t MakeWide(const char16_t* text, uint32_t length);
uint32_t MakeNarrow(const char* text, uint32_t length);
// The terminated text of a word made here or by the runtime library's strings; empty for 0.
const char16_t* WideText(uint32_t word);
const char* NarrowText(uint32_t word);
uint32_t Length(uint32_t word);
bool IsLive(uint32_t word);
// One share of the holder's word released and the holder cleared, when the word is live; else
// false and nothing changes.
bool Release(uint32_t* holder);
size_t LiveCount();

}  // namespace kvl::slots
