// The online system's login and news over a fake back end, driven the way the game drives them:
// the login panel's own messages, then one online tick per frame. What the player sees is the
// panel, the error rows queued and the news; what the game keeps is the session and the settings
// the server's details override.
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/online/online_news_panel.h"
#include "tests/game/online/online_fixture.h"

namespace online_test {

using OnlineLogin = OnlineSystemTest;

// Runs one login from the open panel to the caller's callback. The ticks are counted so that each
// stage can be checked before the next: Enter logs in, the next tick swaps the login connection
// for the news connection, and three more finish the news.
TEST_F(OnlineLogin, LoginReadsTheNewsThenCallsBackWithSuccess) {
  kvl::test::LogCapture log;
  int context = 0;
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->Login(AfterLogin, &context);
  ASSERT_NE(gPortOnlineLoginPanel, nullptr);
  EXPECT_NE(gPortOnlineLoginPanel->GetWindow(kSignButton), nullptr) << "the account buttons are added";
  EXPECT_NE(gPortOnlineLoginPanel->GetWindow(kResetButton), nullptr);

  // The fake service answers within Enter, so the login state is already set before a tick has
  // run, while the callback still waits.
  Enter(u"ann", u"hunter22");
  EXPECT_EQ(service_->name, u"ann");
  EXPECT_EQ(service_->password, u"hunter22");
  EXPECT_EQ(system->AreWeLoggedIn(), 1);
  EXPECT_EQ(gOutcome.calls, 0) << "the caller learns of the login only after the news";

  Tick();  // the panel closes and the news is asked for
  EXPECT_EQ(gPortOnlineLoginPanel, nullptr);
  EXPECT_EQ(system->mLoginConnection, nullptr);
  ASSERT_NE(system->mNewsConnection, nullptr);
  EXPECT_EQ(system->GetLoginPlayerID(), 41);
  EXPECT_EQ(system->GetLoginCustomerID(), 42);
  EXPECT_EQ(std::u16string(system->GetLoginEmailAddress()), u"ann@example.test");
  EXPECT_EQ(system->GetChildLock(), 0x30u);
  EXPECT_EQ(system->GetAvatarID(), 3);

  // The callback gets back the very pointer given to Login, here the address of a local, so that
  // local has to outlive these ticks.
  Tick(3);
  EXPECT_EQ(gOutcome.calls, 1);
  EXPECT_EQ(gOutcome.failed, 0);
  EXPECT_EQ(gOutcome.context, &context);
  EXPECT_EQ(system->mNewsConnection, nullptr);
  EXPECT_EQ(std::u16string(system->mGameNews.m_text), u"game news") << "the byte-order mark is dropped";
  EXPECT_EQ(std::u16string(system->mServerNews.m_text), u"server news");
  EXPECT_EQ(system->mNewsPanelShown, 1);
  // Read in binary so that the comparison with the service's details is byte for byte, with no
  // line-end translation.
  std::ifstream written(Override(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), service_->details);
  EXPECT_FALSE(fs::exists(Override().string() + ".new"));
  EXPECT_TRUE(UI_QueuedErrorRows().empty());
  for (const char* line : {"ONLINE LOGIN: About to connect", "ONLINE LOGIN: Authorization OK",
                           "ONLINE NEWS: Got game news", "ONLINE NEWS: Got server news", "ONLINE NEWS: Got server details"})
    EXPECT_TRUE(log.Has(line)) << line;
  EXPECT_FALSE(log.Has("hunter22")) << "the password reaches no log line";
  // The whole array is checked, since a zero in the first place alone would make the string empty
  // and leave the other characters in memory.
  for (char16_t c : gOnlineLoginPassword) EXPECT_EQ(c, 0) << "the typed password is wiped with the panel";

  // A later login in the same session does not show the news panel again.
  system->mNewsPanelShown = 1;
  system->Logout();
  EXPECT_EQ(system->AreWeLoggedIn(), 0);
  EXPECT_EQ(std::u16string(system->GetLoginPassword()), u"");
  EXPECT_EQ(system->GetLoginPlayerID(), 0);
}

TEST_F(OnlineLogin, RefusalsKeepThePanelOpenAndQueueTheirRow) {
  struct Case {
    int status;
    int32_t row;
  };
  // Statuses -4 to -6 give row 72 minus the status, so -5 gives 77. By that sum -2 would give 74,
  // but it has row 75 of its own. The other statuses here, zero and a positive one among them,
  // share row 55.
  const Case cases[] = {{0, 55}, {59, 55}, {-1, 55}, {-3, 55}, {-2, 75}, {-4, 76}, {-5, 77}, {-6, 78}};
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->Login(AfterLogin, nullptr);
  for (const Case& c : cases) {
    // The check below compares the whole queue with a single row, so a row left from the case
    // before would fail it.
    UI_ClearErrors();
    Enter(u"ann", u"pw");
    // Enter has just been accepted by the fake service, so this second call overrides that result.
    // It has to come before the tick, because a tick after an accepted login closes the panel, and
    // the loop needs it open for the next case.
    system->LoginConnectionCallback(c.status, nullptr);
    Tick();
    EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{c.row}) << c.status;
    EXPECT_EQ(system->AreWeLoggedIn(), 0) << c.status;
    EXPECT_NE(gPortOnlineLoginPanel, nullptr) << c.status;
    EXPECT_EQ(gOutcome.calls, 0) << c.status;
  }
  // The back end's refusal arrives as -2.
  UI_ClearErrors();
  // This time the refusal comes through the back end and not from a direct call, which ties the
  // fake's answer to the same row 75 as status -2 above.
  service_->accept = false;
  Enter(u"ann", u"wrong");
  Tick();
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{75});
}

TEST_F(OnlineLogin, NoConnectionReportsAtOnceAndASecondTryReleasesTheFirst) {
  online::SetBackend(nullptr);  // nothing answers: the connection cannot be opened
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->Login(AfterLogin, nullptr);
  Enter(u"ann", u"pw");
  // No tick has run yet: a connection that cannot be opened queues its row during the login
  // attempt itself.
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{79});
  EXPECT_NE(gPortOnlineLoginPanel, nullptr);
  EXPECT_EQ(std::u16string(system->GetLoginCustomerName()), u"ann");
  ASSERT_NE(system->mLoginConnection, nullptr) << "the connection object stays until the next try";

  online::SetBackend(std::make_unique<FakeService>());
  Enter(u"ann", u"pw");
  // The failed try left its connection object behind, so a second try that did not release it
  // would make this count 2.
  EXPECT_EQ(online::Connections().size(), 1u) << "the first connection was released";
  EXPECT_EQ(system->AreWeLoggedIn(), 1);
}

TEST_F(OnlineLogin, CancelAndEscapeGiveUpOnce) {
  for (int32_t message : {256, 2052}) {
    // Cleared for each message, because the callback count is expected to be exactly 1 and would
    // reach 2 on the second pass.
    gOutcome = {};
    CFSOnlineSystem* system = CFSOnlineSystem::Instance();
    system->Login(AfterLogin, nullptr);
    ASSERT_NE(gPortOnlineLoginPanel, nullptr);
    gPortOnlineLoginPanel->GetWindow(kNameBox)->SetText(u"ann");
    UI_SendMessage(gPortOnlineLoginPanel, message, message == 256 ? -2 : kNameBox, 0);
    Pump();
    EXPECT_EQ(gPortOnlineLoginPanel, nullptr) << message;
    EXPECT_EQ(gOutcome.calls, 1) << message;
    EXPECT_EQ(gOutcome.failed, 1) << message;
    // With the stored callback gone, the same login cannot report to its caller a second time.
    EXPECT_EQ(system->mLoginCallback, nullptr) << message;
  }
}

TEST_F(OnlineLogin, ReturnAndTabMoveBetweenTheBoxes) {
  CFSOnlineSystem::Instance()->Login(AfterLogin, nullptr);
  InterfaceWindow* name = gPortOnlineLoginPanel->GetWindow(kNameBox);
  InterfaceWindow* password = gPortOnlineLoginPanel->GetWindow(kPasswordBox);
  EXPECT_EQ(gUIKeyboardWindow, name);
  // Message 2050 depends on the box it comes from: from the name box it moves the keyboard on,
  // from the password box it logs in. Message 2051 from the password box goes round to the name
  // box.
  UI_SendMessage(gPortOnlineLoginPanel, 2050, kNameBox, 0);
  EXPECT_EQ(gUIKeyboardWindow, password);
  UI_SendMessage(gPortOnlineLoginPanel, 2051, kPasswordBox, 0);
  EXPECT_EQ(gUIKeyboardWindow, name);
  name->SetText(u"ann");
  password->SetText(u"pw");
  UI_SendMessage(gPortOnlineLoginPanel, 2050, kPasswordBox, 0);
  Pump();
  EXPECT_EQ(service_->name, u"ann") << "Return in the password box logs in";
}

TEST_F(OnlineLogin, UnwritableSettingsKeepTheConfigAndTheNewsStillCompletes) {
  fs::create_directories(dir_);
  // A plain file called "data" makes it impossible to create a folder of that name, so the
  // settings write fails whatever the user's rights are.
  std::ofstream(dir_ / "data") << "a file where the folder should be";
  // A marker value: it survives only if the server's details are not applied to the config after
  // the failed write.
  gOnlineConfig.cityServer = "kept.test";
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->Login(AfterLogin, nullptr);
  Enter(u"ann", u"pw");
  // One tick to close the panel and ask for the news, then three for the news to finish.
  Tick(4);
  EXPECT_EQ(gOutcome.calls, 1);
  EXPECT_EQ(gOutcome.failed, 0);
  EXPECT_EQ(gOnlineConfig.cityServer, "kept.test");
  EXPECT_EQ(system->mNewsConnection, nullptr);
}

TEST_F(OnlineLogin, NewsRepliesAreSortedByRequest) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  kvl::test::LogCapture log;
  // The request numbers are set by hand so that the callback can be driven without a connection.
  // Replies are matched on the callback's second argument, and 0 here stands for a request that
  // was not made.
  system->mGameNewsRequest = 7;
  system->mServerNewsRequest = 8;
  system->mServerDetailsRequest = 0;
  const char16_t stray[] = u"stray";
  kvl::online::loom::TextInfo info{stray, 2, 0};
  // Request 9 is neither 7 nor 8, so the text is logged as unknown and counts as neither kind of
  // news.
  system->NewsConnectionCallback(50, 9, &info);
  EXPECT_TRUE(log.Has("ONLINE NEWS: Got ???? news"));
  EXPECT_EQ(system->mGameNewsReceived + system->mServerNewsReceived, 0);
  const char details[] = "x";
  kvl::online::loom::TextInfo detailsInfo{details, 2, 0};
  system->NewsConnectionCallback(51, 3, &detailsInfo);
  EXPECT_EQ(system->mServerDetailsReceived, 0) << "no details were asked for";
  // A negative status is kept as an error row, and -5 gives 77 just as it does for a login.
  system->NewsConnectionCallback(-5, 7, nullptr);
  EXPECT_EQ(system->mNewsError, 77);
}

TEST_F(OnlineLogin, FailedNewsStillCallsTheCallerWithSuccess) {
  CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  system->mNewsCallback = AfterLogin;
  gOnlineConfig.newsServer = "service.test";
  online::SetBackend(nullptr);
  system->LoggedInGetNews();
  // The callback has run before LoggedInGetNews returns, with no tick. The player is told of the
  // failure by the queued row, while the caller still hears success because the login itself
  // stands.
  EXPECT_EQ(gOutcome.calls, 1);
  EXPECT_EQ(gOutcome.failed, 0);
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{79});
  EXPECT_EQ(system->mNewsConnection, nullptr);
  EXPECT_EQ(system->mNewsPanelShown, 0);
}

// One step of the news panel's scroll bar moves the text up by one line of the news font, in toolkit
// units multiplied out before the division: on a 900-pixel screen a 14-pixel font scrolled ten steps
// moves 10 x 14 x 1536 / 900 = 238 units, not ten times a line cut to 23.
TEST_F(OnlineLogin, TheNewsScrollsByLinesOfItsFontWithoutLosingFractions) {
  KitTestFont font{8, 14};
  InterfaceFontWrapper* wrapper = GetFontTableEntry(gOnlineNewsFont);
  ASSERT_NE(wrapper, nullptr);
  wrapper->SetStudioFont(&font);
  ASSERT_EQ(wrapper->GetHeight(), 14);
  gUIRealScreenHeight = 900;
  auto* text = new InterfaceWindow(nullptr, 0, 23423, 375, 197, 1733, 939);
  auto* object = new InterfaceTextObjectSprite();
  text->SetClientDrawObject(object);
  // Three steps are 3 x 14 x 1536 / 900 = 71.68, cut to 71, where three cut lines would give 69.
  // The last entry returns to 0 after ten steps, which shows that the offset is worked out from
  // the step given and not added to the previous one.
  const struct {
    int32_t step, offset;
  } steps[] = {{1, -23}, {3, -71}, {10, -238}, {0, 0}};
  for (const auto& s : steps) {
    TextPanelMsg(text, 2048, 0, s.step);
    EXPECT_EQ(object->mOffsetY, s.offset) << "step " << s.step;
  }
  delete text;
  // The font table entry outlives this test but the local font does not, so the entry is pointed
  // back at the fixture's font.
  wrapper->SetStudioFont(&font_);
}

}  // namespace online_test
