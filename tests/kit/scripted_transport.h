// A transport that plays a script instead of a socket: the bytes the "server" sends, in pieces of a
// chosen size, then its close; what the line sends is kept; the connect can be refused or held
// until the line gives up. The script is shared with the test and safe to change from its thread.
// Test support only.
//
//   auto script = std::make_shared<kvl::kit::TransportScript>();
//   kvl::online::loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
//   script->Feed(kvl::kit::ReplyFrame(9, 0, 10, payload));
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "online/loom_transport.h"

namespace kvl::kit {

struct TransportScript {
  std::mutex mutex;
  std::condition_variable changed;
  // The connect: refused with the failure text, or held until the line stops it.
  bool refuse = false;
  std::string failure;
  bool hold_open = false;
  bool open_ended = false;
  // What the server sends, taken at most piece bytes per receive; closed ends it after the bytes.
  std::string incoming;
  size_t piece = SIZE_MAX;
  bool closed = false;
  bool read_fails = false;
  bool wait_fails = false;
  // What the line sent; once send_budget bytes are taken, sends answer "not now".
  std::string sent;
  size_t send_budget = SIZE_MAX;
  bool write_fails = false;

  void Feed(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(mutex);
    incoming += bytes;
    changed.notify_all();
  }
  void Close() {
    std::lock_guard<std::mutex> hold(mutex);
    closed = true;
    changed.notify_all();
  }
  template <typename Predicate>
  bool WaitFor(Predicate done, int milliseconds) {
    std::unique_lock<std::mutex> hold(mutex);
    return changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return done(*this); });
  }
};

class ScriptedTransport : public online::loom::Transport {
 public:
  explicit ScriptedTransport(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {}

  bool Open(const std::string&, uint16_t, const std::atomic<bool>& stop) override {
    std::unique_lock<std::mutex> hold(script_->mutex);
    bool opened = !script_->refuse;
    if (script_->hold_open) {
      // At most 5 s, as a real connect gives up too. Whoever raises stop does not know this script,
      // so the flag is looked at every few milliseconds, as a real connect's poll does.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop.load() && std::chrono::steady_clock::now() < until)
        script_->changed.wait_for(hold, std::chrono::milliseconds(5));
      opened = false;
    }
    script_->open_ended = true;
    script_->changed.notify_all();
    return opened;
  }
  int Wait(bool want_write, int milliseconds) override {
    std::unique_lock<std::mutex> hold(script_->mutex);
    TransportScript& s = *script_;
    const auto ready = [&] {
      return s.wait_fails || !s.incoming.empty() || s.closed || s.read_fails || (want_write && s.send_budget > 0);
    };
    s.changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ready);
    if (s.wait_fails) return -1;
    int bits = 0;
    if (!s.incoming.empty() || s.closed || s.read_fails) bits |= 1;
    if (want_write && s.send_budget > 0) bits |= 2;
    return bits;
  }
  ssize_t Send(const unsigned char* data, size_t size) override {
    std::lock_guard<std::mutex> hold(script_->mutex);
    TransportScript& s = *script_;
    if (s.write_fails) return -1;
    const size_t n = std::min(size, s.send_budget);
    if (n == 0) return -2;
    s.sent.append(reinterpret_cast<const char*>(data), n);
    if (s.send_budget != SIZE_MAX) s.send_budget -= n;
    s.changed.notify_all();
    return static_cast<ssize_t>(n);
  }
  ssize_t Receive(unsigned char* buffer, size_t size) override {
    std::lock_guard<std::mutex> hold(script_->mutex);
    TransportScript& s = *script_;
    if (s.read_fails) return -1;
    if (s.incoming.empty()) return s.closed ? 0 : -2;
    const size_t n = std::min({size, s.piece, s.incoming.size()});
    s.incoming.copy(reinterpret_cast<char*>(buffer), n);
    s.incoming.erase(0, n);
    s.changed.notify_all();
    return static_cast<ssize_t>(n);
  }
  void Close() override {}
  std::string Failure() const override {
    std::lock_guard<std::mutex> hold(script_->mutex);
    return script_->failure;
  }

 private:
  std::shared_ptr<TransportScript> script_;
};

inline online::loom::TransportMaker ScriptedMaker(std::shared_ptr<TransportScript> script) {
  return [script] { return std::make_unique<ScriptedTransport>(script); };
}

}  // namespace kvl::kit
