// The chat and vote calls; see the header.
#include "game/visits/chat_calls.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/log.h"
#include "game/visits/online_shims.h"
#include "host/arena.h"
#include "host/string_words.h"
#include "online/loom_requests.h"

namespace kvl::online::chat {

namespace {

using loom::ChatToken;

// The game's callback for each chat handle, keyed by the handle's address. Connect adds entries,
// Forget removes them and ToGame looks them up. As a local static the map is built on first use.
std::map<const void*, GameChatCallback>& Callbacks() {
  static std::map<const void*, GameChatCallback> callbacks;
  return callbacks;
}

ChatToken NarrowToken(std::string text) {
  ChatToken token;
  token.kind = ChatToken::Narrow;
  token.narrow = std::move(text);
  return token;
}

ChatToken WideToken(std::u16string text) {
  ChatToken token;
  token.kind = ChatToken::Wide;
  token.wide = std::move(text);
  return token;
}

// Numbers travel as decimal text, so -5 is sent as the narrow string "-5".
ChatToken Number(int32_t value) { return NarrowToken(std::to_string(value)); }

// A word's record must lie in the arena to be read.
bool Readable(uint32_t word) {
  // Checks the record's first and last byte. The - 1 lets a record that ends exactly at the
  // arena's end pass.
  return kvl::InArena(kvl::gArenaBase + word) && kvl::InArena(kvl::gArenaBase + word + sizeof(kvl::slots::Record) - 1);
}

// A missing or zero word gives an empty token silently, an unreadable one gives an empty token and
// a log line. Either way the argument keeps its place in the command.
ChatToken Wide(const uint32_t* holder) {
  if (!holder || *holder == 0) return WideToken({});
  if (!Readable(*holder)) {
    kvl::Log("online: chat: a string word (0x%08x) that names no representation, sent as empty", *holder);
    return WideToken({});
  }
  // Copies by stored length, so the token does not depend on the record afterwards and zeros
  // inside the text survive.
  return WideToken(std::u16string(kvl::slots::WideText(*holder), kvl::slots::Length(*holder)));
}

ChatToken Narrow(const uint32_t* holder) {
  if (!holder || *holder == 0) return NarrowToken({});
  if (!Readable(*holder)) {
    kvl::Log("online: chat: a string word (0x%08x) that names no representation, sent as empty", *holder);
    return NarrowToken({});
  }
  return NarrowToken(std::string(kvl::slots::NarrowText(*holder), kvl::slots::Length(*holder)));
}

// A handle that is not connected drops the command silently; only a request that fails on a
// connected handle is logged.
void Send(const ChatHandle* handle, uint32_t code, const std::vector<ChatToken>& tokens, void* context) {
  if (!handle || handle->connected == 0) return;
  if (loom::ChatRequest(handle, code, tokens, context) == 0)
    kvl::Log("online: chat: command 0x%x not sent: the connection is gone", code);
}

// A secret's token, its text written once into the storage the request wipes: no temporary or
// moved-from string holds a copy (a short text is copied, not handed over, when a string moves).
void PutSecretWide(ChatToken& token, const uint32_t* holder) {
  token.kind = ChatToken::Wide;
  // An unreadable secret is left empty without a log line, unlike in Wide.
  if (!holder || *holder == 0 || !Readable(*holder)) return;
  const uint32_t n = kvl::slots::Length(*holder);
  // With the full length reserved, the assignment has no need to grow the string and leave a
  // partial copy behind.
  token.wide.reserve(n);
  token.wide.assign(kvl::slots::WideText(*holder), n);
}

void SendByNumber(uint32_t number, uint32_t code, const std::vector<ChatToken>& tokens, void* context) {
  // Number 0 converts to null, which Send ignores.
  Send(static_cast<const ChatHandle*>(online_callee::HandleToPointer(number)), code, tokens, context);
}

// Once the entry is erased, ToGame drops anything that still arrives for this handle.
void Forget(ChatHandle* handle) {
  loom::Release(handle);
  Callbacks().erase(handle);
}

int32_t Connect(ChatHandle* handle, const char* host, uint16_t port, GameChatCallback callback) {
  if (!handle) return 0;
  // Connecting again on a live handle first ends the old connection and removes its callback.
  if (handle->connected) {
    Forget(handle);
    handle->first = 0;
  }
  // The connection reports to ToGame, which converts the tokens for the game's own callback. On
  // failure no callback is registered and the handle is not marked connected.
  if (!loom::ChatConnect(handle, host, port, ToGame)) return 0;
  Callbacks()[handle] = callback;
  handle->connected = 1;
  return 1;
}

// Takes over both string words: they are released once the argument is in the vector, so a caller
// must not use them again.
void Append(ArgumentVector& vector, uint32_t narrow, uint32_t wide, int32_t value) {
  const Argument argument{narrow, wide, static_cast<uint32_t>(value)};
  vector.push_back(&argument);
  kvl::slots::Release(&narrow);
  kvl::slots::Release(&wide);
}

}  // namespace

// Turns a reply's tokens into the game's argument vector and calls the callback registered for the
// handle. An unknown handle is ignored.
void ToGame(const void* handle, int code, int value, const std::vector<ChatToken>& tokens, void* context) {
  auto found = Callbacks().find(handle);
  if (found == Callbacks().end()) return;
  // Copied out of the map because the callback may release its handle, which would erase the entry
  // found here.
  const GameChatCallback callback = found->second;
  ArgumentVector vector{};
  // Only code 100 carries arguments; the callback gets an empty vector for any other code. Value 7
  // with a wide "ab" and a narrow "42" makes three entries: the number 7 with empty strings, "ab"
  // with 0, and "42" with 42.
  if (code == 100) {
    Append(vector, kvl::slots::MakeNarrow(nullptr, 0), kvl::slots::MakeWide(nullptr, 0), value);
    for (const ChatToken& token : tokens) {
      if (token.kind == ChatToken::Wide) {
        Append(vector, kvl::slots::MakeNarrow(nullptr, 0),
               kvl::slots::MakeWide(token.wide.data(), static_cast<uint32_t>(token.wide.size())), 0);
      } else {
        // Text that does not start with a number gives 0. The cast through unsigned keeps the low
        // 32 bits, so where long has 64 bits "4294967295" becomes -1.
        const auto number = static_cast<int32_t>(static_cast<uint32_t>(std::strtol(token.narrow.c_str(), nullptr, 10)));
        Append(vector, kvl::slots::MakeNarrow(token.narrow.data(), static_cast<uint32_t>(token.narrow.size())),
               kvl::slots::MakeWide(nullptr, 0), number);
      }
    }
  }
  if (callback) callback(code, context, &vector);
  // The vector lives only for the duration of the callback, which must copy whatever it wants to
  // keep.
  online_callee::ArgumentVectorTearDown(&vector);
}

}  // namespace kvl::online::chat

namespace chat = kvl::online::chat;
using kvl::online::chat::Number;
using kvl::online::chat::Send;
using kvl::online::chat::SendByNumber;
using kvl::online::chat::Wide;

namespace online_callee {

void* HandleToPointer(uint32_t handle) {
  // Handles are offsets from the arena's base. Zero and values above 0xEFFFFFFF name nothing and
  // give null.
  if (handle == 0 || handle > 0xEFFFFFFFu) return nullptr;
  return kvl::gArenaBase + handle;
}

// Must run before the first connect, which reads the connected field to decide whether an old
// connection has to be ended.
void ChatCtor(ChatHandle* handle) {
  if (!handle) return;
  handle->first = 0;
  handle->connected = 0;
}

int32_t ChatConnect(ChatHandle* handle, const char* host, uint16_t port, GameChatCallback callback, const char*) {
  return chat::Connect(handle, host, port, callback);
}

void ChatRelease(ChatHandle* handle) {
  if (!handle || !handle->connected) return;
  chat::Forget(handle);
  handle->first = 0;
}

// Lets go of the connection whether or not the handle is marked connected; a flag above 0 also
// frees the handle's memory.
void ChatDtor(ChatHandle* handle, int16_t flag) {
  if (!handle) return;
  chat::Forget(handle);
  if (flag > 0) OperatorDelete(handle);
}

void ChatCreatePlayer(ChatHandle* handle, const uint32_t* name, int32_t customer, int32_t player, const uint32_t* password,
                      void* context) {
  // Room for all four first, so that the tokens never move (a move would copy a short password).
  std::vector<kvl::online::loom::ChatToken> tokens;
  tokens.reserve(4);
  // The command's order is name, customer, password, player, which differs from the order of the
  // parameters.
  tokens.push_back(Wide(name));
  tokens.push_back(Number(customer));
  // The token is created in place and then filled, so the password is never in a temporary token.
  chat::PutSecretWide(tokens.emplace_back(), password);
  tokens.push_back(Number(player));
  // No request will take these tokens, so they have to be wiped here.
  if (!handle || handle->connected == 0) return kvl::online::loom::WipeTokens(tokens);
  if (kvl::online::loom::ChatRequestSecret(handle, 0, tokens, context) == 0)
    kvl::Log("online: chat: command 0x%x not sent: the connection is gone", 0u);
}

void ChatSetHearingRange(ChatHandle* handle, uint32_t range, void* context) {
  // The range is sent as a signed number: 4294967295 goes out as "-1".
  Send(handle, 2, {Number(static_cast<int32_t>(range))}, context);
}

void ChatMovePlayer(ChatHandle* handle, int32_t x, int32_t y, int32_t z, void* context) {
  Send(handle, 4, {Number(x), Number(y), Number(z)}, context);
}

void ChatEnumPlayers(ChatHandle* handle, void* context) { Send(handle, 8, {}, context); }

void VoteRelease(ChatHandle* handle) {
  if (!handle || !handle->connected) return;
  // Vote connections have no entry in the callback map, so releasing the connection is enough.
  kvl::online::loom::Release(handle);
  handle->first = 0;
}

void VoteDtor(ChatHandle* handle, int16_t flag) {
  if (!handle) return;
  kvl::online::loom::Release(handle);
  if (flag > 0) OperatorDelete(handle);
}

}  // namespace online_callee

namespace chat_satellite_callee {

int32_t ChatConnect(ChatHandle* handle, const char* host, uint16_t port, GameChatCallback callback, const char*) {
  return chat::Connect(handle, host, port, callback);
}

void ChatRoomInfo(ChatHandle* handle, const MslCharString* room, void* context) {
  const IME::MslStrBody* body = room ? room->body : nullptr;
  // Unlike a string passed through Wide, a missing or unreadable room name stops the whole
  // command.
  if (!body || !kvl::InArena(body)) {
    kvl::Log("online: chat: a room word (0x%08x) that names no representation, not sent",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(body)));
    return;
  }
  const uint32_t word = IME::MslStrFieldOf(body);
  const auto* record = kvl::ArenaPtr<kvl::slots::Record>::At(word);
  // A record without text gives an empty name, with its stored length ignored so that nothing is
  // read past the empty literal.
  std::string name(kvl::ArenaPtr<const char>::At(record->text) ? kvl::ArenaPtr<const char>::At(record->text) : "",
                   record->text ? record->length : 0);
  Send(handle, 7, {chat::NarrowToken(std::move(name))}, context);
}

}  // namespace chat_satellite_callee

namespace init_callee {

void ChatSetPlayerData(uint32_t handle, int32_t value, void* context) { SendByNumber(handle, 1, {Number(value)}, context); }

void ChatCreateRoom(uint32_t handle, const uint32_t* first, const uint32_t* second, const uint32_t* third,
                    const uint32_t* narrow, int32_t number, void* context) {
  // The fourth string goes out as narrow text, the first three as wide.
  SendByNumber(handle, 5, {Wide(first), Wide(second), Wide(third), chat::Narrow(narrow), Number(number)}, context);
}

}  // namespace init_callee

namespace ignore_callee {
void ChatIgnore(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 13, {Wide(name)}, context); }
}  // namespace ignore_callee

namespace docommand_callee {

void ChatAddBuddy(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 9, {Wide(name)}, context); }
void ChatRemoveBuddy(uint32_t handle, const uint32_t* name, void* context) {
  SendByNumber(handle, 10, {Wide(name)}, context);
}
void ChatEarmuffsOn(uint32_t handle, void* context) { SendByNumber(handle, 11, {}, context); }
void ChatEarmuffsOff(uint32_t handle, void* context) { SendByNumber(handle, 12, {}, context); }
void ChatUnIgnore(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 14, {Wide(name)}, context); }
void ChatAFK(uint32_t handle, void* context) { SendByNumber(handle, 15, {}, context); }
void ChatNotAFK(uint32_t handle, void* context) { SendByNumber(handle, 16, {}, context); }
void ChatSay(uint32_t handle, const uint32_t* text, uint8_t emote, void* context) {
  // The emote form has the next command number: 17 for plain speech, 18 for an emote.
  SendByNumber(handle, 17u + (emote ? 1u : 0u), {Wide(text)}, context);
}
void ChatTell(uint32_t handle, const uint32_t* name, const uint32_t* text, uint8_t emote, void* context) {
  // Command 19 for plain text, 20 for an emote; the recipient's name comes before the text.
  SendByNumber(handle, 19u + (emote ? 1u : 0u), {Wide(name), Wide(text)}, context);
}
void ChatRoomShout(uint32_t handle, const uint32_t* text, uint8_t emote, void* context) {
  // Command 22 for plain text, 23 for an emote.
  SendByNumber(handle, 22u + (emote ? 1u : 0u), {Wide(text)}, context);
}
void ChatPage(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 31, {Wide(name)}, context); }
void ChatLocate(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 32, {Wide(name)}, context); }
void ChatBlackmark(uint32_t handle, const uint32_t* name, void* context) {
  SendByNumber(handle, 33, {Wide(name)}, context);
}
void ChatGoto(uint32_t handle, const uint32_t* name, void* context) { SendByNumber(handle, 82, {Wide(name)}, context); }

void VoteCtor(ChatHandle* handle) {
  if (!handle) return;
  handle->first = 0;
  handle->connected = 0;
}

int32_t VoteConnect(ChatHandle* handle, const char* host, const char*, uint16_t port, GameVoteCallback callback) {
  if (!handle) return 0;
  if (handle->connected) {
    kvl::online::loom::Release(handle);
    handle->first = 0;
  }
  // The game's callback is handed over directly, without the conversion ToGame does for chat.
  if (!kvl::online::loom::Connect(handle, kvl::online::loom::Kind::Vote, host, port, callback)) return 0;
  handle->connected = 1;
  return 1;
}

void VoteSetSessionInfo(ChatHandle* handle, uint16_t language, int32_t player, int32_t customer, const char16_t* password) {
  // Needs a successful VoteConnect first; before that the details are dropped, not stored for
  // later.
  if (!handle || !handle->connected) return;
  kvl::online::loom::SetSessionInfo(handle, language, player, customer, password);
}

void VoteSendVote(ChatHandle* handle, int32_t park, const uint32_t* identifier, int32_t value, void* context) {
  if (!handle || !handle->connected || !identifier) return;
  // The four identifier words are written out highest byte first, whatever the machine's byte
  // order: 0x01020304 becomes 01 02 03 04.
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(identifier[i] >> (24 - 8 * b));
  kvl::online::loom::Vote(handle, park, bytes, value, context);
}

}  // namespace docommand_callee
