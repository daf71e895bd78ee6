// The reply pump on the fixed clock of a scripted run: a pass waits for the answers the game is
// owed, with what the server sent behind them, so that they reach the game at the same pass on a
// busy machine as on an idle one; a wait that runs out is not repeated until all has settled.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/kells_core.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "online/loom_pump.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/kit/scripted_transport.h"
#include "tests/online/loom_fixture.h"

namespace kvl::test {
namespace {

constexpr uint32_t kJoin = 5;

class LoomFixedClock : public LoomTest {
 protected:
  void TearDown() override {
    if (server_.joinable()) server_.join();
    loom::SetFixedClockWaitMs(20000);
    LoomTest::TearDown();
  }
  // A chat line over its own script.
  std::shared_ptr<kit::TransportScript> ChatLine(const void* key) {
    auto script = std::make_shared<kit::TransportScript>();
    loom::SetTransportMaker(kit::ScriptedMaker(script));
    loom::SetServer("server.test");
    EXPECT_TRUE(loom::ChatConnect(key, nullptr, 1, ChatCallback));
    return script;
  }
  // The server's side, on a thread of its own: once the join request has been sent whole, its
  // answer and a push behind it, a few bytes at a time.
  void AnswerLater(std::shared_ptr<kit::TransportScript> script, uint32_t request) {
    const size_t whole = loom::kHeaderSize + loom::ChatPayload(kJoin, {}).size();
    server_ = std::thread([script, request, whole] {
      if (!script->WaitFor([whole](const kit::TransportScript& s) { return s.sent.size() >= whole; }, 5000)) return;
      kit::Frame push;
      push.type = loom::kChatPush;
      push.payload = kit::LoomServer::Push();
      {
        std::lock_guard<std::mutex> hold(script->mutex);
        script->piece = 7;
      }
      script->Feed(kit::ReplyFrame(loom::kChatReply, 0, request, kit::ChatMessage(54, {})) + push.Bytes());
    });
  }
  std::thread server_;
};

std::vector<int> Values() {
  std::vector<int> values;
  for (const Call& c : Calls()) values.push_back(c.value);
  return values;
}

TEST_F(LoomFixedClock, APassWaitsForTheAnswerAndWhatCameWithIt) {
  ASSERT_TRUE(kvl::FixedClock());
  int key = 0;
  auto script = ChatLine(&key);
  const uint32_t request = loom::ChatRequest(&key, kJoin, {}, nullptr);
  ASSERT_NE(request, 0u);
  EXPECT_FALSE(loom::Settled());
  AnswerLater(script, request);
  loom::Pump();  // one pass
  EXPECT_EQ(Values(), (std::vector<int>{54, 19}));
  EXPECT_TRUE(loom::Settled());
}

TEST_F(LoomFixedClock, AWaitThatRanOutWaitsNoMoreUntilAllHasSettled) {
  loom::SetFixedClockWaitMs(1000);
  int silent = 0, answering = 0;
  ChatLine(&silent);
  ASSERT_NE(loom::ChatRequest(&silent, kJoin, {}, nullptr), 0u);
  loom::Pump();  // waits its second and gives up
  EXPECT_TRUE(Calls().empty());

  // The silent line still owes its answer: the passes after go on at once.
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 3; ++pass) loom::Pump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(Calls().empty());

  // Once it is gone and a pass found nothing owed, passes wait again.
  loom::Release(&silent);
  loom::Pump();
  auto script = ChatLine(&answering);
  const uint32_t request = loom::ChatRequest(&answering, kJoin, {}, nullptr);
  AnswerLater(script, request);
  loom::Pump();
  EXPECT_EQ(Values(), (std::vector<int>{54, 19}));
}

}  // namespace
}  // namespace kvl::test
