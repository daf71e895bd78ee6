// The account forms run headless through the toolkit's own messages over a login panel built from
// the kit's panel script: local refusals and the box each one sends the keyboard to, the keyboard
// order, input ignored while waiting, closing while waiting, a sign-up that fills the login panel
// and a code request that leads to the code form, against the loopback responder.
#include "game/online/signup_forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/online/online_login_panel.h"
#include "game/online/signup_scripts.h"
#include "game/panels/dialogs.h"
#include "game/panels/progress_bar.h"
#include "game/shell/korvoland.h"
#include "online/loom_lines.h"
#include "online/loom_transport.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/kit/layout_scripts.h"
#include "tests/kit/signup_server.h"
#include "tests/sound/device/log_capture.h"

namespace signup_forms_test {

using namespace kvl::online::signup;
namespace loom = kvl::online::loom;

// Time stands still for the toolkit, so nothing that depends on its clock changes between frames.
// Waits that need real time use steady_clock instead.
class FormsClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};

// Stands in for the login panel's callback. Message 256 carries the id of the pressed button; when
// a form could be opened the message is used up, and anything else, a failed opening included,
// goes to the default callback.
int32_t PanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 256 && first == kSignButton && OpenPopup(window)) return 0;
  if (message == 256 && first == kResetButton && OpenResetPopup(window)) return 0;
  return DefaultDialogCallback(window, message, first, second);
}

// Collects the characters the window's text object has laid out, or gives an empty string when
// there is none. The cast is unchecked, so pass just windows whose draw object is a text sprite.
std::u16string Shown(InterfaceWindow* window) {
  auto* text = window ? static_cast<InterfaceTextObjectSprite*>(window->GetClientDrawObject()) : nullptr;
  std::u16string s;
  if (text)
    for (const CCharacterInfo& c : text->mFormatter.Characters()) s += c.character;
  return s;
}

// Looks at the whole buffer and does not stop at a terminator, so remains of a longer password
// behind a leading zero are found too. The sizes passed include the terminator.
bool AllZero(const char16_t* buffer, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (buffer[i]) return false;
  return true;
}

// The forms keep their state in globals such as gForm, gNotice, gJob and gWaiting, so each test
// has to start from a new login panel and leave nothing open behind it.
class SignupForms : public testing::Test {
 protected:
  void SetUp() override {
    // The toolkit gets its clock and screen size before it is started, and the fonts before the
    // panel is built from them.
    UI_SetClockTickFunction(&clock_);
    UI_SetRealScreenRez(1024, 768);
    UI_InitSystem(128, 2048, 0);
    params_ = XnFontRenderParams{};
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(&font_);
    const int16_t* script = LoginPanelScript(panelScript_.data(), kLoginPanelWords);
    ASSERT_FALSE(Original().empty());
    gPortOnlineLoginPanel = Dialog(script, static_cast<int32_t>(Kept(kSlotPanel).size()), PanelMsg, false);
    ASSERT_NE(gPortOnlineLoginPanel, nullptr);
    for (int32_t id : {kNameBox, kPasswordBox}) {
      auto* box = static_cast<InterfaceEditBox*>(gPortOnlineLoginPanel->GetWindow(id));
      ASSERT_NE(box, nullptr);
      // The boxes write into the fixture's own buffers of 17 units, 16 characters and a
      // terminator, which is how the tests read what a form put into the panel.
      box->SetStaticTextArea(id == kNameBox ? panelName_ : panelPassword_, 16);
    }
    DecorateLoginPanel(gPortOnlineLoginPanel);
    gOnlineConfig.loginPort = 0;
    loom::SetServer("");
  }
  void TearDown() override {
    // Dismissing a notice can open another form, as it does after a code request, so the form is
    // closed once before the notice and once more after it.
    if (gForm) UI_SendMessage(gForm, 4, 0, 0);
    if (gNotice) UI_SendMessage(gNotice, 256, kDialogButtonId, 0);
    Pump();
    if (gForm) UI_SendMessage(gForm, 4, 0, 0);
    Pump();
    // The job goes before the toolkit closes, so a request still in hand is dropped first.
    gJob.reset();
    gPortOnlineLoginPanel = nullptr;
    UI_CloseSystem();
    loom::SetServer("");
    // The font and the clock are members of the fixture while gText, the font table and the
    // toolkit's clock are global, so the pointers are cleared before the members are destroyed.
    params_.SetFont(nullptr);
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(nullptr);
    UI_SetClockTickFunction(nullptr);
    UI_SetRealScreenRez(0, 0);
  }
  static void Pump() { UI_DispatchMessages(4096); }
  // The frame messages go out first and the pump then handles whatever they queued, so one call
  // completes a whole frame.
  static void Frame() {
    UI_SendOnFrameMessages();
    Pump();
  }
  // One frame at a time until a notice shows, for at most the time given.
  static bool FrameUntilNotice(int milliseconds) {
    // Measured in real time, because the answer comes over a socket and the toolkit's clock is
    // fixed. The short sleep leaves the responder time to run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!gNotice) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static void Type(int32_t box, const char16_t* text) {
    // A failed ASSERT leaves this helper and not the test that called it, so the test goes on to
    // its next line.
    ASSERT_NE(gForm, nullptr);
    InterfaceWindow* window = gForm->GetWindow(box);
    ASSERT_NE(window, nullptr) << box;
    window->SetText(text);
  }
  static void Click(InterfaceWindow* window, int32_t button) {
    // Sends the message a pressed button gives its parent, then pumps, so the effects are visible
    // when this returns.
    UI_SendMessage(window, 256, button, 0);
    Pump();
  }
  static void CloseNotice() {
    ASSERT_NE(gNotice, nullptr);
    UI_SendMessage(gNotice, 256, kDialogButtonId, 0);
    Pump();
  }
  void OpenSignup() {
    Click(gPortOnlineLoginPanel, kSignButton);
    ASSERT_NE(gForm, nullptr);
    ASSERT_EQ(gKind, Signup);
  }
  void FillSignup(const char16_t* name, const char16_t* password, const char16_t* confirm, const char16_t* email,
                  bool tick) {
    // Message 65541 flips the tick box. Each opening starts with it clear, so one message ticks it
    // and the form must be newly opened.
    Type(kNameBox, name);
    Type(kPasswordBox, password);
    Type(kConfirmBox, confirm);
    Type(kEmailBox, email);
    if (tick) {
      UI_SendMessage(gForm->GetWindow(kTickBox), 65541, 0, 0);
      Pump();
    }
  }

  FormsClock clock_;
  KitTestFont font_{8, 12};
  // A reference to the global text's own parameters, which is why SetUp resets them and TearDown
  // takes the font out again.
  XnFontRenderParams& params_ = gText.mRenderParams;
  std::vector<int16_t> panelScript_ = kvl::kit::OnlineLoginPanelScript();
  char16_t panelName_[17] = {};
  char16_t panelPassword_[17] = {};
  kvl::test::LogCapture log_;
};

TEST_F(SignupForms, TheLoginPanelCarriesItsTwoButtons) {
  // The ids are the ones PanelMsg opens the forms on, so the other tests depend on both buttons
  // being there.
  InterfaceWindow* sign = gPortOnlineLoginPanel->GetWindow(kSignButton);
  InterfaceWindow* reset = gPortOnlineLoginPanel->GetWindow(kResetButton);
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(Shown(sign), u"Create account");
  EXPECT_EQ(Shown(reset), u"Forgot password?");
}

// The first two rows have several faults at once to pin the order of the checks: a short name is
// reported before passwords that differ, and those before a bad e-mail. Where text is null, just
// the box that gets the keyboard is checked.
TEST_F(SignupForms, LocalRefusalsSendTheKeyboardToTheBoxAtFault) {
  const struct {
    const char16_t *name, *password, *confirm, *email;
    bool tick;
    const char16_t* text;
    int32_t box;
  } cases[] = {
      {u"Ada_Lane", u"secret1", u"secret2", u"bad", true, u"The passwords don't match.", kConfirmBox},
      {u"Ab", u"secret1", u"secret2", u"bad", true, u"A name has 3 to 16 characters.", kNameBox},
      {u"Ada_Lane", u"secret1", u"secret1", u"a@b.cd", false, u"You must be 13 or older to make an account.", kNameBox},
      {u"Ada_Lane", u"secret1", u"secret1", u"a@b", true, nullptr, kEmailBox},
      {u"Ada_Lane", u"short", u"short", u"a@b.cd", true, nullptr, kPasswordBox},
      // Every box good, but no online server in use.
      {u"Ada_Lane", u"secret1", u"secret1", u"a@b.cd", true,
       u"Can't reach the online server. Please check your internet connection and try again.", kNameBox},
  };
  for (const auto& c : cases) {
    // Opening the form again in each round also shows that the tick and the texts of the round
    // before are gone.
    OpenSignup();
    EXPECT_FALSE(gAdult);
    EXPECT_TRUE(AllZero(gPassword, 17) && AllZero(gEmail, 101));  // each opening starts empty
    FillSignup(c.name, c.password, c.confirm, c.email, c.tick);
    Click(gForm, kLoginButton);
    ASSERT_NE(gNotice, nullptr);
    if (c.text) {
      EXPECT_EQ(Shown(gNotice), c.text);
    }
    EXPECT_FALSE(gWaiting);
    CloseNotice();
    ASSERT_NE(gForm, nullptr);  // the form stays
    EXPECT_EQ(gUIKeyboardWindow, gForm->GetWindow(c.box)) << c.box;
    // Cancelling must wipe the passwords and the e-mail from the global buffers and give the
    // keyboard back to the panel's name box.
    Click(gForm, kCancelButton);
    EXPECT_EQ(gForm, nullptr);
    EXPECT_TRUE(AllZero(gPassword, 17) && AllZero(gConfirm, 17) && AllZero(gEmail, 101));
    EXPECT_EQ(gUIKeyboardWindow, gPortOnlineLoginPanel->GetWindow(kNameBox));
  }
}

TEST_F(SignupForms, ReturnAndTabFollowTheBoxes) {
  OpenSignup();
  EXPECT_EQ(gUIKeyboardWindow, gForm->GetWindow(kNameBox));
  // 2050 is Return and 2051 is Tab, sent with the id of the box they were pressed in. The two
  // differ just in the last box, where Tab goes round to the name and Return submits.
  const struct {
    int32_t message, box, next;
  } steps[] = {{2050, kNameBox, kPasswordBox},
               {2050, kPasswordBox, kConfirmBox},
               {2051, kConfirmBox, kEmailBox},
               {2051, kEmailBox, kNameBox}};
  for (const auto& s : steps) {
    UI_SendMessage(gForm, s.message, s.box, 0);
    Pump();
    EXPECT_EQ(gUIKeyboardWindow, gForm->GetWindow(s.next)) << s.box;
  }
  UI_SendMessage(gForm, 2050, kEmailBox, 0);  // Return in the last box submits
  Pump();
  ASSERT_NE(gNotice, nullptr);
  // The form is still empty, so the submit is refused by the name check, the first one to run.
  EXPECT_EQ(Shown(gNotice), u"A name has 3 to 16 characters.");
  CloseNotice();
  UI_SendMessage(gForm, 2052, kNameBox, 0);  // Escape closes
  Pump();
  EXPECT_EQ(gForm, nullptr);
}

TEST_F(SignupForms, WhileWaitingInputIsIgnoredAndClosingCancels) {
  // The silent server takes the request and does not answer, which keeps the form waiting for as
  // long as the test needs.
  kvl::kit::SignupServer server({.silent = true});
  loom::SetServer("127.0.0.1");
  gOnlineConfig.loginPort = server.Port();
  OpenSignup();
  FillSignup(u"Ada_Lane", u"secret1", u"secret1", u"ada@mail.example", true);
  Click(gForm, kLoginButton);
  ASSERT_TRUE(gWaiting);
  EXPECT_NE(gUIProgressBar, nullptr);
  EXPECT_EQ(Shown(gUIProgressBar->GetWindow(kProgBarTextId)), u"Creating your account...");
  // Makes sure the request has reached the server, so what follows happens while an answer is
  // really outstanding.
  ASSERT_TRUE(server.WaitForRequests(1, 30000));
  // The pointer is kept to show below that the same form is still open, not a new one in its
  // place.
  InterfaceWindow* form = gForm;
  // Cancel, Escape, Return in the last box and the tick box are all tried. gAdult staying true
  // shows that the tick was not flipped.
  Click(form, kCancelButton);
  UI_SendMessage(form, 2052, kNameBox, 0);
  UI_SendMessage(form, 2050, kEmailBox, 0);
  UI_SendMessage(form->GetWindow(kTickBox), 65541, 0, 0);
  Pump();
  EXPECT_EQ(gForm, form);
  EXPECT_TRUE(gAdult);
  EXPECT_EQ(gNotice, nullptr);

  UI_SendMessage(form, 4, 0, 0);  // closed from outside while waiting
  Pump();
  EXPECT_EQ(gForm, nullptr);
  EXPECT_FALSE(gWaiting);
  EXPECT_EQ(gJob, nullptr);
  EXPECT_EQ(gUIProgressBar, nullptr);
  EXPECT_EQ(gNotice, nullptr);
  EXPECT_TRUE(AllZero(gPassword, 17) && AllZero(gConfirm, 17) && AllZero(gEmail, 101));
  EXPECT_EQ(gUIKeyboardWindow, gPortOnlineLoginPanel->GetWindow(kNameBox));
  // No frames run in this loop, so the log line has to come from the stopped request itself, which
  // may end some time after the form has gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log_.Has("refused (100): stopped") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(log_.Has("online: sign-up of \"Ada_Lane\" refused (100): stopped"));
  EXPECT_EQ(log_.Text().find("secret1"), std::string::npos);
  EXPECT_EQ(log_.Text().find("ada@mail.example"), std::string::npos);
}

TEST_F(SignupForms, ASignUpFillsTheLoginPanel) {
  // The server answers with a spelling that differs from the typed ada_lane, so the panel's name
  // shows which of the two was used. Its 15 characters fit the panel's 16.
  kvl::kit::SignupServer server({.name = u"Ada_Lane_Server"});
  loom::SetServer("127.0.0.1");
  gOnlineConfig.loginPort = server.Port();
  // The language id travels with the request and is compared with the param the server saw.
  gText.SetLanguageId(1033);
  OpenSignup();
  FillSignup(u"ada_lane", u"secret1", u"secret1", u"ada@mail.example", true);
  Click(gForm, kLoginButton);
  ASSERT_TRUE(FrameUntilNotice(30000));
  EXPECT_EQ(gForm, nullptr);  // the form closed under the notice
  EXPECT_EQ(Shown(gNotice), u"Account created. You can log in now.");
  CloseNotice();
  EXPECT_EQ(std::u16string(panelName_), u"Ada_Lane_Server");
  // The password is the typed one, copied to the panel before the form's buffers are wiped, so the
  // player just has to log in.
  EXPECT_EQ(std::u16string(panelPassword_), u"secret1");
  EXPECT_EQ(gUIKeyboardWindow, gPortOnlineLoginPanel->GetWindow(kPasswordBox));
  EXPECT_TRUE(AllZero(gPassword, 17) && AllZero(gConfirm, 17) && AllZero(gEmail, 101) && AllZero(gDoneName, 32));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].param, 1033);
  // gText is global, so the language goes back to 0 for the tests that follow.
  gText.SetLanguageId(0);
  EXPECT_EQ(log_.Text().find("secret1"), std::string::npos);
}

TEST_F(SignupForms, ACodeRequestLeadsToTheCodeForm) {
  kvl::kit::SignupServer server;
  loom::SetServer("127.0.0.1");
  gOnlineConfig.loginPort = server.Port();
  Click(gPortOnlineLoginPanel, kResetButton);
  ASSERT_NE(gForm, nullptr);
  EXPECT_EQ(gKind, Reset);
  EXPECT_EQ(Shown(gForm->GetWindow(kActionButton)), u"Send code");
  // The depth of the first form's parent is kept, because the code form has to take its place at
  // the same depth.
  const int16_t depth = gForm->GetParent()->mDepth;
  Type(kNameBox, u"Ada_Lane");
  Type(kEmailBox, u"ada@mail.example");
  Click(gForm, kActionButton);
  ASSERT_TRUE(FrameUntilNotice(30000));
  EXPECT_EQ(Shown(gNotice), u"If that name and e-mail match, a code is on its way. Check your junk folder too.");
  CloseNotice();
  ASSERT_NE(gForm, nullptr);
  EXPECT_EQ(gKind, Set);
  EXPECT_EQ(gForm->GetParent()->mDepth, depth);
  // The name carries over to the code form, while the code and the password start out empty.
  EXPECT_EQ(std::u16string(gName), u"Ada_Lane");
  EXPECT_TRUE(AllZero(gCode, 7) && AllZero(gPassword, 17));
  EXPECT_EQ(gUIKeyboardWindow, gForm->GetWindow(kCodeBox));
  // A wrong code shape is refused here and sends the keyboard back to the code box.
  Type(kCodeBox, u"12ab");
  Type(kPasswordBox, u"newpass1");
  Type(kConfirmBox, u"newpass1");
  Click(gForm, kActionButton);
  ASSERT_NE(gNotice, nullptr);
  EXPECT_EQ(Shown(gNotice), u"That code is wrong or has expired.");
  CloseNotice();
  EXPECT_EQ(gUIKeyboardWindow, gForm->GetWindow(kCodeBox));
  // Only the code is typed again: the refusal left both password boxes as they were, and the
  // submit that follows succeeds with them.
  Type(kCodeBox, u"905173");
  Click(gForm, kActionButton);
  ASSERT_TRUE(FrameUntilNotice(30000));
  EXPECT_EQ(Shown(gNotice), u"Your password is set. You can log in now.");
  CloseNotice();
  EXPECT_EQ(std::u16string(panelPassword_), u"newpass1");
  const std::vector<kvl::kit::SignupRequestSeen> seen = server.Requests();
  // One request for the code and one for the new password. The refused 12ab sent nothing, or there
  // would be three.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].type, 24);
  // The name starts at byte 20 in UTF-16, low byte first, so A and d take four bytes. The length
  // is given because a string built from the literal alone would stop at the first zero.
  EXPECT_EQ(seen[1].bytes.substr(20, 4), std::string("A\0d\0", 4));  // the reset form's name
  const std::string log = log_.Text();
  // The e-mail, the new password and the code must all stay out of the log.
  for (const char* secret : {"ada@mail.example", "newpass1", "905173"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

}  // namespace signup_forms_test
