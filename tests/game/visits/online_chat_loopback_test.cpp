// The chat client over the online service client's own chat and vote connections, against the
// kit's loopback server: joining the room, players entering, moving and leaving, a typed line, a
// vote.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/loom_chat.h"
#include "online/loom_lines.h"
#include "online/loom_pump.h"
#include "tests/game/visits/online_chat_fixture.h"
#include "tests/kit/loom_server.h"
#include "tests/kit/online_replies.h"
#include "tests/online/loom_fixture.h"

namespace {

namespace loom = kvl::online::loom;
using kvl::kit::ChatMessage;
using kvl::kit::LoomRequest;
using kvl::kit::LoomServer;
using online_test::ChatTest;

int32_t ChatCode(const LoomRequest& request, std::vector<loom::ChatToken>* tokens = nullptr) {
  int32_t code = -1;
  std::vector<loom::ChatToken> parsed;
  loom::ChatParse(reinterpret_cast<const unsigned char*>(request.payload.data()), request.payload.size(), code, parsed);
  if (tokens) *tokens = parsed;
  return code;
}

// The server's answer to a chat request.
std::string Reply(const LoomRequest& request, uint32_t code) {
  kvl::kit::Frame frame;
  frame.type = loom::kChatReply;
  frame.sequence = frame.request = request.request;
  frame.payload = ChatMessage(code, {});
  return frame.Bytes();
}

std::string Push(uint32_t code, const std::vector<kvl::kit::ChatPiece>& pieces) {
  kvl::kit::Frame frame;
  frame.type = loom::kChatPush;
  frame.payload = ChatMessage(code, pieces);
  return frame.Bytes();
}

// The online client's connections and server left as a fresh process has them.
void ResetLoom() {
  std::vector<const void*> keys;
  for (const auto& entry : loom::Owners()) keys.push_back(entry.first);
  for (const void* key : keys) loom::Release(key);
  loom::SetServer("");
  loom::Unreachable() = 0;
}

class ChatLoopback : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    ResetLoom();
    SetOnlineChatLink(nullptr);  // the client's own connections
    loom::SetServer("127.0.0.1");
  }
  void TearDown() override {
    delete gOnlineControl;
    gOnlineControl = nullptr;
    ResetLoom();
    ChatTest::TearDown();
  }
  // Pumps and drains until the condition holds; bounded.
  static bool DrainUntil(const std::function<bool()>& done) {
    return kvl::test::PumpUntil([&done] {
      if (gOnlineControl) gOnlineControl->ProcessQueue();
      return done();
    });
  }
};

TEST_F(ChatLoopback, JoinsTalksFollowsThePlayersAndVotes) {
  LoomServer server;
  // The room: the player made, the room joined, one player already there; the vote taken.
  server.SetAnswer([](const LoomRequest& request) -> std::string {
    // Every other request gets the server's usual answer (a chat request its own echo).
    if (request.type == loom::kChatRequest && ChatCode(request) == 0) return Reply(request, 52);
    if (request.type == loom::kChatRequest && ChatCode(request) == 5) return Reply(request, 54);
    return LoomServer::AnswerByType(request, {});
  });
  gOnlineConfig.chatPort = gOnlineConfig.votePort = server.Port();
  COnlineControl* control = OnlineControl();
  control->InitClient();
  ASSERT_TRUE(DrainUntil([control] { return control->mInPark == 1 || control->WantToShutDown(); }));
  ASSERT_EQ(control->mInPark, 1);
  EXPECT_FALSE(control->WantToShutDown());
  EXPECT_EQ(control->mChatData.mContacts.count(u"Ada"), 1u);

  // What the server got: the player with the login, then its avatar and the park's room.
  std::vector<loom::ChatToken> tokens;
  const std::vector<LoomRequest> requests = server.Requests();
  ASSERT_GE(requests.size(), 3u);
  ASSERT_EQ(ChatCode(requests[0], &tokens), 0);
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].wide, u"Ada");
  EXPECT_EQ(tokens[1].narrow, "7");
  EXPECT_EQ(tokens[3].narrow, "11");
  EXPECT_EQ(ChatCode(requests[1], &tokens), 1);
  ASSERT_EQ(ChatCode(requests[2], &tokens), 5);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].wide, u"Ada's Park");
  EXPECT_EQ(tokens[2].wide, u"Harbour");
  EXPECT_EQ(tokens[3].narrow, "4242");

  // A player enters, talks and leaves.
  server.Send(Push(37, {{true, "", u"Bo"}, {true, "", u""}, {false, "3", u""}}));
  ASSERT_TRUE(DrainUntil([control] { return control->mChatData.mContacts.count(u"Bo") == 1; }));
  server.Send(Push(17, {{true, "", u"Bo"}, {true, "", u"hello there"}}));
  ASSERT_TRUE(DrainUntil([this] { return !ShownLines().empty(); }));
  EXPECT_EQ(ShownLines().back(), "line: Bo says: hello there 1");
  server.Send(Push(38, {{true, "", u"Bo"}}));
  ASSERT_TRUE(DrainUntil([control] { return control->mChatData.mContacts.count(u"Bo") == 0; }));

  // A typed line reaches the server as said.
  const size_t before = server.Requests().size();
  control->SendText(u"hi all");
  ASSERT_TRUE(server.WaitForRequests(before + 2, 30000));
  const std::vector<LoomRequest> after = server.Requests();
  EXPECT_EQ(ChatCode(after[before]), 16);  // not away any more
  ASSERT_EQ(ChatCode(after[before + 1], &tokens), 17);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].wide, u"hi all");

  // A vote: taken, thanked for, and its connection released.
  control->VoteForThisPark();
  ASSERT_NE(control->mVote, 0u);
  ASSERT_TRUE(kvl::test::PumpUntil([control] {
    control->Update();
    return control->mVote == 0;
  }));
  // The server's echo of the typed line may come in after the thanks, so the thanks is looked for.
  const std::vector<std::string> shown = ShownLines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "line: Thank you for your vote. 7"), shown.end());
}

}  // namespace
