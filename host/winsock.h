// The game's Winsock calls, through the forwarding functions of the units that make them, over
// the host's BSD sockets (IPv4 streams only). Sockets are host descriptors, -1 for invalid.
#pragma once

#include <cstddef>
#include <cstdint>

struct hostent;

namespace NS_Tessel {

// The game's socket address: the port as a plain number, the address in network order.
struct GameSockAddr {
  uint16_t family;
  uint16_t port;
  uint8_t address[4];
  uint8_t zero[8];
};
static_assert(sizeof(GameSockAddr) == 16);

// Winsock's start-up record in its 32-bit layout.
struct WSADATA {
  uint16_t wVersion;
  uint16_t wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  uint32_t lpVendorInfo;
};
static_assert(sizeof(WSADATA) == 400);

}  // namespace NS_Tessel

namespace ftp_callee {

int32_t Socket(int32_t family, int32_t type, int32_t protocol);
// A null or short address means the IPv4 wildcard address and port 0.
int32_t Bind(int32_t socket, const NS_Tessel::GameSockAddr* address, int32_t length);
int32_t SockConnect(int32_t socket, const NS_Tessel::GameSockAddr* address, int32_t length);
int32_t Listen(int32_t socket, int32_t backlog);
int32_t Accept(int32_t socket, NS_Tessel::GameSockAddr* address, int32_t* length);
int32_t GetSockName(int32_t socket, NS_Tessel::GameSockAddr* address, int32_t* length);
int32_t Recv(int32_t socket, void* buffer, int32_t length, int32_t flags);
int32_t Shutdown(int32_t socket, int32_t how);
int32_t CloseSocket(int32_t socket);
// Network byte order; all ones for a null or unparsable text.
uint32_t InetAddr(const char* text);
// The calling thread's own record, overwritten by its next lookup; null when nothing was found.
hostent* GetHostByName(const char* name);
void Sleep(uint32_t milliseconds);
int32_t WSAStartup(uint16_t version, NS_Tessel::WSADATA* record);
int32_t WSACleanup();

}  // namespace ftp_callee

namespace csock_callee {
// A peer that has closed gives -1, never the broken-pipe signal.
int32_t Send(int32_t socket, const void* data, int32_t length, int32_t flags);
}  // namespace csock_callee

namespace conn_callee {
int32_t Gethostname(char* buffer, int32_t size);
}  // namespace conn_callee

namespace v5917_callee {
int32_t WSAStartup(uint16_t version, NS_Tessel::WSADATA* record);
// 10093 (not started) when there was no start-up left to end.
int32_t WSACleanup();
}  // namespace v5917_callee

namespace email_callee {
int32_t WSACleanup();
}  // namespace email_callee

namespace emailcb_callee {
int32_t WinsockStart(uint16_t version, NS_Tessel::WSADATA* record);
}  // namespace emailcb_callee
