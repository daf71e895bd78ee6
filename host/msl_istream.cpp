// The game's own wide input stream constructor: its marker, its state and the link to its buffer;
// the file stream constructor builds the rest around it.
#include <cstring>

#include "host/arena.h"
#include "host/msl_filebuf.h"

namespace ifstream_callee {

void IstreamCtor(void* stream, int, BasicFilebufWchar* buffer) {
  char* block = static_cast<char*>(stream);
  const uint64_t marker = gIfsWVtblA;
  memcpy(block + 16, &marker, sizeof marker);
  const uint32_t count = 0;
  memcpy(block + 8, &count, sizeof count);
  MacIosBase* state = msl_filebuf::StateOf(stream);
  state->type = gIfsWVtblA + 12;
  OstreamIosInit(state, kvl::ArenaPtr<BasicFilebufWchar>::OffsetOf(buffer));
  state->tie = nullptr;
  state->fill = ' ';
}

}  // namespace ifstream_callee
