/*
 * Opens a TCP connection without blocking in connect, then moves bytes over it. Open asks the name
 * hook, resolves the host and tries its addresses in order until one connects; only then is fd
 * set, and Wait, Send and Receive work on it until Close. The wait for a connection is cut into
 * short polls so that the stop flag is seen. The maker and the name hook are shared by the whole
 * process, and only the hook is guarded by a lock.
 */
#include "online/loom_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kvl::online::loom {

namespace {

// Connection threads may still be connecting when the process exits, so what they read here is
// made once and never destroyed.
TransportMaker& MakerSlot() {
  static auto* slot = new TransportMaker;
  return *slot;
}

std::mutex& LookupLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

NameLookup& LookupSlot() {
  static auto* hook = new NameLookup;
  return *hook;
}

// Counted for each address, not for the whole Open: a host with three silent addresses can take 45
// seconds.
constexpr auto kConnectLimit = std::chrono::seconds(15);
constexpr int kSlice = 100;

std::string NameFailure(const std::string& host, const std::string& reason) {
  return "the name \"" + host + "\" was not found (" + reason + ")";
}

// EINTR matters for connect too: an interrupted connect carries on in the background and is waited
// for like EINPROGRESS.
bool TryAgain(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS || error == EINTR; }

}  // namespace

std::unique_ptr<Transport> MakeTransport() {
  const TransportMaker& maker = MakerSlot();
  if (maker) return maker();
  return MakeSocketTransport();
}

std::unique_ptr<Transport> MakeSocketTransport() { return std::make_unique<SocketTransport>(); }

void SetTransportMaker(TransportMaker maker) { MakerSlot() = std::move(maker); }

void SetNameLookup(NameLookup lookup) {
  std::lock_guard<std::mutex> hold(LookupLock());
  LookupSlot() = std::move(lookup);
}

// poll rather than select: select cannot watch a descriptor numbered FD_SETSIZE or above.
int Select(int fd, bool read, bool write, int milliseconds) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0) | POLLPRI);
  const int n = poll(&entry, 1, milliseconds);
  if (n < 0) return errno == EINTR ? 0 : -1;
  if (n == 0) return 0;
  int result = 0;
  // Errors and hang-ups set this bit even when read is false, so Open's wait ends and it goes on
  // to fetch the socket error.
  if (entry.revents & (POLLIN | POLLPRI | POLLERR | POLLHUP | POLLNVAL)) result |= 1;
  if (entry.revents & POLLOUT) result |= 2;
  return result;
}

bool SocketTransport::Open(const std::string& host, uint16_t port, const std::atomic<bool>& stop) {
  failure.clear();
  Close();
  NameLookup hook;
  {
    std::lock_guard<std::mutex> hold(LookupLock());
    // Copied out so that the hook runs without the lock, and replacing it meanwhile cannot destroy
    // the one being called.
    hook = LookupSlot();
  }
  if (hook) {
    const std::string refused = hook(host);
    if (!refused.empty()) {
      failure = NameFailure(host, refused);
      return false;
    }
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (resolved != 0) {
    failure = NameFailure(host, gai_strerror(resolved));
    return false;
  }
  if (!list) {
    failure = NameFailure(host, "no address");
    return false;
  }

  bool connected = false;
  for (addrinfo* address = list; address && !connected; address = address->ai_next) {
    if (stop.load()) break;
    const int s = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (s < 0) {
      failure = std::string("no socket (") + std::strerror(errno) + ")";
      continue;
    }
    // Set before connect, which would otherwise block past stop and the deadline.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    if (connect(s, address->ai_addr, address->ai_addrlen) == 0) {
      fd = s;
      connected = true;
      break;
    }
    if (!TryAgain(errno)) {
      failure = std::strerror(errno);
      close(s);
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    bool given_up = true;
    while (std::chrono::steady_clock::now() < deadline) {
      if (stop.load()) break;
      const int ready = Select(s, false, true, kSlice);
      if (ready < 0) {
        failure = std::string("a wait failed (") + std::strerror(errno) + ")";
        break;
      }
      if (ready == 0) continue;
      int error = 0;
      socklen_t size = sizeof error;
      // Ready only means the attempt is over; SO_ERROR tells whether it connected (0) or why not.
      if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0) {
        connected = true;
      } else {
        failure = std::strerror(error);
      }
      given_up = false;
      break;
    }
    if (connected) {
      fd = s;
      break;
    }
    // given_up also stays true after a stop or a failed wait, so stop and the clock are tested
    // before the failure is called a timeout.
    if (given_up && !stop.load() && std::chrono::steady_clock::now() >= deadline)
      failure = "no answer within 15 seconds";
    close(s);
  }
  freeaddrinfo(list);
  if (!connected) return false;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

int SocketTransport::Wait(bool want_write, int milliseconds) {
  // poll ignores a negative descriptor and would just time out, so a closed transport is reported
  // here.
  if (fd == -1) return -1;
  return Select(fd, true, want_write, milliseconds);
}

ssize_t SocketTransport::Send(const unsigned char* data, size_t size) {
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
  // by default ends the process.
  const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
  if (n < 0) return TryAgain(errno) ? -2 : -1;
  return n;
}

ssize_t SocketTransport::Receive(unsigned char* buffer, size_t size) {
  const ssize_t n = recv(fd, buffer, size, 0);
  if (n < 0) return TryAgain(errno) ? -2 : -1;
  return n;
}

void SocketTransport::Close() {
  if (fd != -1) close(fd);
  // Forgotten at once, so a second Close, such as the destructor's, cannot close a number since
  // given to another file.
  fd = -1;
}

}  // namespace kvl::online::loom
