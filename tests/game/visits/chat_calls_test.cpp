// The chat and vote calls against the kit's loopback server: what each command sends, what the game
// receives as argument records, released and never-connected handles, and the vote's identifier.
#include "game/visits/chat_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/visits/online_shims.h"
#include "host/arena.h"
#include "host/string_words.h"
#include "online/loom_chat.h"
#include "online/loom_frame.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/online/loom_fixture.h"
#include "tests/sound/device/log_capture.h"

namespace {

namespace loom = kvl::online::loom;
using kvl::kit::LoomServer;

// What the game's callback got, copied while the vector lived.
struct Received {
  int code;
  struct Arg {
    std::string narrow;
    std::u16string wide;
    int32_t value;
  };
  std::vector<Arg> args;
};
std::vector<Received> gReceived;

void GameChat(int code, void*, const ArgumentVector* vector) {
  Received r{code, {}};
  for (uint32_t i = 0; i < vector->size; ++i) {
    const Argument* a = vector->at(i);
    r.args.push_back({std::string(kvl::slots::NarrowText(a->narrow), kvl::slots::Length(a->narrow)),
                      std::u16string(kvl::slots::WideText(a->wide), kvl::slots::Length(a->wide)),
                      static_cast<int32_t>(a->word)});
  }
  gReceived.push_back(r);
}

struct Sent {
  int32_t code;
  std::vector<loom::ChatToken> tokens;
};

// The chat requests the server got, decoded.
std::vector<Sent> ChatSent(const LoomServer& server) {
  std::vector<Sent> sent;
  for (const kvl::kit::LoomRequest& r : server.Requests()) {
    if (r.type != loom::kChatRequest) continue;
    Sent s{};
    loom::ChatParse(reinterpret_cast<const unsigned char*>(r.payload.data()), r.payload.size(), s.code, s.tokens);
    sent.push_back(s);
  }
  return sent;
}

class ChatCalls : public kvl::test::LoomTest {
 protected:
  void SetUp() override {
    LoomTest::SetUp();
    gReceived.clear();
    loom::SetServer("127.0.0.1");
    handle_ = static_cast<ChatHandle*>(online_callee::OperatorNew(12));
    online_callee::ChatCtor(handle_);
  }
  void TearDown() override {
    online_callee::ChatDtor(handle_, 1);
    LoomTest::TearDown();
  }
  uint32_t Number() const { return kvl::ArenaOffset(handle_); }
  ChatHandle* handle_ = nullptr;
};

TEST_F(ChatCalls, CommandsGoOutUnderTheirCodesWithTheirTokens) {
  LoomServer server;
  ASSERT_EQ(online_callee::ChatConnect(handle_, nullptr, server.Port(), GameChat, "ignored"), 1);
  EXPECT_EQ(handle_->connected, 1u);
  uint32_t text = 0, none = 0;
  online_callee::WStringCtorFrom(&text, u"hello");
  kvl::test::LogCapture log;
  docommand_callee::ChatSay(Number(), &text, 1, nullptr);
  docommand_callee::ChatRoomShout(Number(), &text, 0, nullptr);
  online_callee::ChatMovePlayer(handle_, -5, 0, 12, nullptr);
  docommand_callee::ChatPage(Number(), &none, nullptr);
  docommand_callee::ChatGoto(Number(), &text, nullptr);
  ASSERT_TRUE(server.WaitForRequests(5, 30000));
  const auto sent = ChatSent(server);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].code, 18);
  ASSERT_EQ(sent[0].tokens.size(), 1u);
  EXPECT_EQ(sent[0].tokens[0].wide, u"hello");
  EXPECT_EQ(sent[1].code, 22);
  EXPECT_EQ(sent[2].code, 4);
  ASSERT_EQ(sent[2].tokens.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[2].tokens[i].kind, loom::ChatToken::Narrow);
  EXPECT_EQ(sent[2].tokens[0].narrow, "-5");
  EXPECT_EQ(sent[2].tokens[1].narrow, "0");
  EXPECT_EQ(sent[2].tokens[2].narrow, "12");
  EXPECT_EQ(sent[3].code, 31);  // a holder of word 0: an empty name, said nothing of
  ASSERT_EQ(sent[3].tokens.size(), 1u);
  EXPECT_EQ(sent[3].tokens[0].kind, loom::ChatToken::Wide);
  EXPECT_EQ(sent[3].tokens[0].wide, u"");
  EXPECT_EQ(sent[4].code, 82);
  EXPECT_FALSE(log.Has("online: chat:"));
  kvl::slots::Release(&text);

  // A room word of 0 is not sent.
  MslCharString room{};
  chat_satellite_callee::ChatRoomInfo(handle_, &room, nullptr);
  EXPECT_TRUE(log.Has("online: chat: a room word (0x00000000) that names no representation, not sent"));
}

// The password sent at player creation reaches the server, and every copy the sending made is
// wiped: the tokens (sizes kept, every unit zero), whether or not a connection took them, and the
// payload, built at its final size so that no outgrown buffer keeps a copy.
TEST_F(ChatCalls, APlayerIsCreatedWithItsPasswordWipedFromTheCopies) {
  LoomServer server;
  ASSERT_EQ(online_callee::ChatConnect(handle_, nullptr, server.Port(), GameChat, ""), 1);
  uint32_t name = 0, password = 0;
  online_callee::WStringCtorFrom(&name, u"Ann");
  online_callee::WStringCtorFrom(&password, u"pw");  // short: a moved string would copy it
  online_callee::ChatCreatePlayer(handle_, &name, 7, 8, &password, nullptr);
  ASSERT_TRUE(server.WaitForRequests(1, 30000));
  const auto sent = ChatSent(server);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 0);
  ASSERT_EQ(sent[0].tokens.size(), 4u);
  EXPECT_EQ(sent[0].tokens[0].wide, u"Ann");
  EXPECT_EQ(sent[0].tokens[2].wide, u"pw");
  EXPECT_EQ(sent[0].tokens[3].narrow, "8");
  kvl::slots::Release(&name);
  kvl::slots::Release(&password);

  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    std::vector<loom::ChatToken> tokens(2);
    tokens[0].kind = loom::ChatToken::Wide;
    tokens[0].wide = u"a long password that no string keeps in place";
    tokens[1].narrow = std::string("\xff-secret", 8);
    const std::vector<unsigned char> payload = loom::ChatPayload(0, tokens);
    EXPECT_EQ(payload.capacity(), payload.size());
    const int other = 0;
    EXPECT_EQ(loom::ChatRequestSecret(connected ? static_cast<const void*>(handle_) : &other, 0, tokens, nullptr) != 0,
              connected);
    EXPECT_EQ(tokens[0].wide, std::u16string(45, u'\0'));
    EXPECT_EQ(tokens[1].narrow, std::string(8, '\0'));
  }
  ASSERT_TRUE(server.WaitForRequests(2, 30000));
  EXPECT_EQ(ChatSent(server)[1].tokens[0].wide, u"a long password that no string keeps in place");
}

TEST_F(ChatCalls, MessagesReachTheGameAsArgumentRecords) {
  LoomServer server;
  ASSERT_EQ(chat_satellite_callee::ChatConnect(handle_, nullptr, server.Port(), GameChat, nullptr), 1);
  ASSERT_TRUE(server.WaitForAccepted(1, 30000));
  const size_t live = kvl::slots::LiveCount();
  kvl::kit::Frame push;
  push.type = loom::kChatPush;
  push.payload = LoomServer::Push();  // code 19, narrow 42, wide hi
  server.Send(push.Bytes());
  ASSERT_TRUE(kvl::test::PumpUntil([] { return !gReceived.empty(); }));
  ASSERT_EQ(gReceived[0].code, 100);
  ASSERT_EQ(gReceived[0].args.size(), 3u);
  const auto& a = gReceived[0].args;
  EXPECT_EQ(a[0].narrow, "");
  EXPECT_EQ(a[0].wide, u"");
  EXPECT_EQ(a[0].value, 19);
  EXPECT_EQ(a[1].narrow, "42");
  EXPECT_EQ(a[1].wide, u"");
  EXPECT_EQ(a[1].value, 42);
  EXPECT_EQ(a[2].narrow, "");
  EXPECT_EQ(a[2].wide, u"hi");
  EXPECT_EQ(a[2].value, 0);
  // Every word made for the delivery is gone again.
  EXPECT_EQ(kvl::slots::LiveCount(), live);

  // Released: the callback is forgotten and a later delivery is dropped; the connected word stays,
  // so commands say that the connection is gone.
  online_callee::ChatRelease(handle_);
  EXPECT_EQ(handle_->connected, 1u);
  kvl::online::chat::ToGame(handle_, 100, 5, {}, nullptr);
  EXPECT_EQ(gReceived.size(), 1u);
  kvl::test::LogCapture log;
  docommand_callee::ChatNotAFK(Number(), nullptr);
  EXPECT_TRUE(log.Has("online: chat: command 0x10 not sent: the connection is gone"));
}

TEST_F(ChatCalls, AHandleNeverConnectedSendsAndSaysNothing) {
  LoomServer server;
  kvl::test::LogCapture log;
  docommand_callee::ChatAFK(Number(), nullptr);
  online_callee::ChatEnumPlayers(handle_, nullptr);
  docommand_callee::ChatAFK(0, nullptr);  // a number that names nothing
  EXPECT_FALSE(log.Has("online: chat:"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ChatCalls, VotesCarryTheirIdentifierBigEndianAndAFailedReconnectKeepsTheWord) {
  LoomServer server;
  ChatHandle* vote = static_cast<ChatHandle*>(online_callee::OperatorNew(12));
  docommand_callee::VoteCtor(vote);
  ASSERT_EQ(docommand_callee::VoteConnect(vote, nullptr, "ignored", server.Port(), kvl::test::GameCallback), 1);
  docommand_callee::VoteSetSessionInfo(vote, 9, 41, 42, u"pw");
  const uint32_t identifier[4] = {1, 2, 3, 4};
  docommand_callee::VoteSendVote(vote, 77, identifier, 5, nullptr);
  docommand_callee::VoteSendVote(vote, 77, nullptr, 5, nullptr);  // no record: nothing
  ASSERT_TRUE(server.WaitForRequests(1, 30000));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].type, 10);
  const unsigned char bytes[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
  EXPECT_NE(requests[0].payload.find(loom::GuidText(bytes)), std::string::npos);

  // No server to reach: the old connection is released, the word stays.
  loom::SetServer("");
  EXPECT_EQ(docommand_callee::VoteConnect(vote, nullptr, nullptr, server.Port(), kvl::test::GameCallback), 0);
  EXPECT_EQ(vote->connected, 1u);
  EXPECT_EQ(loom::Find(vote), nullptr);
  online_callee::VoteDtor(vote, 1);
}

}  // namespace
