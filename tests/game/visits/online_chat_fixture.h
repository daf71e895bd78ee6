// The chat client's tests: the kit's game with its chat texts, a player logged in to the online
// service and visiting a park of a listed city, the player's online folder, a fake chat connection
// and a tap on what the client shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <variant>

#include "game/economy/clock.h"
#include "game/game_text.h"
#include "game/interface/UI_Base.h"
#include "game/online/online_lists.h"
#include "game/online/online_system.h"
#include "game/panels/error_queue.h"
#include "game/save/file_paths.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/visits/online_control.h"
#include "host/game_paths.h"
#include "tests/game/visits/chat_link_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/chat_texts.h"
#include "tests/kit/game_data.h"

namespace online_test {

class ChatClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};
inline ChatClock gChatClock;

// A record as the server sends it: type, then string and number tokens.
inline ChatRecord Rec(int32_t type, std::initializer_list<std::variant<std::u16string, int32_t>> tokens = {}) {
  ChatRecord record{ChatArgument{{}, {}, type}};
  for (const auto& token : tokens) {
    ChatArgument argument;
    if (const auto* text = std::get_if<std::u16string>(&token)) {
      argument.wide = *text;
    } else {
      argument.value = std::get<int32_t>(token);
      argument.narrow = std::to_string(argument.value);
    }
    record.push_back(argument);
  }
  return record;
}

class ChatTest : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    UI_SetClockTickFunction(&gChatClock);
    UI_InitSystem(128, 2048, 0);
    kvl::kit::GameData data = kvl::kit::Minimal();
    kvl::kit::AddChatCommandTexts(data);
    data.WriteGameFolder(game());
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
    textsUp_ = gText.Init() == 1;
    ASSERT_TRUE(textsUp_);
    CFSOnlineSystem::DeleteInstance();
    CFSOnlineSystem* online = CFSOnlineSystem::Instance();
    online->mLoggedIn = 1;
    online->mCustomerName = u"Ada";
    online->mPassword = u"s3cret";
    online->mPlayerId = 11;
    online->mCustomerId = 7;
    online->mAvatarId = 3;
    online->mDownloadPark.id = 4242;
    online->mDownloadPark.name = u"Ada's Park";
    online->mDownloadPark.city = 5;
    auto* city = new CFSOnlineCity;
    city->id = 5;
    city->name = u"Harbour";
    online->mCityList->mRecords.push_back(city);
    gOnlineConfig.chatServer = "chat.test";
    gOnlineConfig.chatPort = 6002;
    gOnlineConfig.voteServer = "vote.test";
    gOnlineConfig.votePort = 6005;
    const XnDynamicStringTemplate<char> folder = NarrowPath(UserInfo()->ReturnOnlinePath());
    onlineFolder_ = std::string(folder.m_text ? folder.m_text : "");
    std::filesystem::create_directories(std::filesystem::path(OnlineFile("x")).parent_path());
    errorsBefore_ = UI_QueuedErrorRows().size();
  }
  void TearDown() override {
    delete gOnlineControl;
    gOnlineControl = nullptr;
    CFSOnlineSystem::DeleteInstance();
    UI_CloseSystem();
    UI_SetClockTickFunction(nullptr);
    if (textsUp_) gText.UnInit();
    RootsTest::TearDown();
  }
  // The error rows queued since the test began.
  std::vector<int32_t> NewErrors() const {
    const std::vector<int32_t> rows = UI_QueuedErrorRows();
    return std::vector<int32_t>(rows.begin() + static_cast<long>(std::min(errorsBefore_, rows.size())), rows.end());
  }

  // The host path of a file in the player's online folder.
  std::string OnlineFile(const std::string& name) const {
    return kvl::GamePathForWriting((onlineFolder_ + ":" + name).c_str());
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // A control that has asked to join.
  COnlineControl* Joining() {
    COnlineControl* control = OnlineControl();
    control->InitClient();
    return control;
  }
  // A control in the park, its lists read.
  COnlineControl* InPark() {
    COnlineControl* control = Joining();
    control->CallbackFn(100, Rec(54));
    control->ProcessQueue();
    chat.Clear();
    tap.shown.clear();
    return control;
  }
  std::vector<std::string> ShownLines() const { return tap.Of("line"); }

  kvl::test::FakeChatLink chat;
  kvl::test::ChatTapRecorder tap;
  std::string onlineFolder_;
  bool textsUp_ = false;
  size_t errorsBefore_ = 0;
};

}  // namespace online_test
