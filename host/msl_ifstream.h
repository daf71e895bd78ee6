// The input file stream of the chat word filter: the whole game file is read at open and reads
// are served from memory.
#pragma once

#include <cstdint>

namespace swear_callee {

struct SwearFilebuf {
  uint32_t open;  // 1 open, 0 closed
};

struct SwearStreamState {
  uint32_t state;  // end-of-file bit 2, failure bit 4
  uint32_t setupA;
  uint32_t setupB;
};

struct SwearIfstream {
  SwearStreamState* statePart;
  int32_t count;  // bytes the last read delivered
  SwearFilebuf buffer;
  SwearStreamState ios;
};

inline constexpr uint32_t kEofBit = 2;
inline constexpr uint32_t kFailBit = 4;

void IfstreamCtor(SwearIfstream* stream, int32_t mode);
// The buffer on success, null on failure.
SwearFilebuf* FilebufOpen(SwearFilebuf* buffer, const char* gameFileName, int32_t mode);
SwearIfstream* IstreamRead(SwearIfstream* stream, char* destination, int32_t n);
// Null when the buffer was not open.
SwearFilebuf* FilebufClose(SwearFilebuf* buffer);
void FilebufDtor(SwearFilebuf* buffer, int16_t flags);
void IstreamDtor(SwearIfstream* stream, int16_t flags);
void IosDtor(void* ios, int16_t flags);

}  // namespace swear_callee
