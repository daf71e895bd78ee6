// A chat message's payload through ChatParse and then ToGame, as the pump delivers it: the game gets
// one record for the message code and one per token, texts and values as the tokens say, and every
// string word made for the delivery is gone again afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/visits/chat_calls.h"
#include "game/visits/online_shims.h"
#include "host/arena.h"
#include "host/string_words.h"
#include "online/loom_chat.h"
#include "online/loom_lines.h"

namespace {

namespace loom = kvl::online::loom;

const std::vector<loom::ChatToken>* gTokens = nullptr;
int32_t gCode = 0;

void Check(int code, void*, const ArgumentVector* vector) {
  if (code != 100 || vector->size != gTokens->size() + 1) abort();
  if (static_cast<int32_t>(vector->at(0)->word) != gCode) abort();
  for (uint32_t i = 1; i < vector->size; ++i) {
    const loom::ChatToken& token = (*gTokens)[i - 1];
    const Argument* argument = vector->at(i);
    if (token.kind == loom::ChatToken::Wide) {
      if (kvl::slots::Length(argument->wide) > token.wide.size()) abort();
    } else if (kvl::slots::Length(argument->narrow) > token.narrow.size()) {
      abort();
    }
  }
}

// One chat handle with the checking callback. Its line is ended at once, without a notice, so that
// nothing of it reaches the pump of whatever runs next; the delivery needs only the callback.
ChatHandle* Handle() {
  static ChatHandle* handle = [] {
    const std::string server = loom::Server();
    loom::SetServer("127.0.0.1");
    auto* h = static_cast<ChatHandle*>(online_callee::OperatorNew(12));
    online_callee::ChatCtor(h);
    online_callee::ChatConnect(h, nullptr, 9, Check, nullptr);
    loom::Release(h);
    loom::SetServer(server);
    return h;
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  int32_t code = 0;
  std::vector<loom::ChatToken> tokens;
  loom::ChatParse(data, size, code, tokens);
  gTokens = &tokens;
  gCode = code;
  const size_t live = kvl::slots::LiveCount();
  kvl::online::chat::ToGame(Handle(), 100, code, tokens, nullptr);
  if (kvl::slots::LiveCount() != live) abort();
  return 0;
}
