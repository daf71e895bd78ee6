// The player login panel and the new-player dialog over a temporary user folder: the name's rules,
// the mode choice, the first player's extra key, deleting players, and names that would lead out
// of the users folder.
#include "tests/game/panels/panel_screen.h"

#include <filesystem>
#include <string>

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/panels/dialogs.h"
#include "game/panels/player_login_panel.h"
#include "game/panels/ui_text.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;

// Keeps the last text a window gave its client object.
class LoginTextSpy : public InterfaceDrawObject {
 public:
  void Change(uint32_t mask, DOChange* change) override {
    if ((mask & 0x100) && change && change->text && change->text->text) text = change->text->text;
    InterfaceDrawObject::Change(mask, change);
  }
  std::u16string text;
};

class PlayerLogin : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    fs::create_directories(user() / "save");
    gKVFileInfo.SetDataPath("data");
    gGame.themeNames.RemoveAll();
    gGame.AddThemeName("jungle");
    gGame.SetCurrentTheme("jungle");
    savedType_ = gGameType;
    savedOptions_ = gGameOptions;
    CGameType::Instance().SetGameType(kGameTypeNormal);
    UserInfo()->GameLoginInit();
  }
  void TearDown() override {
    if (gNewNameWindow) UI_SendMessage(gNewNameWindow, 4, 0, 0);
    RemoveLoginPanel(1);
    UI_DispatchMessages(4096);
    if (gUserInfo) gUserInfo->mCurrentSlot = kGameUserNone;
    delete gUserInfo;
    gUserInfo = nullptr;
    DestroyMasterSave();
    gGame.themeNames.RemoveAll();
    gGame.currentTheme = -1;
    gGame.currentThemeName.clear();
    gGameType = savedType_;
    gGameOptions = savedOptions_;
    PanelScreen::TearDown();
  }

  fs::path Users() const { return user() / "save" / "users"; }
  static void Settle() { UI_DispatchMessages(4096); }
  static InterfaceWindow* LoginName(int slot) {
    return gLoginPanelWindow->GetWindow(kLoginRowWindow[slot])->GetWindow(kLoginNameId);
  }
  static bool LoginShown(InterfaceWindow* w) { return w && (w->GetAttr() & UIATTR_SHOWN) != 0; }
  // The names as the panel fills them in, through spies on the four name windows.
  static void SpyOnLoginNames() {
    for (int slot = 0; slot < 4; ++slot) LoginName(slot)->SetClientDrawObject(new LoginTextSpy);
    FillLoginNames();
  }
  static std::u16string LoginText(InterfaceWindow* w) {
    return static_cast<LoginTextSpy*>(w->GetClientDrawObject())->text;
  }
  static InterfaceEditBox* LoginBox() {
    return static_cast<InterfaceEditBox*>(gNewNameWindow->GetWindow(kNewNameEditId));
  }
  static void LoginType(const std::u16string& text) {
    for (char16_t c : text) UI_SendMessage(LoginBox(), 65548, c, 0);
  }
  // A click on an empty slot's name opens the new-player dialog; the name box starts empty.
  static void OpenNewPlayer(int slot) {
    UI_SendMessage(LoginName(slot), 65542, 0, 0);
    Settle();
    ASSERT_NE(gNewNameWindow, nullptr);
    LoginBox()->SetText(u"");
  }
  static void PressOk() {
    UI_SendMessage(gNewNameWindow, 256, -1, 0);
    Settle();
  }
  // The question box over the panel, or null.
  static InterfaceWindow* LoginQuestion() {
    for (InterfaceWindow* w = gUIRootWindow->GetChild(); w; w = w->GetNext())
      if (InterfaceWindow* box = w->GetWindow(kDialogBoxId)) return box;
    return nullptr;
  }
  // The extra keys in the master save file of a slot's player.
  static int32_t SavedExtraKeys(int slot) {
    DestroyMasterSave();
    std::string path = NarrowPath(UserInfo()->ReturnGameLoginSlotUsersPath(static_cast<EFSUserInfoGameUser>(slot))).m_text;
    path += ":gms.dat";
    EXPECT_TRUE(MasterSave()->Load(path.c_str())) << path;
    const int32_t keys = MasterSave()->mExtraKeys;
    DestroyMasterSave();
    return keys;
  }

  int32_t savedType_ = 0;
  uint32_t savedOptions_ = 0;
};

TEST_F(PlayerLogin, ANameOfSpacesIsRefusedAndTrailingSpacesAreCut) {
  CreateLoginPanel();
  ASSERT_NE(gLoginPanelWindow, nullptr);
  OpenNewPlayer(0);
  LoginType(u"   ");
  PressOk();
  EXPECT_NE(gNewNameWindow, nullptr);  // the dialog stays
  EXPECT_NE(gLoginPanelWindow, nullptr);
  EXPECT_EQ(UserInfo()->GetNumValidGameLoginSlots(), 0);

  LoginBox()->SetText(u"");
  LoginType(u"Ann  ");
  PressOk();
  EXPECT_EQ(gNewNameWindow, nullptr);
  EXPECT_EQ(gLoginPanelWindow, nullptr);
  ASSERT_NE(UserInfo()->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(0)), nullptr);
  EXPECT_EQ(std::u16string(UserInfo()->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(0))), u"Ann");
  EXPECT_EQ(UserInfo()->CurrentSlot(), 0);
  EXPECT_TRUE(fs::is_directory(Users() / "1Ann"));
}

TEST_F(PlayerLogin, RefusedCharactersAndASeventeenthCharacterTypeNothing) {
  CreateLoginPanel();
  OpenNewPlayer(1);
  LoginType(u"a\\b/c*d?e:f|g<h>i\"j");
  EXPECT_EQ(std::u16string(gNewNameText), u"abcdefghij");
  LoginType(u"klmnopqr");
  EXPECT_EQ(std::u16string(gNewNameText), u"abcdefghijklmnop");
}

// The choice group starts with nothing chosen; the easy-mode mark follows the choice.
TEST_F(PlayerLogin, TheModeChoiceMakesANormalOrAnEasyPlayer) {
  struct Case {
    const char* name;
    int32_t choose;  // 0: none
    bool easy;
  } cases[] = {{"none", 0, false}, {"easy", kNewNameEasyId, true}, {"normal", kNewNameNormalId, false}};
  int slot = 0;
  for (const Case& c : cases) {
    CreateLoginPanel();
    OpenNewPlayer(slot);
    auto* choice = static_cast<InterfaceCheckButtons*>(gNewNameWindow->GetWindow(kNewNameChoiceId));
    EXPECT_EQ(choice->GetCurrent(), -1) << c.name;
    EXPECT_FALSE(LoginShown(gNewNameWindow->GetWindow(kNewNameEasyMarkId))) << c.name;
    if (c.choose) {
      UI_SendMessage(choice, 256, c.choose, 1);
      Settle();
      EXPECT_EQ(LoginShown(gNewNameWindow->GetWindow(kNewNameEasyMarkId)), c.easy) << c.name;
    }
    LoginType(std::u16string(u"P") + static_cast<char16_t>(u'0' + slot));
    PressOk();
    ASSERT_EQ(gNewNameWindow, nullptr) << c.name;
    EXPECT_EQ(UserInfo()->IsGameLoginSlotUserEasyMode(static_cast<EFSUserInfoGameUser>(slot)), c.easy) << c.name;
    EXPECT_EQ(CGameType::Instance().GetGameType(), c.easy ? kGameTypeEasy : kGameTypeNormal) << c.name;
    UserInfo()->GameLogout();
    CGameType::Instance().SetGameType(kGameTypeNormal);
    ++slot;
  }
  // Read back from the folders: the mode went into each player's master save.
  delete gUserInfo;
  gUserInfo = nullptr;
  UserInfo()->GameLoginInit();
  for (int s = 0; s < slot; ++s)
    EXPECT_EQ(UserInfo()->IsGameLoginSlotUserEasyMode(static_cast<EFSUserInfoGameUser>(s)), cases[s].easy) << s;
  CreateLoginPanel();
  EXPECT_TRUE(LoginShown(gLoginPanelWindow->GetWindow(kLoginRowWindow[1])->GetWindow(kLoginEasyMarkId)));
  EXPECT_FALSE(LoginShown(gLoginPanelWindow->GetWindow(kLoginRowWindow[2])->GetWindow(kLoginEasyMarkId)));
}

// A player created on the panel that opened with nobody gets one extra key in a normal game; an
// easy player gets none, and neither does an existing player logging in.
TEST_F(PlayerLogin, OnlyTheFirstPlayerOfANormalGameGetsTheExtraKey) {
  struct Case {
    const char* name;
    bool existing, easy;
    int32_t keys;
  } cases[] = {{"new normal", false, false, 1}, {"new easy", false, true, 0}, {"existing", true, false, 0}};
  for (const Case& c : cases) {
    UserInfo()->DeleteGameLoginUserInSlot(static_cast<EFSUserInfoGameUser>(0));
    if (c.existing) {
      ASSERT_TRUE(UserInfo()->CreateNewGameLoginUserInSlot(static_cast<EFSUserInfoGameUser>(0), u"Ann", false));
    }
    CreateLoginPanel();
    ASSERT_NE(gLoginPanelWindow, nullptr) << c.name;
    EXPECT_TRUE(UIMain_IsKeyTableDisabled()) << c.name;
    EXPECT_EQ(gLoginPanelFirstPlayer, c.existing ? 0 : 1) << c.name;
    if (c.existing) {
      UI_SendMessage(LoginName(0), 65542, 0, 0);
    } else {
      OpenNewPlayer(0);
      if (c.easy) UI_SendMessage(gNewNameWindow->GetWindow(kNewNameChoiceId), 256, kNewNameEasyId, 1);
      LoginType(u"Ann");
      PressOk();
    }
    Settle();
    EXPECT_EQ(gLoginPanelWindow, nullptr) << c.name;
    EXPECT_EQ(UserInfo()->CurrentSlot(), 0) << c.name;
    EXPECT_FALSE(UIMain_IsKeyTableDisabled()) << c.name;
    UserInfo()->GameLogout();
    CGameType::Instance().SetGameType(kGameTypeNormal);
    EXPECT_EQ(SavedExtraKeys(0), c.keys) << c.name;
  }
}

TEST_F(PlayerLogin, DeletingTheLastPlayerLeavesFourEmptyRows) {
  ASSERT_TRUE(UserInfo()->CreateNewGameLoginUserInSlot(static_cast<EFSUserInfoGameUser>(2), u"Cy", true));
  CreateLoginPanel();
  ASSERT_NE(gLoginPanelWindow, nullptr);
  SpyOnLoginNames();
  InterfaceWindow* name = LoginName(2);
  EXPECT_EQ(LoginText(name), u"Cy");
  EXPECT_TRUE(LoginShown(name->GetWindow(kLoginDeleteId)));
  EXPECT_TRUE(LoginShown(gLoginPanelWindow->GetWindow(kLoginRowWindow[2])->GetWindow(kLoginEasyMarkId)));

  // The question's exit keeps the player; its okay deletes the player and the folder.
  for (int32_t button : {0, 1}) {
    UI_SendMessage(name, 256, kLoginDeleteId, 0);
    Settle();
    InterfaceWindow* question = LoginQuestion();
    ASSERT_NE(question, nullptr) << button;
    UI_SendMessage(question, 256, kDialogButtonId + button, 0);
    Settle();
    EXPECT_EQ(LoginQuestion(), nullptr) << button;
    EXPECT_EQ(fs::is_directory(Users() / "3Cy"), button == 0) << button;
  }
  ASSERT_NE(gLoginPanelWindow, nullptr);
  const char16_t* empty = UIMain_GetString(421);
  const std::u16string emptyText = empty ? empty : u"";
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(LoginText(LoginName(slot)), emptyText) << slot;
    EXPECT_FALSE(LoginShown(LoginName(slot)->GetWindow(kLoginDeleteId))) << slot;
    EXPECT_FALSE(LoginShown(gLoginPanelWindow->GetWindow(kLoginRowWindow[slot])->GetWindow(kLoginEasyMarkId))) << slot;
  }
  EXPECT_EQ(UserInfo()->GetNumValidGameLoginSlots(), 0);
}

// The name becomes a folder name: text that reached the buffer without the box's refusals still
// never leads out of the users folder.
TEST_F(PlayerLogin, ANameNeverLeadsOutOfTheUsersFolder) {
  CreateLoginPanel();
  for (const char16_t* name : {u"../../x", u"a:b", u"..\\x"}) {
    OpenNewPlayer(0);
    std::u16string(name).copy(gNewNameText, 16);
    gNewNameText[std::char_traits<char16_t>::length(name)] = 0;
    PressOk();
    EXPECT_NE(gNewNameWindow, nullptr);
    EXPECT_EQ(UserInfo()->GetNumValidGameLoginSlots(), 0);
    UI_SendMessage(gNewNameWindow, 256, -2, 0);  // exit
    Settle();
    ASSERT_EQ(gNewNameWindow, nullptr);
  }
  EXPECT_TRUE(fs::is_empty(Users()));
  EXPECT_FALSE(fs::exists(user() / "x"));
  EXPECT_FALSE(fs::exists(top() / "x"));
}

}  // namespace
}  // namespace kvl::test
