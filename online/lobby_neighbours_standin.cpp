#include "online/lobby_neighbours_standin.h"

#include <cstring>

namespace lobby_standin {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

int CallsOf(const char* name) {
  int n = 0;
  const size_t length = std::strlen(name);
  for (const std::string& call : Calls())
    if (call.compare(0, length, name) == 0 && (call.size() == length || call[length] == ' ')) ++n;
  return n;
}

namespace {
void Call(const char* name, long a) { Calls().push_back(std::string(name) + " " + std::to_string(a)); }
}  // namespace

}  // namespace lobby_standin

using lobby_standin::Call;

// ---- The chat satellites and chat ----

ChatFake gChatFake;

void OnlineEnterChatSatellite(int index) { Call("EnterChatSatellite", index); }

void* ChatCreate() { return &gChatFake; }

bool ChatConnect(void* chat, const char* host, int port, ChatCallbackFn callback, const char*) {
  if (!chat) return false;
  ++gChatFake.connections;
  gChatFake.host = host ? host : "";
  gChatFake.port = port;
  gChatFake.callback = gChatFake.connects ? callback : nullptr;
  return gChatFake.connects;
}

void ChatRelease(void* chat) {
  if (!chat || !gChatFake.callback) return;
  ++gChatFake.releases;
  gChatFake.callback = nullptr;
}

void ChatRoomInfo(void* chat, const char* room, void*) {
  if (chat && gChatFake.callback) gChatFake.roomQueries.emplace_back(room ? room : "");
}
