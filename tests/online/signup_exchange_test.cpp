// The account exchange and its job: against the loopback responder (answered, closed, silent, an
// oversized or foreign reply), a job dropped while it waits, Start twice and Take early; and the
// secrets: no password, e-mail address or code in the log, the sent bytes zeroed (seen by a
// recording transport) and the thread's copy of the request wiped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "online/loom_lines.h"
#include "online/loom_transport.h"
#include "online/signup_job.h"
#include "tests/kit/scripted_transport.h"
#include "tests/kit/signup_server.h"
#include "tests/sound/device/log_capture.h"

namespace signup_exchange_test {

using namespace kvl::online::signup;
namespace loom = kvl::online::loom;

// Plain ASCII on purpose: ExpectNoSecrets searches the log for these values cut down to one byte
// per unit, which finds them only while each unit fits in a byte.
const std::u16string kPassword = u"Pw!9secret";
const std::u16string kEmail = u"ada.lane@mail.example";
const std::u16string kCode = u"905173";

// Fills only the fields its kind carries, so Check accepts the request: a Reset has no password, a
// Set has a code in place of the e-mail address, and a Signup has password and address but no
// code.
Request Good(Kind kind) {
  Request r;
  r.kind = kind;
  r.name = u"Ada_Lane";
  if (kind != Reset) r.password = kPassword;
  if (kind != Set) r.email = kEmail;
  if (kind == Set) r.code = kCode;
  r.adult = true;
  return r;
}

// No secret in any form the log could carry it.
void ExpectNoSecrets(const std::string& log) {
  for (const std::u16string& secret : {kPassword, kEmail, kCode}) {
    const std::string narrow(secret.begin(), secret.end());
    EXPECT_EQ(log.find(narrow), std::string::npos) << narrow;
  }
}

// Polls the condition for at most the time given.
template <typename Condition>
bool WaitUntil(Condition done, int milliseconds) {
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the deadline, so one that already holds gives true even with 0 milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Steps on by one unit after a hit, so overlapping hits count too: "aa" is found twice in "aaa".
// The tests use it to show that a log line was written exactly once.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SignupExchange : public testing::Test {
 protected:
  // The transport maker and the wiped hook outlive a single test, so both are cleared here.
  // Otherwise a later test that expects to reach the loopback server would get the scripted
  // transport of an earlier one.
  void TearDown() override {
    loom::SetTransportMaker({});
    SetWipedHook(nullptr);
  }
  kvl::test::LogCapture log_;
  // Stays false for the direct calls of Exchange; stopping is tested through a Job that is
  // destroyed while it runs.
  std::atomic<bool> cancel_{false};
};

TEST_F(SignupExchange, EveryKindIsAnsweredByTheResponder) {
  kvl::kit::SignupServer server;
  // 1037 must turn up as the request's parameter, and the last argument is the time limit in
  // seconds, which the silent case of the failure table shows in its message.
  const Result signup = Exchange("127.0.0.1", server.Port(), Good(Signup), 1037, cancel_, 20);
  EXPECT_EQ(signup.outcome, Ok) << signup.detail;
  EXPECT_EQ(signup.name, u"Ada_Lane");
  EXPECT_EQ(signup.player, 4242u);
  EXPECT_EQ(Exchange("127.0.0.1", server.Port(), Good(Reset), 0, cancel_, 20).outcome, Ok);
  const Result set = Exchange("127.0.0.1", server.Port(), Good(Set), 0, cancel_, 20);
  EXPECT_EQ(set.outcome, Ok);
  EXPECT_EQ(set.player, 4242u);
  const std::vector<kvl::kit::SignupRequestSeen> seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, 20);
  EXPECT_EQ(seen[0].param, 1037);
  EXPECT_EQ(seen[0].request, 10u);
  // 20 header bytes and a payload of 388: 64 for the name, 64 for the password, 256 for the e-mail
  // address and 4 for the adult flag.
  EXPECT_EQ(seen[0].bytes.size(), 408u);
  EXPECT_EQ(seen[1].type, 22);
  EXPECT_EQ(seen[2].type, 24);
}

TEST_F(SignupExchange, FailuresOfTheServerAsATable) {
  // Only the silent row runs into its time limit, so it gets 2 seconds where the others have 20.
  // An announced 69 bytes is one more than the 68 of an account's payload, the smallest length
  // that is too long.
  const struct {
    kvl::kit::SignupServerSwitches switches;
    int seconds;
    Outcome outcome;
    std::string detail;
  } cases[] = {
      {{.close_without_answer = true}, 20, Unreachable,
       "the server closed the connection before its reply (a server without sign-up?)"},
      {{.silent = true}, 2, Unreachable, "no reply in 2 seconds"},
      {{.announce_69 = true}, 20, BadReply, "a reply of 69 bytes"},
      {{.other_type = true}, 20, BadReply, "a reply of type 23, not 21 (a server without sign-up and password reset)"},
      {{.status = 7}, 20, TooYoung, ""},
  };
  for (const auto& c : cases) {
    // A new server for each row, since the switches are given when it is built.
    kvl::kit::SignupServer server(c.switches);
    const Result r = Exchange("127.0.0.1", server.Port(), Good(Signup), 0, cancel_, c.seconds);
    EXPECT_EQ(r.outcome, c.outcome) << c.detail;
    EXPECT_EQ(r.detail, c.detail);
  }
}

// Three ways to end before any byte is sent: the request fails its own check, the maker gives no
// transport, or the transport does not open.
TEST_F(SignupExchange, RefusedRequestsAndMissingConnectionsNeverSend) {
  Request young = Good(Signup);
  young.adult = false;
  // TooYoung and not Unreachable shows that the request is checked before a connection is tried;
  // no server is started here to answer on port 1.
  EXPECT_EQ(Exchange("127.0.0.1", 1, young, 0, cancel_, 20).outcome, TooYoung);
  loom::SetTransportMaker([] { return std::unique_ptr<loom::Transport>(); });
  const Result none = Exchange("127.0.0.1", 1, Good(Reset), 0, cancel_, 20);
  EXPECT_EQ(none.outcome, Unreachable);
  EXPECT_EQ(none.detail, "no connection to make");
  auto script = std::make_shared<kvl::kit::TransportScript>();
  script->refuse = true;
  loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  EXPECT_EQ(Exchange("h", 1, Good(Reset), 0, cancel_, 20).detail, "the connection failed");
  // The maker shares this script, so the change reaches the next transport as well. A transport's
  // own failure text replaces the general "the connection failed".
  script->failure = "refused by the test";
  EXPECT_EQ(Exchange("h", 1, Good(Reset), 0, cancel_, 20).detail, "refused by the test");
}

// A scripted transport that remembers where every sent byte came from, and finds out at the close
// (while the exchange still holds its message) whether those bytes were zeroed.
struct Recorded {
  std::mutex mutex;
  // Borrowed pointers into the exchange's own message, not copies. They may be read only while
  // that message exists, which is why the check for zeros happens in Close and not in the test
  // body.
  std::vector<std::pair<const unsigned char*, size_t>> sends;
  // The bytes as they were when sent, kept because the originals should be zero by the close.
  std::string sent_copy;
  bool zeroed_at_close = false;
  int closes = 0;
};

class RecordingTransport : public kvl::kit::ScriptedTransport {
 public:
  RecordingTransport(std::shared_ptr<kvl::kit::TransportScript> script, std::shared_ptr<Recorded> recorded)
      : ScriptedTransport(std::move(script)), recorded_(std::move(recorded)) {}
  ssize_t Send(const unsigned char* data, size_t size) override {
    const ssize_t n = ScriptedTransport::Send(data, size);
    std::lock_guard<std::mutex> hold(recorded_->mutex);
    // Records only what the base transport took. If it accepts a message in parts, there is one
    // entry per part and the sizes still add up to the whole message.
    if (n > 0) {
      recorded_->sends.emplace_back(data, static_cast<size_t>(n));
      recorded_->sent_copy.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    return n;
  }
  void Close() override {
    std::lock_guard<std::mutex> hold(recorded_->mutex);
    // Starts false when nothing was sent; otherwise a close without any send would count as
    // zeroed.
    bool zero = !recorded_->sends.empty();
    for (const auto& [data, size] : recorded_->sends)
      for (size_t i = 0; i < size; ++i) zero = zero && data[i] == 0;
    recorded_->zeroed_at_close = zero;
    ++recorded_->closes;
  }

 private:
  std::shared_ptr<Recorded> recorded_;
};

// Takes the type of the reply, while the responder's Answer starts from a request, whose type is
// one lower: 21 is asked for as 20. The number 10 is the one Exchange puts in its requests, and a
// reply must repeat it.
std::string AccountReply(uint16_t type, uint32_t player) {
  kvl::kit::SignupRequestSeen seen;
  seen.type = static_cast<uint16_t>(type - 1);
  seen.request = 10;
  kvl::kit::SignupServerSwitches switches;
  switches.player = player;
  return kvl::kit::SignupServer::Answer(seen, switches);
}

TEST_F(SignupExchange, SentBytesAreZeroedOnSuccessAndOnFailure) {
  // The oversized row keeps the first 8 header bytes, writes the length 0x45, which is 69, and
  // adds 8 zero bytes: 20 in all. The strings are given explicit sizes because they contain zero
  // bytes, at which a plain literal would end.
  const struct {
    const char* what;
    std::string reply;
    bool close;
    Outcome outcome;
  } cases[] = {
      {"answered", AccountReply(21, 7), false, Ok},
      {"closed", "", true, Unreachable},
      {"oversized", AccountReply(21, 7).substr(0, 8) + std::string("\0\0\0\x45", 4) + std::string(8, '\0'), false,
       BadReply},
  };
  for (const auto& c : cases) {
    auto script = std::make_shared<kvl::kit::TransportScript>();
    auto recorded = std::make_shared<Recorded>();
    // The whole reply is queued before the exchange starts, so the outcome does not depend on
    // timing between threads.
    script->Feed(c.reply);
    if (c.close) script->Close();
    // The lambda and the transport share ownership of the record, so it can still be read after
    // the exchange has destroyed its transport.
    loom::SetTransportMaker([script, recorded] { return std::make_unique<RecordingTransport>(script, recorded); });
    const Result r = Exchange("h", 1, Good(Signup), 0, cancel_, 5);
    EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.detail;
    EXPECT_EQ(recorded->sent_copy.size(), 408u) << c.what;
    // The first three units of the password, low byte first. Finding them proves that the secret
    // really was in the sent bytes, without which the check for zeros would say little.
    EXPECT_NE(recorded->sent_copy.find(std::string("P\0w\0!\0", 6)), std::string::npos) << c.what;
    EXPECT_TRUE(recorded->zeroed_at_close) << c.what;
    EXPECT_EQ(recorded->closes, 1) << c.what;
    if (c.outcome == BadReply) {
      EXPECT_TRUE(script->incoming.empty());  // the 20 header bytes only were fed
    }
  }
}

TEST_F(SignupExchange, AnOversizedReplyIsNotReadOn) {
  auto script = std::make_shared<kvl::kit::TransportScript>();
  std::string reply = AccountReply(21, 7).substr(0, 20);
  // Byte 11 is the lowest of the big-endian length in bytes 8 to 11. The account reply has 68
  // there with zeros above it, so this one byte makes the length 69.
  reply[11] = 69;
  script->Feed(reply + std::string(69, 'x'));
  loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  const Result r = Exchange("h", 1, Good(Signup), 0, cancel_, 5);
  EXPECT_EQ(r.outcome, BadReply);
  EXPECT_EQ(r.detail, "a reply of 69 bytes");
  // The 69 payload bytes are all still waiting: the exchange judged the reply by its header and
  // read no further.
  EXPECT_EQ(script->incoming.size(), 69u);
}

TEST_F(SignupExchange, AJobRunsOnceLogsAndWipesItsCopy) {
  // Static, so that the hook's lambda can reach them without capturing anything. Their values
  // outlast a run of the test, hence the reset below.
  static std::atomic<int> wiped_checks{0};
  static std::atomic<bool> copy_clean{false};
  wiped_checks = 0;
  SetWipedHook([](const Request& copy) {
    // The name is expected to survive the wipe, as the job's closing log line still quotes it.
    copy_clean = copy.password.empty() && copy.email.empty() && copy.code.empty() && copy.name == u"Ada_Lane";
    ++wiped_checks;
  });
  // The server holds its answer, so the second start surely meets a running job.
  kvl::kit::SignupServerSwitches held;
  held.hold_answer = true;
  kvl::kit::SignupServer server(held);
  Job job;
  const Result early = job.Take();
  EXPECT_EQ(early.outcome, Unreachable);
  EXPECT_FALSE(job.Done());
  job.Start("127.0.0.1", server.Port(), Good(Signup), 9);
  // Must be ignored while the first job runs. The checks below would otherwise find a second
  // request at the server and a second "sent" line in the log.
  job.Start("127.0.0.1", server.Port(), Good(Signup), 9);
  const Result before = job.Take();  // before the end: the empty result
  EXPECT_TRUE(before.name.empty());
  // Has to come before the wait, because the job cannot finish while the server holds its answer.
  server.Release();
  ASSERT_TRUE(WaitUntil([&] { return job.Done(); }, 30000));
  EXPECT_FALSE(job.Running());
  const Result r = job.Take();
  EXPECT_EQ(r.outcome, Ok);
  EXPECT_EQ(r.name, u"Ada_Lane");
  // Take hands the result over and clears the finished state, so a result is collected once.
  EXPECT_FALSE(job.Done());
  EXPECT_EQ(server.Requests().size(), 1u);
  // Read straight after the job is done and without polling, so the wipe must happen before the
  // job reports its end.
  EXPECT_EQ(wiped_checks.load(), 1);
  EXPECT_TRUE(copy_clean.load());

  const std::string port = std::to_string(server.Port());
  const std::string text = log_.Text();
  EXPECT_EQ(Count(text, "online: sign-up of \"Ada_Lane\" sent to 127.0.0.1:" + port), 1u);
  EXPECT_EQ(Count(text, "online: sign-up of \"Ada_Lane\" done, player 4242"), 1u);
  ExpectNoSecrets(text);
}

TEST_F(SignupExchange, JobLinesForRefusalsResetsAndOddNames) {
  kvl::kit::SignupServer server;
  {
    Job job;
    Request young = Good(Signup);
    young.adult = false;
    // The last letter lies outside ASCII and is logged as "?", which the expected line below
    // shows.
    young.name = u"Zo\u00EB";
    job.Start("127.0.0.1", server.Port(), young, 0);
    ASSERT_TRUE(WaitUntil([&] { return job.Done(); }, 30000));
    EXPECT_EQ(job.Take().outcome, TooYoung);
    job.Start("127.0.0.1", server.Port(), Good(Reset), 0);  // done, so it can start anew
    ASSERT_TRUE(WaitUntil([&] { return job.Done(); }, 30000));
    EXPECT_EQ(job.Take().outcome, Ok);
  }
  const std::string text = log_.Text();
  // 7 is the number of TooYoung. This refusal has no detail, so the line ends right after the
  // bracket; with one, a colon and the text would follow.
  EXPECT_NE(text.find("online: sign-up of \"Zo?\" refused (7)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("online: reset code for \"Ada_Lane\" answered"), std::string::npos);
  ExpectNoSecrets(text);
}

TEST_F(SignupExchange, ADroppedJobStopsAndStoresNothing) {
  kvl::kit::SignupServer server({.silent = true});
  {
    Job job;
    job.Start("127.0.0.1", server.Port(), Good(Set), 0);
    // Waits until the request has arrived, so the job is dropped while it waits for the reply and
    // not before it has sent anything.
    ASSERT_TRUE(server.WaitForRequests(1, 30000));
  }
  // Polled, so the test does not depend on the line being in the log by the time the job's
  // destructor returns. 100 is the number of Unreachable.
  ASSERT_TRUE(WaitUntil([&] { return log_.Has("online: new password for \"Ada_Lane\" refused (100): stopped"); }, 30000))
      << log_.Text();
  ExpectNoSecrets(log_.Text());
}

TEST_F(SignupExchange, CancelWhileConnectingEndsTheOpen) {
  auto script = std::make_shared<kvl::kit::TransportScript>();
  // Holds the transport in its opening, so the job can end only through the cancel that its
  // destruction causes. The failure text then has to reach the log as the detail.
  script->hold_open = true;
  script->failure = "stopped while connecting";
  loom::SetTransportMaker(kvl::kit::ScriptedMaker(script));
  {
    Job job;
    job.Start("h", 1, Good(Reset), 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return log_.Has("refused (100): stopped while connecting"); }, 30000)) << log_.Text();
}

}  // namespace signup_exchange_test
