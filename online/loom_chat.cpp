/*
 * Builds and reads chat payloads and queues them on a chat connection. A payload is a 4-byte code
 * followed by tokens, each a kind byte, a body and a terminator. Narrow text ends at a single FF
 * byte and doubles any FF inside it; wide text is UTF-16, low byte first, ended by the unit FFFF.
 * ChatParse undoes what ChatPayload writes and also accepts codes whose remainder is raw.
 */
#include "online/loom_chat.h"

#include "online/loom_frame.h"
#include "online/loom_lines.h"

namespace kvl::online::loom {

namespace {

constexpr unsigned char kNarrowKind = 0x01;
constexpr unsigned char kWideKind = 0x02;
constexpr unsigned char kEndOfTokens = 0x00;
constexpr unsigned char kTerminator = 0xFF;
// With these codes the rest of the payload after the first token is one raw narrow token.
constexpr int32_t kRawAfterNarrow = 99;
constexpr int32_t kRawAfterWide = 21;

ChatToken RawToken(const unsigned char* from, const unsigned char* end) {
  ChatToken token;
  token.narrow.assign(reinterpret_cast<const char*>(from), static_cast<size_t>(end - from));
  return token;
}

}  // namespace

std::vector<unsigned char> ChatPayload(uint32_t code, const std::vector<ChatToken>& tokens) {
  // The whole size first: the bytes are written once, into the storage a secret's request wipes,
  // and no grown-out-of copy is left behind in freed memory.
  size_t size = 4;
  for (const ChatToken& token : tokens) {
    if (token.kind == ChatToken::Wide) {
      size += 1 + 2 * token.wide.size() + 2;
    } else {
      // The count must match the bytes written below, or the vector would grow and leave a copy
      // behind. The body 61 FF 62 takes six bytes: the kind, four with its FF doubled, and the
      // terminator.
      size += 1 + token.narrow.size() + 1;
      for (char c : token.narrow) size += static_cast<unsigned char>(c) == kTerminator;
    }
  }
  std::vector<unsigned char> out;
  out.reserve(size);
  out.resize(4);
  PutU32(out.data(), code);
  for (const ChatToken& token : tokens) {
    if (token.kind == ChatToken::Wide) {
      out.push_back(kWideKind);
      for (char16_t unit : token.wide) {
        // FFFF is the wide terminator and has no escape, so inside text it is replaced.
        if (unit == 0xFFFF) unit = 0xFFFD;
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
        out.push_back(static_cast<unsigned char>(unit >> 8));
      }
      out.push_back(kTerminator);
      out.push_back(kTerminator);
    } else {
      out.push_back(kNarrowKind);
      for (char c : token.narrow) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte);
        if (byte == kTerminator) out.push_back(kTerminator);
      }
      out.push_back(kTerminator);
    }
  }
  return out;
}

// Returns 0 and queues nothing when the handle is unknown or is not a chat connection.
uint32_t ChatRequest(const void* handle, uint32_t code, const std::vector<ChatToken>& tokens, void* context) {
  Owner* owner = Find(handle);
  if (!owner || owner->kind != Kind::Chat) return 0;
  return Queue(*owner, kChatRequest, 0, ChatPayload(code, tokens), context);
}

uint32_t ChatRequestSecret(const void* handle, uint32_t code, std::vector<ChatToken>& tokens, void* context) {
  uint32_t n = 0;
  if (Owner* owner = Find(handle); owner && owner->kind == Kind::Chat) {
    // The payload is a named local so that this copy can be wiped once Queue has returned.
    std::vector<unsigned char> payload = ChatPayload(code, tokens);
    n = Queue(*owner, kChatRequest, 0, payload, context);
    Wipe(payload.data(), payload.size());
  }
  // The caller's tokens are wiped even when the request was refused, so they cannot be used for
  // another try.
  WipeTokens(tokens);
  return n;
}

void WipeTokens(std::vector<ChatToken>& tokens) {
  for (ChatToken& token : tokens) {
    Wipe(token.narrow.data(), token.narrow.size());
    Wipe(token.wide.data(), token.wide.size() * sizeof(char16_t));
  }
}

bool ChatParse(const unsigned char* bytes, size_t length, int32_t& code, std::vector<ChatToken>& tokens) {
  uint32_t word = 0;
  // The code is read high byte first, and missing bytes count as zero: 00 01 alone gives
  // 0x00010000.
  for (size_t i = 0; i < 4; ++i) word = word << 8 | (i < length ? bytes[i] : 0);
  code = static_cast<int32_t>(word);
  tokens.clear();
  if (length <= 4) return true;
  const unsigned char* at = bytes + 4;
  const unsigned char* const end = bytes + length;
  while (at < end) {
    // Once the limit is reached, any further byte refuses the payload, even an end marker. On
    // false, tokens still holds those read so far.
    if (tokens.size() >= kMostChatTokens) return false;
    const unsigned char kind = *at++;
    if (kind == kEndOfTokens) break;
    if (kind == kNarrowKind) {
      ChatToken token;
      // The bytes 61 FF FF 62 FF give 61 FF 62. A token that the payload's end cuts off is kept as
      // it stands.
      while (at < end) {
        if (*at != kTerminator) {
          token.narrow += static_cast<char>(*at++);
        } else if (end - at >= 2 && at[1] == kTerminator) {
          token.narrow += static_cast<char>(kTerminator);
          at += 2;
        } else {
          ++at;
          break;
        }
      }
      tokens.push_back(std::move(token));
      // The raw remainder has no kind byte, doubling or terminator, and is added even when empty,
      // so this code yields a second token.
      if (code == kRawAfterNarrow) {
        if (tokens.size() >= kMostChatTokens) return false;
        tokens.push_back(RawToken(at, end));
        break;
      }
    } else if (kind == kWideKind) {
      ChatToken token;
      token.kind = ChatToken::Wide;
      while (end - at >= 2) {
        const auto unit = static_cast<char16_t>(at[0] | at[1] << 8);
        at += 2;
        if (unit == 0xFFFF) break;
        token.wide += unit;
      }
      // A single byte left, after the terminator or without one, is never read.
      if (end - at == 1) at = end;
      tokens.push_back(std::move(token));
      // As in the narrow case, everything after the first token becomes one raw narrow token.
      if (code == kRawAfterWide) {
        if (tokens.size() >= kMostChatTokens) return false;
        tokens.push_back(RawToken(at, end));
        break;
      }
    }
    // Any other kind byte is skipped.
  }
  return true;
}

}  // namespace kvl::online::loom
