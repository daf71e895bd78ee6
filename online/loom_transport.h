// The byte stream under every online connection: a non-blocking transport whose connect can be
// abandoned, with a bounded wait and sends and receives that never block. The one implementation
// is a TCP socket; tests install a maker of their own, and a name-lookup hook may refuse names
// before the system resolver runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kvl::online::loom {

class Transport {
 public:
  virtual ~Transport() = default;
  // True when connected; false when it gave up (the reason is then in Failure). Notices stop
  // within about 100 ms while it waits for the connection.
  virtual bool Open(const std::string& host, uint16_t port, const std::atomic<bool>& stop) = 0;
  // Negative: the wait failed; else bit 1 readable (or in error), bit 2 writable, 0 neither.
  virtual int Wait(bool want_write, int milliseconds) = 0;
  // Bytes accepted; -2 nothing can be sent now; -1 failed.
  virtual ssize_t Send(const unsigned char* data, size_t size) = 0;
  // Bytes received; 0 the peer closed; -2 nothing to read now; -1 failed.
  virtual ssize_t Receive(unsigned char* buffer, size_t size) = 0;
  virtual void Close() = 0;
  virtual std::string Failure() const { return {}; }
};

class SocketTransport : public Transport {
 public:
  SocketTransport() = default;
  ~SocketTransport() override { Close(); }
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  bool Open(const std::string& host, uint16_t port, const std::atomic<bool>& stop) override;
  int Wait(bool want_write, int milliseconds) override;
  ssize_t Send(const unsigned char* data, size_t size) override;
  ssize_t Receive(unsigned char* buffer, size_t size) override;
  void Close() override;
  std::string Failure() const override { return failure; }

  int fd = -1;
  std::string failure;
};

using TransportMaker = std::function<std::unique_ptr<Transport>()>;
using NameLookup = std::function<std::string(const std::string& host)>;

// The installed maker's transport, else a socket transport; null only when a maker gives none.
std::unique_ptr<Transport> MakeTransport();
std::unique_ptr<Transport> MakeSocketTransport();
// Replaces the maker for every later connection; an empty function removes it. No lock: call it
// before connections are made.
void SetTransportMaker(TransportMaker maker);
// A hook asked before the resolver: a non-empty answer refuses the name with that reason.
void SetNameLookup(NameLookup lookup);

// One select on the descriptor: 1 readable or in error, 2 writable, 0 neither (or a signal), -1 failed.
int Select(int fd, bool read, bool write, int milliseconds);

}  // namespace kvl::online::loom
