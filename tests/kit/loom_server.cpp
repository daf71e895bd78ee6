/*
 * Runs a small socket server on one thread of its own, which accepts, reads, answers and writes
 * for every connection in turn. Bytes received gather in a client's in, Take cuts whole requests
 * from it, Reply turns each into bytes in out, and Loop writes out to the socket. One mutex guards
 * the clients, the recorded requests and the counters; Loop gives it up only while it polls or
 * pauses, and the test's calls get in then. A closed client stays in the list with fd -1.
 */
#include "tests/kit/loom_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/kit/bytes.h"
#include "tests/kit/online_replies.h"

namespace kvl::kit {

namespace {

// The bytes go through uint8_t first, since a plain char of 0x80 or more could be negative and
// spoil the upper bits. The caller makes sure that four bytes stand at the offset.
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

// High byte first: 0x04 0x4C gives 1100.
uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

// Requests the tests never send larger; a bigger one closes the connection.
constexpr uint32_t kLargestRequest = 8u << 20;

std::string ListFor(uint32_t query) {
  switch (query) {
    case 1: {
      KitCity second;
      second.id = 2;
      second.name = u"Hilltop";
      return ListReply(1, kCitySignature).Row(CityRow({})).Row(CityRow(second)).Stamp(5).Bytes();
    }
    case 2:
    case 3:
    case 6:
    case 11:
      return ListReply(query, kParkSignature).Row(ParkRow({})).Stamp(6).Bytes();
    case 7:
      return ListReply(7, kServerSignature).Row(ServerRow({})).Bytes();
    case 8:
      return ListReply(8, kThemeSignature).Row(ThemeRow(1, u"Jungle", u"jungle", u"green")).Bytes();
    case 9:
      return ListReply(9, kRideSignature).Row(RideRow({})).Bytes();
    case 100:
    case 101:
      return ListReply(query, "i4").Row(I4(1)).Bytes();
    default:
      // An unknown query gets a well-formed list without rows, not an error.
      return ListReply(query, "").Count(0).Bytes();
  }
}

}  // namespace

std::string LoomServer::Push() { return ChatMessage(19, {{false, "42", u""}, {true, "", u"hi"}}); }

std::string LoomServer::AnswerByType(const LoomRequest& request, const LoomServerSwitches& switches) {
  Frame frame;
  frame.lead = switches.wrong_lead ? "Lx" : "Ls";
  // Both fields carry the request's own request number; its sequence is not echoed.
  frame.sequence = frame.request = request.request;
  // One byte over 1 MiB is only announced; the payload stays as it is.
  if (switches.oversized) frame.length = 0x100001;
  switch (request.type) {
    case 8:
      frame.type = 9;
      frame.payload = LoginReply(7, 8, u"First", u"ada@example.com", {1, 2, 60, 5});
      break;
    case 4:
      frame.type = 4;
      frame.payload = NewsText(u"Server news");
      break;
    case 5:
      frame.type = 5;
      frame.payload = NewsText(u"Game news");
      break;
    case 7:
      frame.type = 7;
      frame.payload = ServerDetails({{"CityServer", "127.0.0.1"}});
      break;
    case 100:
      frame.type = 1100;
      // The query number stands in payload bytes 48 to 51, so a shorter payload counts as query 0
      // and gets the empty list.
      frame.payload = ListFor(request.payload.size() >= 52 ? Be32(request.payload, 48) : 0);
      break;
    case 200:
      frame.type = 1200;
      frame.status = 10;
      // The closing zero is added by hand because appending a literal leaves its terminator out: 4
      // + 14 + 1 = 19 bytes.
      frame.payload = std::string(4, '\0') + "upload granted" + std::string(1, '\0');
      break;
    case 201:
      frame.type = 1201;
      break;
    case 10:
      frame.type = switches.vote_status < 0 ? 0 : 65535;
      frame.status = static_cast<uint16_t>(switches.vote_status < 0 ? 0 : switches.vote_status);
      break;
    case 300:
      frame.type = 301;
      frame.payload = request.payload;
      break;
    default:
      frame.type = 2;
      break;
  }
  return frame.Bytes();
}

LoomServer::LoomServer(LoomServerSwitches switches) : switches_(switches) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(switches_.port);
  socklen_t size = sizeof address;
  // A fixed port may still hold an earlier run's closed connections.
  const int reuse = 1;
  if (listener_ >= 0 && switches_.port != 0) setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // Port 0 lets the system choose, so getsockname reads the address back to learn the real port.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("the test server could not listen on 127.0.0.1" +
                             (switches_.port ? " port " + std::to_string(switches_.port) : std::string()));
  port_ = ntohs(address.sin_port);
  // Started last, because Loop uses the listener from its first pass.
  thread_ = std::thread([this] { Loop(); });
}

// The lock must be released before the join, as Loop needs it to see stop_. After the join no
// other thread touches the sockets, so they are closed without it.
LoomServer::~LoomServer() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  thread_.join();
  for (Client& client : clients_)
    if (client.fd >= 0) close(client.fd);
  close(listener_);
}

void LoomServer::SetAnswer(Answer answer) {
  std::lock_guard<std::mutex> hold(mutex_);
  answer_ = std::move(answer);
}

// Only queues the bytes; Loop writes them on a later pass.
void LoomServer::Send(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (Client& client : clients_)
    if (client.fd >= 0) client.out += bytes;
}

std::vector<LoomRequest> LoomServer::Requests() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

// Counts every request since the server started, so one that came before the call counts too.
bool LoomServer::WaitForRequests(size_t count, int milliseconds) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return requests_.size() >= count; });
}

// accepted_ never falls, so connections closed since still count.
bool LoomServer::WaitForAccepted(int count, int milliseconds) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return accepted_ >= count; });
}

bool LoomServer::WaitForAllClosed(int milliseconds) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] {
    // all_of is true for an empty list, so accepted_ > 0 keeps this from succeeding before the
    // first connection.
    return accepted_ > 0 && std::all_of(clients_.begin(), clients_.end(), [](const Client& c) { return c.fd < 0; });
  });
}

uint64_t LoomServer::FloodWritten() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return flood_written_;
}

int LoomServer::FloodsCutShort() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return floods_cut_short_;
}

// Keeps at most 64 KiB of the flood waiting, so that the server's memory stays small whatever the
// count asked.
void LoomServer::TopUpFlood(Client& client) {
  static const std::string push = [] {
    Frame frame;
    frame.type = 302;
    return frame.Bytes();
  }();
  // The size is tested before each push, so out may pass the limit by less than one: from empty,
  // 3277 pushes of 20 bytes make 65540.
  while (client.flood_left > 0 && client.out.size() < 65536) {
    client.out += push;
    client.flood_queued += push.size();
    --client.flood_left;
  }
  // The reply kept back by flood_first is queued only after the last push.
  if (client.flood_left == 0 && !client.after_flood.empty()) {
    client.out += client.after_flood;
    client.after_flood.clear();
  }
}

// Runs with the mutex held, so an Answer must not call this server's locking methods, such as
// Requests or Send: the thread would wait for itself.
void LoomServer::Reply(Client& client, const LoomRequest& request) {
  if (switches_.silent) return;
  std::string bytes = answer_ ? answer_(request) : AnswerByType(request, switches_);
  // Joined to the reply's own bytes, so the push stays behind its reply even when that reply is
  // held back.
  if (switches_.push_after_reply) {
    Frame push;
    push.type = 302;
    push.payload = Push();
    bytes += push.Bytes();
  }
  // The early return skips the checks below, so out_of_order and close_after do not act on this
  // first reply.
  if (switches_.flood_first && switches_.flood_headers > 0 && client.replies == 0) {
    ++client.replies;
    client.flood_left = switches_.flood_headers;
    client.after_flood = bytes;
    return;
  }
  ++client.replies;
  // The first reply waits for a second; if no other request comes, it is never sent.
  if (switches_.out_of_order && client.replies == 1) {
    client.held = bytes;
    client.holding = true;
    return;
  }
  client.out += bytes;
  if (client.holding) {
    client.out += client.held;
    client.holding = false;
  }
  // Only marks the connection: Loop closes it once out is empty. With out_of_order the first reply
  // returns above, so close_after 1 acts at the second.
  if (switches_.close_after >= 0 && client.replies >= switches_.close_after) client.close_when_written = true;
  if (switches_.flood_headers > 0 && !switches_.flood_first && client.replies == 1)
    client.flood_left = switches_.flood_headers;
}

// Every whole request in the input.
void LoomServer::Take(Client& client) {
  // A request has a 20-byte header: type at 2, param at 4, payload length at 8, sequence at 12 and
  // request number at 16. One read may bring several requests, hence the loop.
  while (client.in.size() >= 20) {
    const uint32_t length = Be32(client.in, 8);
    if (length > kLargestRequest) {
      close(client.fd);
      client.fd = -1;
      return;
    }
    // An incomplete request stays in the input until a later read brings the rest.
    if (client.in.size() < 20 + size_t{length}) return;
    LoomRequest request;
    request.type = Be16(client.in, 2);
    request.param = Be16(client.in, 4);
    request.sequence = Be32(client.in, 12);
    request.request = Be32(client.in, 16);
    request.payload = client.in.substr(20, length);
    client.in.erase(0, 20 + size_t{length});
    // Recorded before Reply, so a silent server still shows what it received. The lock is held
    // throughout, so a waiting test wakes only after Reply has run.
    requests_.push_back(request);
    changed_.notify_all();
    Reply(client, request);
  }
}

void LoomServer::Loop() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    std::vector<pollfd> watch;
    watch.push_back({listener_, POLLIN, 0});
    // Closed clients are listed too: poll ignores a negative descriptor. POLLOUT is asked for only
    // with bytes waiting, or poll would return at once on every pass.
    for (const Client& client : clients_)
      watch.push_back({client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
    hold.unlock();
    // The 10 ms limit bounds how long a stop or newly queued bytes go unnoticed.
    poll(watch.data(), watch.size(), 10);
    hold.lock();
    if (watch[0].revents & POLLIN) {
      // Non-blocking, since Loop calls recv and send while holding the mutex and must not stall
      // there.
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        clients_.push_back(Client{fd});
        ++accepted_;
        changed_.notify_all();
      }
    }
    for (Client& client : clients_) {
      if (client.fd < 0) continue;
      char buffer[65536];
      // Tried for every open client whatever poll reported; with nothing to read it fails with
      // EAGAIN, which is no error here.
      const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        if (client.flood_left > 0 || client.flood_queued > 0) ++floods_cut_short_;
        close(client.fd);
        client.fd = -1;
        changed_.notify_all();
        continue;
      }
      if (n > 0) {
        client.in.append(buffer, static_cast<size_t>(n));
        Take(client);
        if (client.fd < 0) continue;
      }
      TopUpFlood(client);
      if (!client.out.empty()) {
        const size_t piece = switches_.one_byte_writes ? 1 : client.out.size();
        // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE, which would
        // end the test process. Unsent bytes stay in out for the next pass.
        const ssize_t sent = send(client.fd, client.out.data(), piece, MSG_NOSIGNAL);
        if (sent > 0) {
          // The flood stands at the end of out: what went past the other bytes was flood.
          const size_t other = client.out.size() - client.flood_queued;
          // With 50 other bytes ahead of 100 flood bytes, a write of 90 takes 40 from the flood
          // and leaves 60 queued.
          const size_t flood = static_cast<size_t>(sent) > other ? static_cast<size_t>(sent) - other : 0;
          client.flood_queued -= flood;
          flood_written_ += flood / 20;
          client.out.erase(0, static_cast<size_t>(sent));
        }
        if (switches_.one_byte_writes) {
          // A pause between single bytes, so that they travel apart.
          hold.unlock();
          // The client reference survives the unlocked pause because only this thread adds to
          // clients_.
          std::this_thread::sleep_for(std::chrono::microseconds(300));
          hold.lock();
        }
      }
      if (client.out.empty() && client.close_when_written) {
        close(client.fd);
        client.fd = -1;
      }
    }
  }
}

}  // namespace kvl::kit
