// Connection lines against the kit's loopback server (127.0.0.1, a port the system picks) and a
// scripted transport: replies assembled from any pieces, the checks that end a line with their
// reasons, end notices, release, the host an upload goes to, the idle limit and the reply cap.
#include "online/loom_lines.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log_keeper.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "online/loom_requests.h"
#include "online/loom_transport.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/online/loom_fixture.h"
#include "tests/support/loopback_ftp.h"

namespace kvl::test {
namespace {

using loom::Kind;

// Waits (without pumping) until the key's line queued its end notice; the reason it logged.
std::string EndReason(const void* key, int milliseconds = 30000) {
  loom::Owner* owner = loom::Find(key);
  if (!owner) return "no connection";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> hold(owner->line->mutex);
      for (const loom::Reply& r : owner->line->replies) {
        if (r.type != loom::kEndNotice) continue;
        for (const std::string& text : owner->line->log_lines) {
          const size_t at = text.find(" ended: ");
          if (at != std::string::npos) return text.substr(at + 8);
        }
        return "no reason logged";
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return "still open";
}

std::vector<int> Codes() {
  std::vector<int> codes;
  for (const Call& c : Calls()) codes.push_back(c.code);
  return codes;
}

using LoomLines = LoomTest;

TEST_F(LoomLines, LoginAnsweredInOneByteWrites) {
  kit::LoomServer server({.one_byte_writes = true});
  loom::SetServer("127.0.0.1");
  int key = 0, context = 0;
  ASSERT_TRUE(loom::Connect(&key, Kind::Login, nullptr, server.Port(), GameCallback));
  loom::Login(&key, 9, u"ada", u"secret", &context);
  ASSERT_TRUE(PumpUntilCalls(1));
  const Call& call = Calls()[0];
  EXPECT_EQ(call.code, 60);
  EXPECT_EQ(call.request, 10);
  EXPECT_EQ(call.context, &context);
  EXPECT_EQ(call.login_record.playerId, 7u);
  EXPECT_EQ(call.login_record.customerId, 8u);
  EXPECT_EQ(std::u16string(call.login_record.email), u"ada@example.com");
  EXPECT_EQ(call.login_record.words[2], 60u);
  EXPECT_EQ(loom::Find(&key)->pending.count(10), 0u);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].type, 8);
  EXPECT_EQ(requests[0].param, 9);
  EXPECT_EQ(requests[0].sequence, 10u);
}

TEST_F(LoomLines, RepliesThatEndTheLine) {
  struct Case {
    const char* name;
    kit::LoomServerSwitches switches;
    uint32_t length;  // a news reply of this many bytes when not 0 (or the switches' answer)
    int requests;
    std::vector<int> codes;
    const char* reason;  // null: the line stays open
  };
  const std::vector<Case> cases = {
      {"empty reply", {}, 0, 1, {50}, nullptr},
      {"largest reply", {}, 0x100000, 1, {50}, nullptr},
      {"oversized", {.oversized = true}, 0, 1, {-4}, "a reply of 1048577 bytes"},
      {"wrong lead", {.wrong_lead = true}, 0, 1, {-4}, "a reply that does not start \"Ls\""},
      {"out of order", {.out_of_order = true}, 0, 2, {-4}, "a reply to no request (11)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    kit::LoomServer server(c.switches);
    if (std::string(c.name) == "empty reply" || c.length) {
      const uint32_t length = c.length;
      server.SetAnswer([length](const kit::LoomRequest& r) {
        return kit::ReplyFrame(4, 0, r.request, std::string(length, 'n'));
      });
    }
    loom::SetServer("127.0.0.1");
    int key = 0;
    ASSERT_TRUE(loom::Connect(&key, Kind::News, nullptr, server.Port(), GameCallback));
    for (int i = 0; i < c.requests; ++i) loom::News(&key, loom::kServerNews, 0, nullptr, nullptr);
    if (c.reason) {
      EXPECT_EQ(EndReason(&key), c.reason);
      ASSERT_TRUE(PumpUntilCalls(c.codes.size()));
    } else {
      ASSERT_TRUE(PumpUntilCalls(c.codes.size()));
      EXPECT_EQ(Calls()[0].text.size(), c.length);
    }
    EXPECT_EQ(Codes(), c.codes);
    // A line that ended after no reply counts as not reaching the server.
    EXPECT_EQ(loom::Unreachable().load(), c.reason && c.codes == std::vector<int>{-4} ? 1 : 0);
  }
}

TEST_F(LoomLines, PushesBetweenRepliesDoNotDisturbTheMatching) {
  kit::LoomServer server({.push_after_reply = true});
  loom::SetServer("127.0.0.1");
  int key = 0;
  ASSERT_TRUE(loom::ChatConnect(&key, nullptr, server.Port(), ChatCallback));
  const std::vector<loom::ChatToken> tokens = {{loom::ChatToken::Narrow, "hello", u""}};
  EXPECT_EQ(loom::ChatRequest(&key, 5, tokens, nullptr), 10u);
  EXPECT_EQ(loom::ChatRequest(&key, 6, tokens, nullptr), 11u);
  ASSERT_TRUE(PumpUntilCalls(4));
  std::vector<int> values;
  for (const Call& c : Calls()) {
    EXPECT_EQ(c.code, 100);
    values.push_back(c.value);
  }
  EXPECT_EQ(values, (std::vector<int>{5, 19, 6, 19}));
  ASSERT_EQ(Calls()[1].tokens.size(), 2u);
  EXPECT_EQ(Calls()[1].tokens[0].narrow, "42");
  EXPECT_EQ(Calls()[1].tokens[1].wide, u"hi");
  EXPECT_EQ(Calls()[0].tokens[0].narrow, "hello");
  EXPECT_EQ(loom::Find(&key)->line->stop.load(), false);
}

TEST_F(LoomLines, EndNoticesSayWhetherTheServerWasReached) {
  // A refused port: one end notice, counted once for the error queue.
  loom::SetServer("127.0.0.1");
  int refused = 0;
  ASSERT_TRUE(loom::Connect(&refused, Kind::Login, nullptr, kvl::test::FreeLoopbackPort(), GameCallback));
  ASSERT_TRUE(PumpUntilCalls(1));
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(Codes(), std::vector<int>{-4});
  EXPECT_EQ(loom::Unreachable().load(), 1);
  EXPECT_TRUE(loom::TakeUnreachable());
  EXPECT_FALSE(loom::TakeUnreachable());

  // A close after an answer: the notice does not count.
  Calls().clear();
  kit::LoomServer server({.close_after = 1});
  int key = 0;
  ASSERT_TRUE(loom::Connect(&key, Kind::Login, nullptr, server.Port(), GameCallback));
  loom::Login(&key, 0, u"ada", u"pw", nullptr);
  EXPECT_EQ(EndReason(&key), "closed by the server");
  ASSERT_TRUE(PumpUntilCalls(2));
  EXPECT_EQ(Codes(), (std::vector<int>{60, -4}));
  EXPECT_EQ(loom::Unreachable().load(), 0);
}

TEST_F(LoomLines, ReleaseEndsALineWithoutANotice) {
  // While connecting.
  auto script = std::make_shared<kit::TransportScript>();
  script->hold_open = true;
  loom::SetTransportMaker(kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  int key = 0;
  ASSERT_TRUE(loom::Connect(&key, Kind::News, nullptr, 1, GameCallback));
  loom::Release(&key);
  EXPECT_TRUE(script->WaitFor([](const kit::TransportScript& s) { return s.open_ended; }, 30000));
  PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(Calls().empty());

  // A callback that releases its own connection drops the rest of its batch.
  auto replies = std::make_shared<kit::TransportScript>();
  loom::SetTransportMaker(kit::ScriptedMaker(replies));
  ASSERT_TRUE(loom::Connect(&key, Kind::News, nullptr, 1, GameCallback));
  for (int i = 0; i < 3; ++i) loom::News(&key, loom::kServerNews, 0, nullptr, nullptr);
  replies->Feed(kit::ReplyFrame(4, 0, 10, "a") + kit::ReplyFrame(4, 0, 11, "b") + kit::ReplyFrame(4, 0, 12, "c"));
  loom::Owner* owner = loom::Find(&key);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t queued = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(owner->line->mutex);
      queued = owner->line->replies.size();
    }
    if (queued == 3 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(queued, 3u) << "the line's thread queued the three replies within 30 s";
  AfterCall() = [&key](const Call&) { loom::Release(&key); };
  loom::Pump();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].text, "a");
  EXPECT_EQ(loom::Find(&key), nullptr);
}

TEST_F(LoomLines, AnUploadGoesToTheConfiguredServerWhateverHostIsNamed) {
  kit::LoomServer server;
  loom::SetServer("127.0.0.1");
  int key = 0;
  ASSERT_TRUE(loom::Connect(&key, Kind::Upload, "uploads.elsewhere.test", server.Port(), GameCallback));
  EXPECT_EQ(loom::Find(&key)->line->host, "127.0.0.1");
  loom::SetSessionInfo(&key, 0, 1, 2, u"pw");
  loom::Queue(*loom::Find(&key), 200, 0, std::vector<unsigned char>(60), nullptr);
  ASSERT_TRUE(server.WaitForRequests(1, 30000));
  ASSERT_TRUE(PumpUntilCalls(1));
  EXPECT_EQ(Calls()[0].code, 80);
  EXPECT_EQ(Calls()[0].text, "upload granted");

  // A login asked for the host the server advertised goes there; any other host gives the server.
  loom::Advertised()["LoginServer"] = "127.0.0.1";
  int login = 0;
  ASSERT_TRUE(loom::Connect(&login, Kind::Login, "127.0.0.1", server.Port(), GameCallback));
  EXPECT_EQ(loom::Find(&login)->line->host, "127.0.0.1");
  loom::SetServer("localhost");
  loom::Advertised()["LoginServer"] = "127.0.0.1";
  ASSERT_TRUE(loom::Connect(&login, Kind::Login, "10.1.2.3", server.Port(), GameCallback));
  EXPECT_EQ(loom::Find(&login)->line->host, "localhost");
  EXPECT_FALSE(loom::Connect(&login, Kind::Chat, nullptr, server.Port(), GameCallback));
  EXPECT_NE(loom::Find(&login), nullptr);  // a chat kind leaves the key's connection alone
  loom::SetServer("");
  EXPECT_FALSE(loom::Connect(&login, Kind::Login, nullptr, server.Port(), GameCallback));
  EXPECT_EQ(loom::Find(&login), nullptr);
}

TEST_F(LoomLines, ASilentServerEndsABusyLineButNotAnIdleOne) {
  kit::LoomServer server({.silent = true});
  loom::SetServer("127.0.0.1");
  loom::SetIdleMs(150);
  int busy = 0, idle = 0;
  ASSERT_TRUE(loom::Connect(&busy, Kind::Login, nullptr, server.Port(), GameCallback));
  ASSERT_TRUE(loom::ChatConnect(&idle, nullptr, server.Port(), ChatCallback));
  loom::Login(&busy, 0, u"ada", u"pw", nullptr);
  EXPECT_EQ(EndReason(&busy), "the server sent nothing for too long");
  EXPECT_EQ(EndReason(&idle, 300), "still open");
  ASSERT_TRUE(PumpUntilCalls(1));
  EXPECT_EQ(Codes(), std::vector<int>{-4});
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A server that answers the news connection's first request and then never answers, on the same
// line: either it trickles header-only pushes, each with its own status, about 2,000 a second, or
// it trickles the answer itself, a byte at a time. Either way the request ends by its own time, with
// the end notice the game shows as its server error, and standard error takes only so many of the
// pushes' lines. The trickle is a bounded loop of the test's own.
TEST_F(LoomLines, ATricklingServerDoesNotHoldARequest) {
  struct Case {
    const char* name;
    bool pushes;  // else the answer's bytes
    int idleMs;
  };
  for (const Case c : {Case{"pushes", true, 2000}, Case{"answer", false, 500}}) {
    SCOPED_TRACE(c.name);
    Reset();
    kit::LoomServer server;
    std::atomic<int> answered{0};
    server.SetAnswer([&answered, &c](const kit::LoomRequest& request) {
      if (answered++ == 0) return kit::LoomServer::AnswerByType(request, {});
      if (c.pushes) return std::string();
      kit::Frame head;  // an answer of 4,096 bytes, of which one comes now
      head.type = 2;
      head.request = request.request;
      head.length = 4096;
      return head.Bytes() + "x";
    });
    loom::SetServer("127.0.0.1");
    loom::SetIdleMs(c.idleMs);
    int news = 0;
    ASSERT_TRUE(loom::Connect(&news, Kind::News, nullptr, server.Port(), GameCallback));
    const char guid[16] = {};
    loom::News(&news, loom::kServerDetails, 9, guid, nullptr);
    loom::News(&news, loom::kGameNews, 9, guid, nullptr);
    ASSERT_TRUE(server.WaitForRequests(2, 30000));

    std::atomic<bool> done{false};
    std::atomic<uint64_t> sent{0};
    std::thread trickle([&server, &done, &sent, &c] {
      const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (uint16_t status = 1; !done.load() && std::chrono::steady_clock::now() < stop;) {
        std::string bytes;
        if (c.pushes) {
          for (int i = 0; i < 4; ++i, ++status) {
            kit::Frame push;
            push.type = loom::kChatPush;
            push.status = status;
            bytes += push.Bytes();
          }
        } else {
          bytes = "x";
        }
        server.Send(bytes);
        sent += c.pushes ? 4 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pushes ? 2 : 100));
      }
    });
    testing::internal::CaptureStderr();
    const bool ended = PumpUntil([] { return !Codes().empty() && Codes().back() == -4; }, 30000);
    done = true;
    trickle.join();
    kvl::FlushLogRepeats();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << err.substr(0, 4000);
    EXPECT_EQ(Codes().size(), 2u);  // the first answer, then the end
    const bool idle = err.find("ended: the server sent nothing for too long") != std::string::npos;
    const bool late = err.find("ended: request 11 was not answered within " +
                               std::to_string(c.idleMs * loom::kAnswerSpans) + " ms") != std::string::npos;
    EXPECT_TRUE(c.pushes ? idle || late : late || idle) << err.substr(0, 4000);
    if (c.pushes) {
      ASSERT_GT(sent.load(), uint64_t{4} * kvl::kErrLinesOfAKind) << "the trickle was too slow to show the bound";
      EXPECT_LE(CountOf(err, "news reply type 302"), kvl::kErrLinesOfAKind);
      EXPECT_NE(err.find("(standard error left out "), std::string::npos);
    }
  }
}

// What a pass on the fixed clock waits for, seen here without the fixed clock, where the pump never
// waits: a line owes nothing once the answer and the bytes that came with it are read, and an
// ended line nothing at all.
TEST_F(LoomLines, ALineOwesNothingOnceItsAnswerAndWhatCameWithItAreRead) {
  EXPECT_TRUE(loom::Settled());
  auto script = std::make_shared<kit::TransportScript>();
  loom::SetTransportMaker(kit::ScriptedMaker(script));
  loom::SetServer("server.test");
  int key = 0;
  ASSERT_TRUE(loom::ChatConnect(&key, nullptr, 1, ChatCallback));
  const uint32_t request = loom::ChatRequest(&key, 5, {}, nullptr);
  EXPECT_FALSE(loom::Settled());
  loom::Pump();
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(loom::AwaitSettled(50));

  const size_t whole = loom::kHeaderSize + loom::ChatPayload(5, {}).size();
  ASSERT_TRUE(script->WaitFor([whole](const kit::TransportScript& s) { return s.sent.size() >= whole; }, 30000));
  kit::Frame push;
  push.type = loom::kChatPush;
  push.payload = kit::LoomServer::Push();
  {
    std::lock_guard<std::mutex> hold(script->mutex);
    script->piece = 3;
  }
  script->Feed(kit::ReplyFrame(loom::kChatReply, 0, request, kit::ChatMessage(54, {})) + push.Bytes());
  ASSERT_TRUE(loom::AwaitSettled(5000));
  loom::Pump();
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].value, 54);
  EXPECT_EQ(Calls()[1].value, 19);

  auto refused = std::make_shared<kit::TransportScript>();
  refused->refuse = true;
  loom::SetTransportMaker(kit::ScriptedMaker(refused));
  int gone = 0;
  ASSERT_TRUE(loom::ChatConnect(&gone, nullptr, 1, ChatCallback));
  ASSERT_TRUE(loom::AwaitSettled(5000));
  loom::Pump();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2].code, -4);
}

// The replies waiting for the pump are capped by bytes, a header counting, and by count, however
// small: a server that pushes header-only replies without end ends its line.
TEST_F(LoomLines, RepliesTheGameHasNotTakenAreCapped) {
  struct Case {
    size_t payload;
    size_t fed;
    const char* reason;
    size_t queued;  // pushes left waiting when the line ended
  };
  const Case cases[] = {
      {0x100000, 17, "the replies waiting for the game passed 16 MiB", 15},  // 16 would pass with their headers
      {0, loom::kMostQueuedReplies + 50, "the replies waiting for the game passed 4096", loom::kMostQueuedReplies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Reset();
    auto script = std::make_shared<kit::TransportScript>();
    loom::SetTransportMaker(kit::ScriptedMaker(script));
    loom::SetServer("server.test");
    int key = 0;
    ASSERT_TRUE(loom::ChatConnect(&key, nullptr, 1, ChatCallback));
    kit::Frame push;
    push.type = loom::kChatPush;
    push.payload = std::string(c.payload, 'x');
    const std::string frame = push.Bytes();
    std::string bytes;
    for (size_t i = 0; i < c.fed; ++i) bytes += frame;
    script->Feed(bytes);
    EXPECT_EQ(EndReason(&key), c.reason);
    std::lock_guard<std::mutex> hold(loom::Find(&key)->line->mutex);
    EXPECT_EQ(loom::Find(&key)->line->replies.size(), c.queued + 1);  // and the end notice
    EXPECT_LE(loom::Find(&key)->line->queued_bytes, loom::kMostQueuedReplyBytes);
  }
}

TEST_F(LoomLines, SocketTransportOnLoopback) {
  loom::SocketTransport idle;
  EXPECT_EQ(idle.Wait(false, 0), -1);  // not open

  std::atomic<bool> stop{false};
  auto server = std::make_unique<kit::LoomServer>();
  loom::SetNameLookup([](const std::string&) { return std::string(); });  // an empty answer refuses nothing
  loom::SocketTransport socket;
  ASSERT_TRUE(socket.Open("127.0.0.1", server->Port(), stop)) << socket.Failure();
  ASSERT_TRUE(server->WaitForAccepted(1, 30000));

  // Stopped, it connects to nothing, though this server would take the connection at once.
  std::atomic<bool> stopped_flag{true};
  loom::SocketTransport stopped;
  EXPECT_FALSE(stopped.Open("127.0.0.1", server->Port(), stopped_flag)) << "a stopped open connected";
  EXPECT_EQ(stopped.Failure(), "") << "stopped before any failure";
  EXPECT_EQ(stopped.Wait(false, 0), -1) << "a stopped open left a socket";

  server.reset();  // the peer closes
  unsigned char byte = 0;
  ssize_t n = -2;
  for (int i = 0; i < 50 && n == -2; ++i)
    if (socket.Wait(false, 100) & 1) n = socket.Receive(&byte, 1);
  EXPECT_EQ(n, 0);

  // A refusing hook ends every line before the resolver runs, with its text as the reason.
  loom::SetNameLookup([](const std::string&) { return std::string("not on the list"); });
  loom::SetServer("127.0.0.1");
  int key = 0;
  ASSERT_TRUE(loom::Connect(&key, Kind::News, nullptr, 1, GameCallback));
  EXPECT_EQ(EndReason(&key), "the server could not be reached: the name \"127.0.0.1\" was not found (not on the list)");
}

}  // namespace
}  // namespace kvl::test
