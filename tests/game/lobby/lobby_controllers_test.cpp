// The lobby controllers under the interface: the island controller's key cost and keys held with
// their particles, easy games, the world controller for publishing and its held arrows, the chat
// satellites asking a fake chat connection, and the city controller's park number and name.
#include "game/lobby/lobby_controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/economy/clock.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_controller_parts.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/sprites/particles.h"
#include "host/content_overlays.h"
#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "tests/game/visits/chat_link_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"

namespace {

// Returns the same tick on every call, so no time passes between two reads of it. The tests that
// need repeats send the repeat messages themselves instead of waiting for a timer.
class ControllerClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};
// Kept at namespace scope because SetUp hands its address to the interface, which holds it until
// TearDown puts a null pointer back.
ControllerClock gControllerClock;

// A picture that keeps the last value it was told.
class ValueProbe : public InterfaceDrawObject {
 public:
  // Bit 0x80 of the mask marks a change that carries a value. Other changes, and one with no data,
  // leave the stored value alone, and every change still goes on to the base class.
  void Change(uint32_t mask, DOChange* change) override {
    if ((mask & 0x80) && change) value = change->value;
    InterfaceDrawObject::Change(mask, change);
  }
  // Starts at -1 so that a picture told nothing can be told apart from one told a count of 0.
  int32_t value = -1;
};

class LobbyControllers : public kvl::test::RootsTest {
 protected:
  // The order matters: globals that earlier tests may have altered are put back first, then the
  // interface and particle systems start, then the lobby's files and theme names are laid down,
  // and last the lobby is made and initialised on top of them all.
  void SetUp() override {
    RootsTest::SetUp();
    gGame.themeNames.RemoveAll();
    UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    gChatSatelliteChat = 0;
    gChatSatelliteWanted = 0;
    UI_SetClockTickFunction(&gControllerClock);
    UI_InitSystem(128, 2048, 0);
    PAR_InitParticleSystem(nullptr, 1024, 2048);
    kvl::kit::GameData data;
    kvl::kit::ThemeDescriptor space;
    space.Island(0, "data\\lobby\\space", "space_isle", "space_gate", "Space", 0, 2);
    kvl::kit::GlobalParkValues values;
    // The price the key table turns on: 2 keys fall short of it and 3 just meet it. The ring test
    // gives the player 3 keys for the same reason.
    values.costToEnter = 3;
    data.Put("data:levels:space:global.sam", kvl::kit::GlobalSam(values));
    kvl::kit::ThemeDescriptor water;
    // Water is the island that the ring test lands on after one switch away from space.
    water.Island(5, "data\\lobby\\water", "water_isle", "water_gate", "Water", 0, 2);
    kvl::kit::AddLobby(data, kvl::kit::StandardLobby(), {{"space", space}, {"water", water}});
    data.WriteGameFolder(game());
    // These names match the keys given to AddLobby above, which tie a theme to its descriptor.
    gGame.AddThemeName("space");
    gGame.AddThemeName("water");
    gLobby = new CLBLobby;
    gLobby->Init();
  }
  // Takes things down in the reverse order: the lobby closes while the interface and particle
  // systems are still up, and the globals are cleared afterwards.
  void TearDown() override {
    gLobby->Close();
    delete gLobby;
    gLobby = nullptr;
    PAR_CloseParticleSystem();
    UI_CloseSystem();
    UI_SetClockTickFunction(nullptr);
    gGame.themeNames.RemoveAll();
    UserInfo()->mCurrentSlot = kGameUserNone;
    CGameType::Instance().SetGameType(kGameTypeNormal);
    DestroyMasterSave();
    CFSOnlineSystem::DeleteInstance();
    gChatSatelliteChat = 0;
    // Reset here as well as in the ring test, because a failed ASSERT there leaves the test body
    // before its own reset and the flag would carry over into the next test.
    gModBkwIslands = 0;
    RootsTest::TearDown();
  }
  kvl::test::FakeChatLink chat;
  static InterfaceWindow* Island(int32_t id) { return LobbyFindWindow(gIslandLobbyController, id); }
  // A missing window counts as not shown, and in Enabled as not enabled, so a true answer from
  // either also proves that the window exists.
  static bool Shown(InterfaceWindow* w) { return w && (w->GetAttr() & UIATTR_SHOWN); }
  static bool Enabled(InterfaceWindow* w) { return w && !(w->GetAttr() & UIATTR_DISABLED); }
  // Gives the library type of the key emitter, or -1 when the handle is 0, which means that none
  // is running. The low 16 bits of a handle are its place in the emitter table.
  static int32_t RunningEmitterType() {
    if (!gIslandLobbyKeyEmitter) return -1;
    return gParState.emitters[gIslandLobbyKeyEmitter & 0xFFFF].libIndex;
  }
};

TEST_F(LobbyControllers, TheKeyCostPanelAsATable) {
  ASSERT_NE(gIslandLobbyController, nullptr);
  // A frame of -2 means that the row leaves frames and emitter unchecked; -1 in the emitter column
  // is a real expectation, that no emitter runs. At a cost of 3 the digit is frame 2 when the keys
  // suffice and frame 7 when they don't.
  const struct {
    int32_t keys;
    bool easy;
    int32_t costFrame, digitFrame, emitter;
    bool costShown, keysShown, buttons;
  } cases[] = {
      {2, false, 1, 7, -1, true, true, true},
      {3, false, 0, 2, kKeyHeldEmitter, true, true, true},
      {0, false, 1, 7, -1, true, false, true},
      {3, true, -2, -2, -2, false, false, false},
  };
  // The rows share one lobby, so their order is part of the test: the emitter started by the row
  // with 3 keys has to be gone again in the row with 0.
  for (const auto& c : cases) {
    CGameType::Instance().SetGameType(c.easy ? kGameTypeEasy : kGameTypeNormal);
    MasterSave()->mExtraKeys = c.keys;
    UpdateIslandLobbyKeyDisplay();
    if (c.costFrame != -2) {
      EXPECT_EQ(LobbyShownFrame(Island(kIslandLobbyCostId)), c.costFrame) << c.keys;
      EXPECT_EQ(LobbyShownFrame(Island(kIslandLobbyDigitId)), c.digitFrame) << c.keys;
      EXPECT_EQ(RunningEmitterType(), c.emitter) << c.keys;
    }
    EXPECT_EQ(Shown(Island(kIslandLobbyCostId)), c.costShown) << c.keys << c.easy;
    EXPECT_EQ(Shown(Island(kIslandLobbyKeysId)), c.keysShown) << c.keys << c.easy;
    EXPECT_EQ(Enabled(Island(kIslandLobbyPreviousId)), c.buttons) << c.keys << c.easy;
    EXPECT_EQ(Enabled(Island(kIslandLobbyNextId)), c.buttons) << c.keys << c.easy;
    // The count is recorded in easy games too: the last row follows one with 0 keys, so the 3 must
    // have been written while the panel was hidden.
    EXPECT_EQ(gIslandLobbyKeysShown, c.keys);
  }
  // The online button hides the islands and shows the download globe; the controller goes with them.
  CGameType::Instance().SetGameType(kGameTypeNormal);
  // The message is handled within the call, so the controller can be checked as gone straight
  // away, without running the queue.
  UI_SendMessage(gIslandLobbyController, 256, kIslandLobbyOnlineId, 0);
  EXPECT_EQ(gIslandLobbyController, nullptr);
  EXPECT_EQ(gIslandLobbyKeyEmitter, 0);
  EXPECT_TRUE(gLobbyScreens->mDownloadGlobe->IsVisible());
  EXPECT_FALSE(gLobbyScreens->mThemeIslands->IsVisible());
  gLobbyScreens->mDownloadGlobe->Hide();
}

TEST_F(LobbyControllers, TheWorldControllerForPublishingAndItsHeldArrows) {
  // With true the controller serves publishing: the satellites stay hidden, finding and going back
  // are disabled, and no chat counts are wanted.
  CreateWorldLobbyController(true);
  ASSERT_NE(gUISatelliteParent, nullptr);
  EXPECT_FALSE(Shown(LobbyFindWindow(gUISatelliteParent, kWorldLobbySatellitesId)));
  EXPECT_FALSE(Enabled(LobbyFindWindow(gUISatelliteParent, kWorldLobbyFindId)));
  EXPECT_FALSE(Enabled(LobbyFindWindow(gUISatelliteParent, kWorldLobbyBackId)));
  EXPECT_EQ(gChatSatelliteWanted, 0);
  for (int32_t id : {kWorldLobbyLeftId, kWorldLobbyRightId, kWorldLobbyUpId, kWorldLobbyDownId}) {
    // The cast gives null both for a missing window and for one that isn't a button, so the check
    // below covers the two cases.
    auto* button = dynamic_cast<InterfaceButton*>(LobbyFindWindow(gUISatelliteParent, id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mRepeatDelay, 0);
    EXPECT_EQ(button->mRepeatInterval, 10);
  }
  // Each repeat turns the publish globe once by its key step; the zoom button zooms it in.
  CLBScreenComponentPublishGlobe* publish = gLobbyScreens->mPublishGlobe;
  // Three left steps of -0.15 add up to the yaw speed of -0.45 expected below, while the single
  // down step gives a pitch speed of -0.15.
  for (int i = 0; i < 3; ++i) UI_SendMessage(gUISatelliteParent, 65544, kWorldLobbyLeftId, 0);
  UI_SendMessage(gUISatelliteParent, 65545, kWorldLobbyDownId, 0);
  UI_SendMessage(gUISatelliteParent, 256, kWorldLobbyZoomId, 1);
  EXPECT_FLOAT_EQ(publish->mYawSpeed, -0.45f);
  EXPECT_FLOAT_EQ(publish->mPitchSpeed, -0.15f);
  EXPECT_EQ(publish->mZoomed, 1);
  EXPECT_FLOAT_EQ(publish->mGains[1], 0.075f);
  // The other globe must stay still, which shows that the arrows steer the publish globe alone in
  // this mode.
  EXPECT_EQ(gLobbyScreens->mDownloadGlobe->mYawSpeed, 0.0f);
  // The controller's windows are reached through one global pointer, so the first controller goes
  // before the second is made.
  RemoveWorldLobbyController();
  EXPECT_EQ(gUISatelliteParent, nullptr);

  // Finding a park waits for the lists; back leaves for the theme islands.
  CreateWorldLobbyController(false);
  EXPECT_TRUE(Shown(LobbyFindWindow(gUISatelliteParent, kWorldLobbySatellitesId)));
  // None of the three lists is held yet, so this press opens nothing; the same press works once
  // they are all marked as held.
  UI_SendMessage(gUISatelliteParent, 256, kWorldLobbyFindId, 0);
  EXPECT_EQ(gOnlineParkFindPanel, nullptr);
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  online->mCityList->mDataHeld = online->mThemeList->mDataHeld = online->mServerList->mDataHeld = 1;
  UI_SendMessage(gUISatelliteParent, 256, kWorldLobbyFindId, 0);
  ASSERT_NE(gOnlineParkFindPanel, nullptr);
  EXPECT_FALSE(Shown(gUISatelliteParent)) << "the download globe's panels make way";
  // Closing the search brings them back.
  UI_SendMessage(gOnlineParkFindPanel, 256, -2, 0);
  // The close is checked after the queue has run, unlike the controllers, which are gone as soon
  // as the send returns.
  UI_DispatchMessages(64);
  EXPECT_EQ(gOnlineParkFindPanel, nullptr);
  EXPECT_TRUE(Shown(gUISatelliteParent));
  RemoveWorldLobbyController();
}

// A chat answer: the message type, then its tokens (texts as wide strings, numbers as words).
struct ChatAnswer {
  ArgumentVector vector{};
  // Builds the tokens in the order type, texts, numbers. For example, type 7 with texts x, y, 202
  // and number 5 becomes the five tokens 7, x, y, 202, 5.
  ChatAnswer(int32_t type, const std::vector<std::u16string>& texts, const std::vector<int32_t>& numbers) {
    Push(u"", type);
    for (const std::u16string& t : texts) Push(t, 0);
    for (int32_t n : numbers) Push(u"", n);
  }
  // An empty text marks a number token, which carries just the word; a text token has its word at
  // 0 and gets the wide string. An empty string therefore can't be sent as a text.
  void Push(const std::u16string& text, int32_t word) {
    Argument a{};
    a.word = static_cast<uint32_t>(word);
    if (!text.empty()) {
      IME::MslWideString s{};
      IME::MslWideString_ctor(&s, text.data(), static_cast<uint32_t>(text.size()));
      a.wide = IME::MslStrFieldOf(s.body);
    }
    vector.push_back(&a);
  }
};

TEST_F(LobbyControllers, SatellitesAskOneRoomPerParkAndShowTheCountsAfterTheLastAnswer) {
  CreateWorldLobbyController(false);
  ValueProbe* probes[5];
  for (int i = 0; i < 5; ++i) {
    probes[i] = new ValueProbe;
    // The five satellite windows have consecutive ids, so the probe at place i watches the
    // satellite for park i.
    LobbyFindWindow(gUISatelliteParent, kWorldLobbySatelliteId + i)->SetClientDrawObject(probes[i]);
  }
  // Just three parks are listed below, so places 3 and 4 are asked about by nobody and their 9s
  // reach the final display unchanged.
  gChatSatelliteValues[3] = gChatSatelliteValues[4] = 9;  // from an earlier city
  ProcessGetChatSatellitePlayers();
  EXPECT_TRUE(chat.Sent("RoomInfo").empty());  // no park list yet
  CFSOnlineSystemParkList& parks = *CFSOnlineSystem::Instance()->mChatSatelliteList;
  parks.mDataHeld = 1;
  for (int32_t id : {101, 202, 303}) {
    auto* park = new CFSOnlinePark;
    park->id = id;
    parks.mRecords.push_back(park);
  }
  // One message to the first satellite is enough to send the requests for all three parks, in list
  // order.
  UI_SendMessage(LobbyFindWindow(gUISatelliteParent, kWorldLobbySatelliteId), 30, 0, 0);  // a frame
  EXPECT_EQ(chat.Sent("RoomInfo"), (std::vector<std::string>{"RoomInfo 101", "RoomInfo 202", "RoomInfo 303"}));
  EXPECT_EQ(gChatSatelliteWanted, 0);

  // Three requests are out, so three answers finish the round whoever they name. Room 202 is the
  // second park and puts 5 in place 1; room 303 comes without a number and gives 0 in place 2;
  // park 101 gets no answer and stays at 0.
  const ChatAnswer first(7, {u"x", u"y", u"202"}, {5});
  const ChatAnswer stranger(7, {u"x", u"y", u"999"}, {8});  // not asked: counts, changes nothing
  const ChatAnswer none(44, {u"303"}, {});
  chat.callback(100, nullptr, &first.vector);
  chat.callback(100, nullptr, &stranger.vector);
  ProcessGetChatSatellitePlayers();
  EXPECT_EQ(probes[1]->value, -1);  // nothing shown before the last answer
  chat.callback(100, nullptr, &none.vector);
  // The last answer just sets this flag. The next processing call copies the counts to the
  // pictures, and the flag is down again afterwards.
  EXPECT_EQ(gChatSatelliteFinished, 1);
  ProcessGetChatSatellitePlayers();
  const int32_t shown[5] = {0, 5, 0, 9, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(probes[i]->value, shown[i]) << i;
  EXPECT_EQ(chat.releases, 1);
  EXPECT_EQ(gChatSatelliteFinished, 0);

  // A connection that fails is logged and asks nothing.
  chat.Clear();
  chat.connects = false;
  // The earlier round cleared the wish, so it is raised again by hand; without it the empty result
  // would prove nothing about the failed connection.
  gChatSatelliteWanted = 1;
  ProcessGetChatSatellitePlayers();
  EXPECT_TRUE(chat.Sent("RoomInfo").empty());
  RemoveWorldLobbyController();
}

TEST_F(LobbyControllers, TheCityControllerShowsTheParkNumberAndName) {
  CreateCityLobbyController();
  ASSERT_NE(gCityLobbyWindow, nullptr);
  // Both windows are looked up once and used after each update, which shows and hides them.
  InterfaceWindow* number = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNumberId);
  InterfaceWindow* name = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNameId);
  // The island is given this park's address, so the park has to outlive it; the island is deleted
  // before the test returns.
  CFSOnlinePark park;
  park.name = u"Kit Park";
  CLBIsland* island =
      new CLBIsland(gLobbyScreens->mOnlineIslands, 2, "space", "data:lobby:space", "space_isle", "space_gate", 0,
                    s3DPoint{0, 0, 0}, u"Space", &park, nullptr, nullptr);
  UpdateCityLobbyUI(island);
  EXPECT_TRUE(Shown(number));
  EXPECT_TRUE(Shown(name));
  // No island means no park to describe, so both texts are hidden.
  UpdateCityLobbyUI(nullptr);
  EXPECT_FALSE(Shown(number));
  EXPECT_FALSE(Shown(name));
  // Cleared through the returned reference first, so that the 1 found after the turn can come from
  // nothing but the turn.
  gLobbyScreens->mOnlineIslands->PanelsShown() = 0;
  UI_SendMessage(gCityLobbyWindow, 256, kCityLobbyNextId, 0);
  EXPECT_EQ(gLobbyScreens->mOnlineIslands->PanelsShown(), 1) << "a turn shows the park again";
  UI_SendMessage(gCityLobbyWindow, 256, kCityLobbyOfflineId, 0);
  EXPECT_TRUE(gLobbyScreens->mThemeIslands->IsVisible());
  RemoveCityLobbyController();
  EXPECT_EQ(gCityLobbyWindow, nullptr);
  delete island;
}

TEST_F(LobbyControllers, TheRingHintNamesTheOtherRingAndGoesWhenAnIslandIsChosen) {
  // These globals aren't part of the fixture's reset, so their values are kept here and put back
  // at the end.
  const int16_t width = gUIRealScreenWidth, height = gUIRealScreenHeight;
  gUIRealScreenWidth = 640;
  gUIRealScreenHeight = 480;
  gModBkwIslands = 1;
  CLBScreenComponentThemeIslands* screen = gLobbyScreens->mThemeIslands;
  // The screen is hidden and shown again with the flag already on, since showing it is what makes
  // the hint.
  screen->Hide();
  screen->Show();
  ASSERT_NE(gBkwRingHint, nullptr);
  EXPECT_EQ(gBkwRingHint->GetID(), kBkwRingHintId);
  EXPECT_EQ(gBkwRingHint->GetParent(), gLobby->mWindow);
  CoolRect at;
  gBkwRingHint->GetPosition(&at);
  EXPECT_EQ(at.top, 28);
  screen->BkwSwitchRing();
  EXPECT_STREQ(screen->mCurrentIsland->Name(), "water");
  EXPECT_NE(gBkwRingHint, nullptr);  // made again for the other ring
  screen->BkwSwitchRing();
  // Two switches have led back to the first ring, where 3 keys meet the cost of space and allow
  // the choice.
  MasterSave()->mExtraKeys = 3;
  screen->SelectCurrentIsland();
  EXPECT_EQ(screen->mZoomState, 1);
  EXPECT_EQ(gBkwRingHint, nullptr);
  EXPECT_FALSE(Shown(gIslandLobbyController));
  gModBkwIslands = 0;
  gUIRealScreenWidth = width;
  gUIRealScreenHeight = height;
}

}  // namespace
