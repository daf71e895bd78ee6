// A chat message's payload through ChatParse. The parse keeps at most its token limit, and, but for
// the two codes whose tail arrives raw, what it read goes back out through ChatPayload and parses
// to the same tokens.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "online/loom_chat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  namespace loom = kvl::online::loom;
  int32_t code = 0;
  std::vector<loom::ChatToken> tokens;
  const bool whole = loom::ChatParse(data, size, code, tokens);
  if (tokens.size() > loom::kMostChatTokens || (!whole && tokens.size() != loom::kMostChatTokens)) abort();
  if (code == 21 || code == 99) return 0;
  const std::vector<unsigned char> again = loom::ChatPayload(static_cast<uint32_t>(code), tokens);
  int32_t code2 = 0;
  std::vector<loom::ChatToken> tokens2;
  if (!loom::ChatParse(again.data(), again.size(), code2, tokens2) || code2 != code) abort();
  if (tokens2.size() != tokens.size()) abort();
  for (size_t i = 0; i < tokens.size(); ++i)
    if (tokens2[i].kind != tokens[i].kind || tokens2[i].narrow != tokens[i].narrow || tokens2[i].wide != tokens[i].wide)
      abort();
  return 0;
}
