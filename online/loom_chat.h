// Chat messages: a big-endian 32-bit code followed by typed tokens, narrow (0x01 ... 0xFF) or
// wide (0x02, UTF-16 low byte first, ... 0xFF 0xFF). Requests go out as type 300; the server's
// replies (301) and pushes (302) are decoded alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::online::loom {

struct ChatToken {
  enum : uint8_t { Narrow = 0, Wide = 1 };
  uint8_t kind = Narrow;
  std::string narrow;
  std::u16string wide;
};

inline constexpr uint16_t kChatRequest = 300;
inline constexpr uint16_t kChatReply = 301;
inline constexpr uint16_t kChatPush = 302;
// A parse keeps at most this many tokens; the game reads six.
inline constexpr size_t kMostChatTokens = 256;

// The request payload. Typed text cannot end its token early: a narrow 0xFF is doubled (the
// layout's escape) and a wide U+FFFF is sent as U+FFFD.
std::vector<unsigned char> ChatPayload(uint32_t code, const std::vector<ChatToken>& tokens);
// Sends one chat command on the chat connection of the handle; the request number, or 0 when the
// handle names no chat connection (nothing is sent then).
uint32_t ChatRequest(const void* handle, uint32_t code, const std::vector<ChatToken>& tokens, void* context);
// The same for a command that carries a secret: the payload's bytes are wiped once the request
// holds them, and so are the tokens' texts (left in place, their sizes kept, every unit zero),
// whether or not anything was sent. The request's own bytes are wiped once sent (loom_lines.h).
uint32_t ChatRequestSecret(const void* handle, uint32_t code, std::vector<ChatToken>& tokens, void* context);
// Zeroes every token's text in place.
void WipeTokens(std::vector<ChatToken>& tokens);
// Decodes a received payload. Never fails; false only when the token limit cut the parse short.
bool ChatParse(const unsigned char* bytes, size_t length, int32_t& code, std::vector<ChatToken>& tokens);

}  // namespace kvl::online::loom
