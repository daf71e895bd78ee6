// What the online client's tests share: a fixture that leaves the client's process-wide state as
// it found it, a recorder of the game's callbacks, and bounded waits that run the pump.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/loom_frame.h"
#include "online/loom_ftp.h"
#include "online/loom_lines.h"
#include "online/loom_lists.h"
#include "online/loom_pump.h"
#include "tests/kit/scripted_transport.h"

namespace kvl::test {

namespace loom = kvl::online::loom;

// One call of a game callback, with what the test reads of its record copied while it was alive.
struct Call {
  int code = 0;
  int request = 0;
  void* context = nullptr;
  void* record = nullptr;
  std::string text{};               // a TextInfo's narrow text
  std::u16string wide{};            // a TextInfo's UTF-16 text
  bool login = false;
  loom::LoginInfo login_record{};   // a LoginInfo
  int value = 0;                    // chat: the message code
  std::vector<loom::ChatToken> tokens{};
  int list_count = -1;              // a list's count
};

inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// What a callback does after recording, once (releasing its connection, say).
inline std::function<void(const Call&)>& AfterCall() {
  static std::function<void(const Call&)> after;
  return after;
}

inline void Record(Call call) {
  Calls().push_back(call);
  if (AfterCall()) AfterCall()(Calls().back());
}

// The callback of text and list kinds: the record's form follows the code.
inline void GameCallback(int code, int request, void* context, void* record) {
  Call call{code, request, context, record};
  if (record && (code == 50 || code == 51 || code == 80)) {
    const auto* info = static_cast<const loom::TextInfo*>(record);
    call.text = static_cast<const char*>(info->text);
    call.wide = static_cast<const char16_t*>(info->text);
  }
  if (record && code == 60) {
    call.login = true;
    call.login_record = *static_cast<const loom::LoginInfo*>(record);
  }
  if (record && code >= 2 && code <= 9) call.list_count = static_cast<ccReceivedList<char>*>(record)->count;
  Record(call);
}

inline void ChatCallback(const void*, int code, int value, const std::vector<loom::ChatToken>& tokens, void* context) {
  Call call{code, 0, context, nullptr};
  call.value = value;
  call.tokens = tokens;
  Record(call);
}

// Runs the pump until the test's condition holds, for at most the time given (a loaded machine may
// answer late; the default ceiling is generous).
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    loom::Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline bool PumpUntilCalls(size_t count, int milliseconds = 30000) {
  return PumpUntil([count] { return Calls().size() >= count; }, milliseconds);
}

class LoomTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    std::vector<const void*> keys;
    for (const auto& entry : loom::Owners()) keys.push_back(entry.first);
    for (const void* key : keys) loom::Release(key);
    // An FTP worker of this test may still be connecting and reading the transport maker: the
    // maker changes only once every worker is gone.
    loom::ftp::EndAll();
    EXPECT_TRUE(loom::ftp::WaitForWorkers(30000)) << "an FTP worker did not end";
    loom::SetServer("");
    loom::SetTransportMaker({});
    loom::SetNameLookup({});
    loom::SetIdleMs(30000);
    loom::Unreachable() = 0;
    for (auto& held : kvl::online::lists::HeldLists()) *held.useCount = 1;
    kvl::online::lists::SweepHeldLists();
    Calls().clear();
    AfterCall() = nullptr;
  }
  // A line over a scripted transport that takes no byte: what is queued stays in its outgoing queue.
  std::shared_ptr<kit::TransportScript> Stalled() {
    auto script = std::make_shared<kit::TransportScript>();
    script->send_budget = 0;
    loom::SetTransportMaker(kit::ScriptedMaker(script));
    loom::SetServer("server.test");
    return script;
  }
  // The framed bytes of every request still waiting on the key's line.
  static std::vector<std::string> Outgoing(const void* key) {
    std::vector<std::string> frames;
    loom::Owner* owner = loom::Find(key);
    if (!owner) return frames;
    std::lock_guard<std::mutex> hold(owner->line->mutex);
    for (const loom::Outgoing& o : owner->line->outgoing) frames.emplace_back(o.bytes.begin(), o.bytes.end());
    return frames;
  }
  static std::string Payload(const std::string& frame) { return frame.substr(loom::kHeaderSize); }
};

}  // namespace kvl::test
