// Until the online park's chat lands: the chat satellites' park entry and the chat connection
// the satellites ask.
// Each records what it is asked, by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lobby_standin {
// Every call made, as "Name" or "Name a".
std::vector<std::string>& Calls();
int CallsOf(const char* name);
}  // namespace lobby_standin


// ---- Going on without a choice ----
// Until the in-process frame, kit-play and end-to-end runs pick a player and a theme island by
// script as the GUI runs now do: a lobby with no theme island and no saved player offers nothing to
// choose, so at its first frame the login panel closes and the lobby goes on to the current theme,
// as the game did before it had a lobby.
inline constexpr int32_t kLobbyGoOnStandinId = 783500;
void LobbyGoOnWithoutChoice();

// ---- The online system's chat satellites ----
void OnlineEnterChatSatellite(int index);

// ---- The chat connection of the online service client, as a fake ----
struct ArgumentVector;
using ChatCallbackFn = void (*)(int kind, void* context, const ArgumentVector* arguments);
struct ChatFake {
  bool connects = true;  // what the next ChatConnect answers
  int connections = 0, releases = 0;
  std::string host;
  int port = 0;
  ChatCallbackFn callback = nullptr;
  std::vector<std::string> roomQueries;
};
extern ChatFake gChatFake;
void* ChatCreate();
bool ChatConnect(void* chat, const char* host, int port, ChatCallbackFn callback, const char* unused);
void ChatRelease(void* chat);
void ChatRoomInfo(void* chat, const char* room, void* context);
