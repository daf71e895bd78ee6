// The chat and vote calls of the game's chat client: connection handles in the arena (three words:
// one cleared on release, the connected word, one unused), one call per chat command turning its
// arguments into chat tokens under a fixed code, the vote calls over the vote requests, and the
// delivery of received chat messages to the game as argument vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "online/loom_chat.h"
#include "online/loom_lines.h"

struct ChatHandle {
  uint32_t first;
  uint32_t connected;
  uint32_t third;
};

// The game's chat callback: a code, its context and the received records (copy what is kept).
using GameChatCallback = void (*)(int code, void* context, const ArgumentVector* arguments);
using GameVoteCallback = kvl::online::loom::Callback;

namespace online_callee {
void* HandleToPointer(uint32_t handle);
void ChatCtor(ChatHandle* handle);
// 1 when connected, else 0.
int32_t ChatConnect(ChatHandle* handle, const char* host, uint16_t port, GameChatCallback callback, const char* unused);
void ChatRelease(ChatHandle* handle);
void ChatDtor(ChatHandle* handle, int16_t flag);
void ChatCreatePlayer(ChatHandle* handle, const uint32_t* name, int32_t customer, int32_t player, const uint32_t* password,
                      void* context);
void ChatSetHearingRange(ChatHandle* handle, uint32_t range, void* context);
void ChatMovePlayer(ChatHandle* handle, int32_t x, int32_t y, int32_t z, void* context);
void ChatEnumPlayers(ChatHandle* handle, void* context);
void VoteRelease(ChatHandle* handle);
void VoteDtor(ChatHandle* handle, int16_t flag);
}  // namespace online_callee

namespace chat_satellite_callee {
int32_t ChatConnect(ChatHandle* handle, const char* host, uint16_t port, GameChatCallback callback, const char* unused);
void ChatRoomInfo(ChatHandle* handle, const MslCharString* room, void* context);
}  // namespace chat_satellite_callee

namespace init_callee {
void ChatSetPlayerData(uint32_t handle, int32_t value, void* context);
void ChatCreateRoom(uint32_t handle, const uint32_t* first, const uint32_t* second, const uint32_t* third,
                    const uint32_t* narrow, int32_t number, void* context);
}  // namespace init_callee

namespace ignore_callee {
void ChatIgnore(uint32_t handle, const uint32_t* name, void* context);
}

namespace docommand_callee {
void ChatAddBuddy(uint32_t handle, const uint32_t* name, void* context);
void ChatRemoveBuddy(uint32_t handle, const uint32_t* name, void* context);
void ChatEarmuffsOn(uint32_t handle, void* context);
void ChatEarmuffsOff(uint32_t handle, void* context);
void ChatUnIgnore(uint32_t handle, const uint32_t* name, void* context);
void ChatAFK(uint32_t handle, void* context);
void ChatNotAFK(uint32_t handle, void* context);
void ChatSay(uint32_t handle, const uint32_t* text, uint8_t emote, void* context);
void ChatTell(uint32_t handle, const uint32_t* name, const uint32_t* text, uint8_t emote, void* context);
void ChatRoomShout(uint32_t handle, const uint32_t* text, uint8_t emote, void* context);
void ChatPage(uint32_t handle, const uint32_t* name, void* context);
void ChatLocate(uint32_t handle, const uint32_t* name, void* context);
void ChatBlackmark(uint32_t handle, const uint32_t* name, void* context);
void ChatGoto(uint32_t handle, const uint32_t* name, void* context);

void VoteCtor(ChatHandle* handle);
int32_t VoteConnect(ChatHandle* handle, const char* host, const char* unused, uint16_t port, GameVoteCallback callback);
void VoteSetSessionInfo(ChatHandle* handle, uint16_t language, int32_t player, int32_t customer, const char16_t* password);
void VoteSendVote(ChatHandle* handle, int32_t park, const uint32_t* identifier, int32_t value, void* context);
}  // namespace docommand_callee

namespace kvl::online::chat {
// Every chat connection is opened with this: builds the game's argument records and calls the
// handle's callback, dropping deliveries for a handle that has none.
void ToGame(const void* handle, int code, int value, const std::vector<loom::ChatToken>& tokens, void* context);
}  // namespace kvl::online::chat
