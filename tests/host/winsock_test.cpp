/*
 * Runs the game's socket calls against real loopback connections and compares results with the
 * host's own view. Listener opens a port picked by the system, and the connection tests connect to
 * it from the same thread. The last test covers address parsing, name lookup and the start and
 * cleanup calls, whose results differ between the callee namespaces.
 */
#include "host/winsock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>

namespace {

using NS_Tessel::GameSockAddr;

GameSockAddr Loopback(uint16_t port) {
  GameSockAddr a = {};
  a.family = 2;
  // The port is stored in host byte order, unlike sockaddr_in, while the address bytes are in
  // network order.
  a.port = port;
  const uint32_t address = ftp_callee::InetAddr("127.0.0.1");
  memcpy(a.address, &address, 4);
  return a;
}

// A listening socket on a loopback port the system chose.
int32_t Listener(uint16_t& port) {
  const int32_t s = ftp_callee::Socket(2, SOCK_STREAM, 6);
  EXPECT_GE(s, 0);
  const GameSockAddr any = Loopback(0);
  EXPECT_EQ(ftp_callee::Bind(s, &any, sizeof any), 0);
  EXPECT_EQ(ftp_callee::Listen(s, 4), 0);
  GameSockAddr local = {};
  // A length of 0 going in is accepted and comes back as 16; the host's getsockname would treat it
  // as the room available.
  int32_t length = 0;
  EXPECT_EQ(ftp_callee::GetSockName(s, &local, &length), 0);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(local.family, 2);
  // The port field is a plain number: the host's own view of the port agrees.
  sockaddr_in host = {};
  socklen_t size = sizeof host;
  // The game's socket number is used directly as the host descriptor.
  getsockname(s, reinterpret_cast<sockaddr*>(&host), &size);
  EXPECT_EQ(local.port, ntohs(host.sin_port));
  port = local.port;
  return s;
}

TEST(Winsock, LoopbackConnectionCarriesBytesBothWays) {
  uint16_t port = 0;
  const int32_t listener = Listener(port);
  ASSERT_NE(port, 0);

  const int32_t client = ftp_callee::Socket(2, SOCK_STREAM, 0);
  const GameSockAddr target = Loopback(port);
  // Connecting before Accept does not hang, since the system completes the connection into the
  // listen queue.
  ASSERT_EQ(ftp_callee::SockConnect(client, &target, sizeof target), 0);
  GameSockAddr peer = {};
  int32_t length = 0;
  const int32_t server = ftp_callee::Accept(listener, &peer, &length);
  ASSERT_GE(server, 0);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(memcmp(peer.address, target.address, 4), 0);

  EXPECT_EQ(csock_callee::Send(client, "hello", 5, 0), 5);
  char got[8] = {};
  // Flag 2 leaves the bytes in place, so the next Recv gets the same 5 again.
  EXPECT_EQ(ftp_callee::Recv(server, got, sizeof got, 2), 5) << "peek";
  EXPECT_EQ(ftp_callee::Recv(server, got, sizeof got, 0), 5);
  EXPECT_STREQ(got, "hello");
  // Only the sending side is closed (1), which the server sees as a Recv of 0.
  EXPECT_EQ(ftp_callee::Shutdown(client, 1), 0);
  EXPECT_EQ(ftp_callee::Recv(server, got, sizeof got, 0), 0) << "the peer has closed its side";
  for (int32_t s : {client, server, listener}) EXPECT_EQ(ftp_callee::CloseSocket(s), 0);
  EXPECT_EQ(ftp_callee::CloseSocket(listener), -1);
}

TEST(Winsock, SendToAClosedPeerFailsWithoutSignal) {
  uint16_t port = 0;
  const int32_t listener = Listener(port);
  const int32_t client = ftp_callee::Socket(2, SOCK_STREAM, 0);
  const GameSockAddr target = Loopback(port);
  ASSERT_EQ(ftp_callee::SockConnect(client, &target, sizeof target), 0);
  // Accept takes null for both the address and its length.
  ftp_callee::CloseSocket(ftp_callee::Accept(listener, nullptr, nullptr));
  // The first send may still be taken; the reset makes a later one fail.
  char block[4096] = {};
  int32_t result = 0;
  // Without protection the failing send would raise SIGPIPE and end the process. The loop waits at
  // most about half a second for the failure.
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = csock_callee::Send(client, block, sizeof block, 0);
    if (result >= 0) ftp_callee::Sleep(5);
  }
  EXPECT_EQ(result, -1);
  ftp_callee::CloseSocket(client);
  ftp_callee::CloseSocket(listener);
}

TEST(Winsock, RefusedConnectAndShortAddresses) {
  uint16_t port = 0;
  const int32_t listener = Listener(port);
  ftp_callee::CloseSocket(listener);  // nothing listens there now
  const int32_t client = ftp_callee::Socket(2, SOCK_STREAM, 0);
  const GameSockAddr target = Loopback(port);
  EXPECT_EQ(ftp_callee::SockConnect(client, &target, sizeof target), -1);
  ftp_callee::CloseSocket(client);

  const int32_t s = ftp_callee::Socket(2, SOCK_STREAM, 0);
  // 8 bytes is less than the 16 of a full address, so the port and address in target are ignored,
  // not refused.
  EXPECT_EQ(ftp_callee::Bind(s, &target, 8), 0) << "a short address binds the wildcard, port 0";
  GameSockAddr local = {};
  ftp_callee::GetSockName(s, &local, nullptr);
  EXPECT_NE(local.port, port);
  EXPECT_EQ(local.address[0], 0);
  ftp_callee::CloseSocket(s);
  EXPECT_EQ(ftp_callee::GetSockName(s, &local, nullptr), -1);
}

TEST(Winsock, AddressesNamesAndStartups) {
  // The broadcast address and a parse failure share one value, so the result alone cannot tell
  // them apart.
  EXPECT_EQ(ftp_callee::InetAddr("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(ftp_callee::InetAddr("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(ftp_callee::InetAddr(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ftp_callee::InetAddr("127.0.0.1"), htonl(0x7F000001));

  hostent* h = ftp_callee::GetHostByName("localhost");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->h_name, "localhost");
  EXPECT_EQ(h->h_aliases[0], nullptr);
  EXPECT_EQ(h->h_length, 4);
  EXPECT_EQ(static_cast<uint8_t>(h->h_addr_list[0][0]), 127);
  EXPECT_EQ(h->h_addr_list[1], nullptr);
  EXPECT_EQ(ftp_callee::GetHostByName(nullptr), nullptr);
  EXPECT_EQ(ftp_callee::GetHostByName("no-such-host.invalid"), nullptr);
  hostent* other = nullptr;
  std::thread([&] { other = ftp_callee::GetHostByName("127.0.0.1"); }).join();
  // Only the pointers are compared; the other thread has ended, so its record must not be read.
  EXPECT_NE(other, h) << "each thread has its own record";
  // Neither the failed lookups on this thread nor the other thread's lookup has overwritten the
  // first result.
  EXPECT_STREQ(h->h_name, "localhost");

  char name[256];
  EXPECT_EQ(conn_callee::Gethostname(name, sizeof name), 0);
  EXPECT_GT(strlen(name), 0u);

  NS_Tessel::WSADATA data;
  // The fill makes any field that WSAStartup leaves unwritten show up. Version 2.2 is asked for
  // and 1.1 is answered.
  memset(&data, 0xCC, sizeof data);
  EXPECT_EQ(v5917_callee::WSAStartup(0x0202, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(data.wHighVersion, 0x0101);
  EXPECT_EQ(data.szDescription[0], 0);
  EXPECT_EQ(data.iMaxSockets, 64);
  EXPECT_EQ(data.iMaxUdpDg, 65507);
  EXPECT_EQ(data.lpVendorInfo, 0u);
  EXPECT_EQ(v5917_callee::WSAStartup(0x0101, nullptr), 0);
  EXPECT_EQ(v5917_callee::WSACleanup(), 0);
  EXPECT_EQ(v5917_callee::WSACleanup(), 0);
  // Two starts allow two cleanups, and the third reports 10093, not started. The ftp and email
  // forms return 0 even with no start outstanding.
  EXPECT_EQ(v5917_callee::WSACleanup(), 10093);
  EXPECT_EQ(ftp_callee::WSACleanup(), 0);
  EXPECT_EQ(email_callee::WSACleanup(), 0);
  EXPECT_EQ(emailcb_callee::WinsockStart(0x0101, nullptr), 0);
  EXPECT_EQ(ftp_callee::WSACleanup(), 0);
  EXPECT_EQ(v5917_callee::WSACleanup(), 10093);
}

}  // namespace
