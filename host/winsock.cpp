/*
 * Passes the game's socket calls to the host's and turns the outcome into the values the game
 * expects, such as a descriptor, a byte count or 0, with -1 for failure. Addresses go through
 * ToHost on the way in and ToGame on the way out, because the game's record keeps the port as a
 * plain number. The start-up and cleanup wrappers of the several namespaces share one count behind
 * a mutex; the socket calls do not consult it. GetHostByName keeps its answer in storage belonging
 * to the calling thread.
 */
#include "host/winsock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "host/tessel_system.h"

namespace {

sockaddr_in ToHost(const NS_Tessel::GameSockAddr* address, int32_t length) {
  sockaddr_in host = {};
  host.sin_family = AF_INET;
  if (!address || length < static_cast<int32_t>(sizeof(NS_Tessel::GameSockAddr))) return host;  // wildcard, port 0
  host.sin_family = address->family;
  // Port 80 has to lie in memory as the bytes 0 and 80, so it is swapped on a little-endian host.
  // The address bytes are in network order already and are copied as they are.
  host.sin_port = htons(address->port);
  memcpy(&host.sin_addr, address->address, 4);
  return host;
}

NS_Tessel::GameSockAddr ToGame(const sockaddr_in& host) {
  NS_Tessel::GameSockAddr game = {};
  game.family = host.sin_family;
  game.port = ntohs(host.sin_port);
  memcpy(game.address, &host.sin_addr, 4);
  return game;
}

std::mutex gStartupLock;
// Start-ups not yet ended, counted for all the wrappers together: one begun through emailcb_callee
// can be ended through ftp_callee. Guarded by gStartupLock.
int32_t gStartups = 0;

int32_t Startup(NS_Tessel::WSADATA* record) {
  if (record) {
    memset(record, 0, sizeof *record);
    // The version reported is 1.1 whatever the caller asked for; the wrappers drop the requested
    // version.
    record->wVersion = record->wHighVersion = 0x0101;
    record->iMaxSockets = 64;
    record->iMaxUdpDg = 65507;
  }
  std::lock_guard<std::mutex> hold(gStartupLock);
  ++gStartups;
  return 0;
}

// False when there was no start-up to end.
bool Cleanup() {
  std::lock_guard<std::mutex> hold(gStartupLock);
  if (gStartups == 0) return false;
  --gStartups;
  return true;
}

}  // namespace

namespace ftp_callee {

int32_t Socket(int32_t family, int32_t type, int32_t) { return socket(family, type, 0); }

int32_t Bind(int32_t s, const NS_Tessel::GameSockAddr* address, int32_t length) {
  const sockaddr_in host = ToHost(address, length);
  return bind(s, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0 ? 0 : -1;
}

int32_t SockConnect(int32_t s, const NS_Tessel::GameSockAddr* address, int32_t length) {
  const sockaddr_in host = ToHost(address, length);
  return connect(s, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0 ? 0 : -1;
}

int32_t Listen(int32_t s, int32_t backlog) { return listen(s, backlog) == 0 ? 0 : -1; }

// The length is purely an output here: its incoming value is not read, and it is written only when
// an address is wanted too. The caller owns the returned descriptor and ends it with CloseSocket.
int32_t Accept(int32_t s, NS_Tessel::GameSockAddr* address, int32_t* length) {
  sockaddr_in peer = {};
  socklen_t size = sizeof peer;
  const int client = accept(s, reinterpret_cast<sockaddr*>(&peer), &size);
  if (client < 0) return -1;
  if (address) {
    *address = ToGame(peer);
    if (length) *length = sizeof(NS_Tessel::GameSockAddr);
  }
  return client;
}

int32_t GetSockName(int32_t s, NS_Tessel::GameSockAddr* address, int32_t* length) {
  sockaddr_in local = {};
  socklen_t size = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
  if (address) *address = ToGame(local);
  if (length) *length = sizeof(NS_Tessel::GameSockAddr);
  return 0;
}

int32_t Recv(int32_t s, void* buffer, int32_t length, int32_t flags) {
  // A negative length would turn into a huge size_t, so it is read as 0. Flags other than the two
  // named are dropped before the host sees them. A result of 0 for a nonzero length means that the
  // peer has closed its side.
  const ssize_t got = recv(s, buffer, static_cast<size_t>(length < 0 ? 0 : length), flags & (MSG_OOB | MSG_PEEK));
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t Shutdown(int32_t s, int32_t how) { return shutdown(s, how) == 0 ? 0 : -1; }

int32_t CloseSocket(int32_t s) { return close(s) == 0 ? 0 : -1; }

// inet_pton takes just the full four-part decimal form, so a short form such as "10.1" gives all
// ones as well.
uint32_t InetAddr(const char* text) {
  in_addr address;
  if (!text || inet_pton(AF_INET, text, &address) != 1) return 0xFFFFFFFF;
  return address.s_addr;
}

// Answers with the first IPv4 address found. The pointers in the entry lead into the same
// thread-local record, so the caller frees nothing. A failed lookup returns before anything is
// written and leaves the previous answer intact.
hostent* GetHostByName(const char* name) {
  struct Result {
    hostent entry;
    char name[256];
    char* aliases[1];
    in_addr address;
    char* addresses[2];
  };
  thread_local Result result;
  if (!name) return nullptr;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return nullptr;
  // The address is copied out by value because the list it lies in is freed on the next line.
  result.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  // The entry carries the name as it was asked for, cut to 255 characters if longer.
  snprintf(result.name, sizeof result.name, "%s", name);
  result.aliases[0] = nullptr;
  result.addresses[0] = reinterpret_cast<char*>(&result.address);
  result.addresses[1] = nullptr;
  result.entry.h_name = result.name;
  result.entry.h_aliases = result.aliases;
  result.entry.h_addrtype = AF_INET;
  result.entry.h_length = 4;
  result.entry.h_addr_list = result.addresses;
  return &result.entry;
}

// The qualifier matters: a plain Sleep in this namespace would name this function and call itself
// without end.
void Sleep(uint32_t milliseconds) { NS_Tessel::Sleep(milliseconds); }

int32_t WSAStartup(uint16_t, NS_Tessel::WSADATA* record) { return Startup(record); }

int32_t WSACleanup() {
  Cleanup();
  return 0;
}

}  // namespace ftp_callee

namespace csock_callee {

int32_t Send(int32_t s, const void* data, int32_t length, int32_t flags) {
  const ssize_t sent =
      send(s, data, static_cast<size_t>(length < 0 ? 0 : length), (flags & 3) | MSG_NOSIGNAL);
  return sent < 0 ? -1 : static_cast<int32_t>(sent);
}

}  // namespace csock_callee

namespace conn_callee {

int32_t Gethostname(char* buffer, int32_t size) {
  // The size is checked before the cast, so a zero or negative one fails with -1 without reaching
  // the host.
  return buffer && size > 0 && gethostname(buffer, static_cast<size_t>(size)) == 0 ? 0 : -1;
}

}  // namespace conn_callee

namespace v5917_callee {

int32_t WSAStartup(uint16_t, NS_Tessel::WSADATA* record) { return Startup(record); }

// The one cleanup wrapper that reports an unmatched call; the others discard Cleanup's answer and
// return 0.
int32_t WSACleanup() { return Cleanup() ? 0 : 10093; }

}  // namespace v5917_callee

namespace email_callee {

int32_t WSACleanup() {
  Cleanup();
  return 0;
}

}  // namespace email_callee

namespace emailcb_callee {

int32_t WinsockStart(uint16_t, NS_Tessel::WSADATA* record) { return Startup(record); }

}  // namespace emailcb_callee
