/*
 * Runs a small TCP responder on one background thread, which takes connections one after another:
 * read a request, record it, then answer, hold or close as the switches say. The test's thread and
 * the server's share the request list and the stop and release flags under one mutex, with one
 * condition variable announcing every change to them. The listener and the held connections are
 * used without the lock, which works because the destructor joins the thread before closing them.
 */
#include "tests/kit/signup_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kvl::kit {

namespace {

// Network byte order, high byte first: 0x1234 goes out as 12 34.
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

uint32_t Be32(const std::string& s, size_t at) {
  // Each char passes through uint8_t first; where char is signed, a byte such as 0xFF would
  // otherwise spread its sign over the higher bits.
  return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

// Reads exactly size bytes within 30 seconds (the client may be late on a loaded machine); false on a
// close, an error or the time.
bool ReadExactly(int fd, std::string& out, size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // size is the total length wanted in out, not the amount to add, so a second call with a larger
  // size carries on after the bytes already there.
  while (out.size() < size) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    // Waits in 50 ms slices so the deadline is looked at even when nothing arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
    if (n <= 0) return false;
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string SignupServer::Answer(const SignupRequestSeen& request, const SignupServerSwitches& switches) {
  const uint16_t type = switches.other_type ? 23 : static_cast<uint16_t>(request.type + 1);
  std::string payload;
  // This switch wins over the status: 69 bytes follow even for a refusal or a request that
  // normally gets no account.
  if (switches.announce_69) {
    payload.assign(69, 'x');
  } else if (switches.status == 0 && (request.type == 20 || request.type == 24)) {
    // 64 bytes of name and 4 of player number. The name goes low byte first, unlike the rest of
    // the reply, so 'A' is 41 00, while player 4242 is 00 00 10 92. A name of 32 units fills its
    // part with no closing zero.
    payload.assign(68, '\0');
    for (size_t i = 0; i < switches.name.size() && i < 32; ++i) {
      payload[2 * i] = static_cast<char>(switches.name[i] & 0xFF);
      payload[2 * i + 1] = static_cast<char>(switches.name[i] >> 8);
    }
    std::string player;
    Put32(player, switches.player);
    payload.replace(64, 4, player);
  }
  std::string out = "Ls";
  Put16(out, type);
  Put16(out, 0);
  Put16(out, switches.status);
  Put32(out, static_cast<uint32_t>(payload.size()));
  Put32(out, 0);
  Put32(out, request.request);
  return out + payload;
}

SignupServer::SignupServer(SignupServerSwitches switches) : switches_(std::move(switches)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  // Port 0 lets the system choose, and getsockname then reads the choice back. As listen has
  // succeeded before the constructor returns, a client can connect at once.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener_);
    throw std::runtime_error("no loopback listener");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once the listener and port are set; a throw above leaves no thread to join.
  thread_ = std::thread([this] { Loop(); });
}

SignupServer::~SignupServer() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  thread_.join();
  for (int fd : held_) close(fd);
  close(listener_);
}

void SignupServer::Loop() {
  while (true) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (stop_) return;
    }
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit brings the loop back to check stop_ when nobody connects.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd >= 0) Serve(fd);
  }
}

void SignupServer::Serve(int fd) {
  std::string message;
  bool whole = ReadExactly(fd, message, 20);
  // The length at byte 8 is capped at 4096; a request announcing 100 bytes is read up to 120 in
  // total.
  if (whole) whole = ReadExactly(fd, message, 20 + std::min<uint32_t>(Be32(message, 8), 4096));
  SignupRequestSeen seen;
  if (message.size() >= 20) {
    seen.type = Be16(message, 2);
    seen.param = Be16(message, 4);
    seen.request = Be32(message, 16);
  }
  seen.bytes = message;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Recorded before any answer is sent, so a test that has its reply will find the request here.
    // Incomplete messages are recorded too, with zero fields if under 20 bytes came.
    requests_.push_back(seen);
    changed_.notify_all();
  }
  if (whole && switches_.silent) {
    held_.push_back(fd);
    return;
  }
  if (whole && switches_.hold_answer) {
    std::unique_lock<std::mutex> hold(mutex_);
    // released_ is never reset, so a Release made before the request also counts. After 5 seconds
    // without one, the answer goes out anyway.
    changed_.wait_for(hold, std::chrono::seconds(5), [this] { return released_ || stop_; });
  }
  if (whole && !switches_.close_without_answer) {
    // MSG_NOSIGNAL makes a client that has already left a failed send instead of a SIGPIPE that
    // ends the test process.
    const std::string reply = Answer(seen, switches_);
    (void)send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  close(fd);
}

void SignupServer::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::vector<SignupRequestSeen> SignupServer::Requests() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

bool SignupServer::WaitForRequests(size_t count, int milliseconds) const {
  std::unique_lock<std::mutex> hold(mutex_);
  // The count is tested before sleeping, so requests that came earlier are included.
  return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return requests_.size() >= count; });
}

}  // namespace kvl::kit
