// The chat panel and the park view of a visited park over the kit's level, driven through the
// toolkit's messages, with a recording chat connection behind the chat client.
#include "game/visits/chat_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "game/view/engine_files.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/game/visits/chat_link_recorder.h"
#include "tests/game/world/tools_fixture.h"

// Exercises the chat panel from its pure helpers, which wrap text and choose colours, up to the
// whole panel with its lists, menus, keys, clicks, postcard and first person steps. The fixture
// builds the interface and an online control on top of a level, and replaces the clocks, the list
// font and the chat connection. Tests then send window messages or call the panel's functions, and
// read the result from the windows, the shared globals and the recorded requests. Time moves only
// when a test changes the microsecond counter. Since much of this state is global, the fixture has
// to undo it after each test.
extern int32_t gGameType;

namespace kvl::test {
namespace {

using Strings = std::vector<std::string>;

TEST(ChatWrap, LinesAreCutWhereTheNextCharacterWouldReachTheColumnWidth) {
  // Every character 10 pixels wide, "W" 200: a column of 200 pixels holds 19 characters.
  const auto width = [](char16_t c) { return c == u'W' ? 200 : 10; };
  struct Case {
    std::u16string text;
    std::vector<size_t> rows;
  };
  // 19 characters take 190 pixels and one more would reach 200, so 30 become 19 and 11. A "W"
  // alone reaches the width, so no row can hold it and the wrap stops there: a leading "W" gives
  // no rows, and "Wdd" after 20 characters is dropped, leaving 19 and 1.
  for (const Case& c : {Case{std::u16string(30, u'a'), {19, 11}}, Case{u"", {}}, Case{std::u16string(19, u'b'), {19}},
                        Case{u"W and the rest", {}}, Case{std::u16string(20, u'c') + u"Wdd", {19, 1}}}) {
    std::vector<size_t> sizes;
    for (const std::u16string& row : ChatWrapLine(c.text, 200, width)) sizes.push_back(row.size());
    EXPECT_EQ(sizes, c.rows) << std::string(c.text.begin(), c.text.end());
  }
  // The two rows joined must equal the input, so a cut neither loses nor adds a character.
  const auto rows = ChatWrapLine(u"abcdefghijklmnopqrstuvwxyz0123", 200, width);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0] + rows[1], u"abcdefghijklmnopqrstuvwxyz0123");
}

TEST(ChatColours, ContactsByStatusAndLinesByStyle) {
  struct Case {
    // A set of bits. Without bit 1 the colour is white whatever else is set; with it, bit 4
    // outranks bit 2, so 1 | 2 is blue but 1 | 2 | 4 is green like 1 | 4.
    int32_t status;
    int r, g, b;
  };
  // The ignored bit (8) changes nothing.
  for (const Case& c : {Case{0, 255, 255, 255}, Case{2 | 4 | 8, 255, 255, 255}, Case{1, 254, 48, 48},
                        Case{1 | 8, 254, 48, 48}, Case{1 | 2, 81, 137, 239}, Case{1 | 4, 0, 226, 6},
                        Case{1 | 2 | 4, 0, 226, 6}}) {
    const ChatColour colour = ContactColour(c.status);
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b}), (std::vector<int>{c.r, c.g, c.b})) << c.status;
  }
  EXPECT_EQ(MessageColour(0).g, 226);
  EXPECT_EQ(MessageColour(7).b, 0);
  EXPECT_EQ(MessageColour(8).g, 226);  // by style modulo 8
  EXPECT_EQ(MessageColour(3).r, 254);
}

// A clock that stands still at its starting value unless a test writes to it.
class ChatPanelClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};
// A global rather than a fixture member, because the clock hooks are plain function pointers and
// can't carry an object.
inline uint64_t gChatMicros = 1;
uint64_t ChatMicros() { return gChatMicros; }

// Holds a level with the general and online interfaces built on it. The link is a member, so it is
// registered before SetUp makes the control and is still there when TearDown deletes it.
class ChatPanel : public ToolsLevel {
 protected:
  // The order matters: clocks are replaced before the interface is built, the fonts are set once
  // InitGeneral has run, and the control has its connection word and own name before InitOnline
  // makes the panel.
  void SetUp() override {
    ToolsLevel::SetUp();
    gPlayerSettings.mCurrent.TooltipsOn = 1;
    UI_SetRealScreenRez(1024, 768);
    InstallEngineFileCallbacks();
    InitialiseKeytables();
    oldMicros_ = gUIAbsoluteClock;
    gUIAbsoluteClock = &ChatMicros;
    gChatMicros = 1;
    oldViewMicros_ = gOnlineViewMicros;
    gOnlineViewMicros = &ChatMicros;
    gUIInterface.InitGeneral();
    // The lists' font measures every character 8 pixels wide.
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 7].SetStudioFont(&font_);
    UI_SetClockTickFunction(&clock_);
    gGameType = 1;
    // TearDown deletes this object and clears gOnlineControl, so each test starts with a new one.
    control_ = OnlineControl();
    control_->mChat = link_.ChatCreate();
    control_->mOwnName = u"me";
    gUIInterface.InitOnline();
    // Delivers the messages queued while the windows were built, so that tests start from a
    // settled panel.
    UI_DispatchMessages(4096);
    ASSERT_NE(gOnlinePanel, nullptr);
  }
  // Windows are taken down while the fonts, clocks and control they may use still exist. The saved
  // clock hooks are then put back and the globals reset, so that nothing leaks into the next test.
  void TearDown() override {
    gUIInterface.DeInitOnline();
    UI_DispatchMessages(4096);
    for (int set = 0; set < kUIFontSets; ++set) gUIFontTable[set * kUIFontsPerSet + 7].SetStudioFont(nullptr);
    // The shared text parameters hold the last font drawn with, and this test's font dies with it.
    gText.mRenderParams.SetFont(nullptr);
    gUIInterface.DeInitGeneral();
    DeInitialiseKeyTables();
    UI_SetClockTickFunction(nullptr);
    gUIAbsoluteClock = oldMicros_;
    gOnlineViewMicros = oldViewMicros_;
    // With no connection word left, deleting the control sends no closing requests.
    control_->mChat = 0;
    delete control_;
    gOnlineControl = nullptr;
    gGameType = 0;
    gFirstPersonFlags = 0;
    ToolsLevel::TearDown();
  }

  static std::u16string RowText(InterfaceListControl2* list, int32_t row) {
    LCWord cell;
    // Cleared first, so that a row GetItem doesn't fill reads as null text and becomes an empty
    // string.
    cell.whole = 0;
    list->GetItem(row, 0, &cell);
    return cell.text ? std::u16string(cell.text) : std::u16string();
  }
  static int32_t RowData(InterfaceListControl2* list, int32_t row) {
    // Stays -1 when the list writes nothing, which tells a missing row from one whose data is 0.
    int32_t data = -1;
    list->GetData(row, &data);
    return data;
  }
  // A null window counts as not shown. Only the window's own flag is read, not those of its
  // parents.
  static bool Shown(InterfaceWindow* w) { return w && (w->GetAttr() & UIATTR_SHOWN); }
  // Modifiers travel in the upper 16 bits of a key message's last argument: Key(3) is 0x30000.
  static int32_t Key(int32_t modifiers) { return modifiers << 16; }

  ChatLinkRecorder link_;
  COnlineControl* control_ = nullptr;
  KitTestFont font_{8, 12};
  ChatPanelClock clock_;
  uint64_t (*oldMicros_)() = nullptr;
  uint64_t (*oldViewMicros_)() = nullptr;
};

TEST_F(ChatPanel, ReceivedLinesAreWrappedToTheColumnAndNineteenRowsKept) {
  InterfaceListControl2* lines = OnlineMessagesList();
  ASSERT_NE(lines, nullptr);
  const InterfaceFontWrapper* font = GetFontTableEntry(7);
  ASSERT_NE(font, nullptr);
  const int32_t w = font->GetCharWidth(u'm');
  ASSERT_EQ(w, 8);
  // The column is 1322 units wide: 661 pixels on a 1024-pixel screen.
  const int32_t fit = (661 - 1) / w;
  // fit is 660 / 8 = 82, since 82 characters take 656 pixels and an 83rd would pass 661. The
  // line's 87 characters therefore make rows of 82 and 5.
  const std::u16string longLine(static_cast<size_t>(fit + 5), u'm');
  gUIInterface.OnlineReceiveStr(longLine.c_str(), 2);
  ASSERT_EQ(lines->GetCount(), 2);
  EXPECT_EQ(RowText(lines, 0).size(), static_cast<size_t>(fit));
  EXPECT_EQ(RowText(lines, 1).size(), 5u);
  // Both rows of a wrapped line carry its style, so they are drawn in the same colour.
  EXPECT_EQ(RowData(lines, 0), 2);
  EXPECT_EQ(RowData(lines, 1), 2);

  // Sixteen single rows, "line a" to "line p", on top of the two already there.
  for (int i = 0; i < 16; ++i) gUIInterface.OnlineReceiveStr((u"line " + std::u16string(1, u'a' + i)).c_str(), 1);
  ASSERT_EQ(lines->GetCount(), 18);
  // A two-row line at 18 rows leaves 19; so does a one-row line at 19.
  gUIInterface.OnlineReceiveStr(longLine.c_str(), 3);
  EXPECT_EQ(lines->GetCount(), 19);
  gUIInterface.OnlineReceiveStr(u"last", 0);
  EXPECT_EQ(lines->GetCount(), 19);
  EXPECT_EQ(RowText(lines, 18), u"last");
  // The current row follows the newest line, which keeps it in view.
  EXPECT_EQ(lines->GetCurrent(), 18);
  // The oldest rows go first: 18 + 2 drops the first row of the first long line, and "last" drops
  // its second, so "line a" is now on top.
  EXPECT_EQ(RowText(lines, 0), u"line a");
  gUIInterface.OnlineReceiveStr(u"", 0);
  EXPECT_EQ(lines->GetCount(), 19);
}

TEST_F(ChatPanel, ContactsFollowTheViewShownAndTheSwitchRefillsFromTheClient) {
  InterfaceListControl2* contacts = OnlineContactsList();
  ASSERT_NE(contacts, nullptr);
  gUIInterface.OnlineAddContact(u"ann", 4);
  gUIInterface.OnlineAddBuddy(u"bob", 1);  // the buddies are not shown
  ASSERT_EQ(contacts->GetCount(), 1);
  EXPECT_EQ(RowText(contacts, 0), u"ann");
  gUIInterface.OnlineUpdateContact(u"ann", 5);
  EXPECT_EQ(RowData(contacts, 0), 5);

  // The client must know the buddy before the switch, because the list is refilled from the client
  // and not from earlier calls to the interface.
  control_->AddBuddy(u"bob", 0);
  UI_SendMessage(contacts, 257, kOnlineBuddiesButtonId, 1);
  // Despite its name, this is 1 while the buddies are shown and 0 while the players are.
  EXPECT_EQ(gOnlineContactsBusy, 1);
  ASSERT_EQ(contacts->GetCount(), 1);
  EXPECT_EQ(RowText(contacts, 0), u"bob");
  // With the buddies shown, contact calls leave the list alone: "cy" is not added, and removing
  // the contact "bob" does not take away the buddy of the same name.
  gUIInterface.OnlineAddContact(u"cy", 4);
  gUIInterface.OnlineRemoveContact(u"bob");
  EXPECT_EQ(contacts->GetCount(), 1);
  gUIInterface.OnlineRemoveBuddy(u"bob");
  EXPECT_EQ(contacts->GetCount(), 0);

  UI_SendMessage(contacts, 257, kOnlinePlayersButtonId, 1);
  EXPECT_EQ(gOnlineContactsBusy, 0);
}

TEST_F(ChatPanel, AContactMenuActsOnTheClickedNameAndNeverOpensOnTheOwnName) {
  InterfaceListControl2* contacts = OnlineContactsList();
  gUIInterface.OnlineAddContact(u"me", 4);
  gUIInterface.OnlineAddContact(u"ann", 1 | 2 | 8);
  gUIInterface.OnlineAddContact(u"bob", 4);
  ContactMenu(contacts->FindString(u"me", 1));
  EXPECT_EQ(gOnlineWord88, nullptr);

  ContactMenu(contacts->FindString(u"ann", 1));  // a buddy, ignored
  // Status bit 1 selects the buddy menu, and bit 8 shows as its ignore button being pressed in.
  ASSERT_EQ(gOnlineWord88, gOnlineWindowE90);
  InterfaceWindow* panel = gOnlineWindowE90->GetWindow(kBuddyMenuPanelId);
  ASSERT_NE(panel, nullptr);
  auto* ignore = static_cast<InterfaceButton*>(panel->GetWindow(kBuddyMenuIgnoreId));
  EXPECT_EQ(ignore->GetState(), 1);
  EXPECT_TRUE(Shown(gOnlineWord88));
  // Choosing an item sends the request for the name the menu was opened on, then closes the menu
  // and detaches its window.
  UI_SendMessage(panel, 256, kBuddyMenuPageId, 0);
  EXPECT_EQ(gOnlineWord88, nullptr);
  EXPECT_EQ(gOnlineWindowE90->GetParent(), nullptr);
  EXPECT_EQ(link_.Of("page"), (Strings{"page ann"}));

  ContactMenu(contacts->FindString(u"bob", 1));  // anyone else
  ASSERT_EQ(gOnlineWord88, gOnlineWindowE8c);
  InterfaceWindow* other = gOnlineWindowE8c->GetWindow(kOtherMenuPanelId);
  // bob's status is 4, without the ignored bit, so the button is up.
  EXPECT_EQ(static_cast<InterfaceButton*>(other->GetWindow(kOtherMenuIgnoreId))->GetState(), 0);
  UI_SendMessage(other, 256, kOtherMenuBlackMarkId, 0);
  EXPECT_EQ(link_.Of("blackmark"), (Strings{"blackmark bob"}));
  EXPECT_EQ(gOnlineWord88, nullptr);

  // A click on the menu keeps it; a click beside it closes it and does nothing else.
  ContactMenu(contacts->FindString(u"bob", 1));
  CoolRect at;
  other->GetPosition(&at);
  // Mouse messages pack x into the upper 16 bits and y into the lower: the point (110, 60) is 110
  // << 16 | 60. This one lies 10 pixels inside the panel's corner, the next one 10 pixels outside
  // the opposite corner.
  UI_SendMessage(gOnlineWindowE8c, 65542, 0, (at.left + 10) << 16 | (at.top + 10));
  EXPECT_EQ(gOnlineWord88, gOnlineWindowE8c);
  UI_SendMessage(gOnlineWindowE8c, 65542, 0, (at.right + 10) << 16 | (at.bottom + 10));
  EXPECT_EQ(gOnlineWord88, nullptr);
  EXPECT_FALSE(Shown(gOnlineWindowE8c));
  // Still the one request from before, so neither click acted on the name.
  EXPECT_EQ(link_.Of("blackmark").size(), 1u);
}

TEST_F(ChatPanel, ReturnSendsTheEditLineButNotWithShiftHeld) {
  InterfaceWindow* edit = KeyboardChild(gOnlinePanel);
  ASSERT_NE(edit, nullptr);
  static_cast<InterfaceEditBox*>(edit)->_SetText(u"hello there", 0);
  // With Shift held, Return sends nothing and leaves the typed text in place; without it, the line
  // is sent and the edit text emptied.
  UI_SendMessage(edit, 65547, 13, Key(3));
  EXPECT_TRUE(link_.Of("say").empty());
  EXPECT_EQ(std::u16string(gOnlineEditText), u"hello there");
  UI_SendMessage(edit, 65547, 13, Key(0));
  EXPECT_EQ(link_.Of("say"), (Strings{"say hello there"}));
  EXPECT_EQ(gOnlineEditText[0], 0);
}

TEST_F(ChatPanel, F4PutsThePanelAwayAndBackUntilTheChatIsRefused) {
  InterfaceWindow* edit = KeyboardChild(gOnlinePanel);
  ASSERT_TRUE(Shown(gOnlinePanel));
  ASSERT_FALSE(Shown(gOnlineWindow));
  // Key messages go to the window that holds the keyboard: the edit line while the panel is up,
  // gOnlineWindow once F4 has put the panel away.
  UI_SendMessage(edit, 65547, 115, Key(0));
  EXPECT_FALSE(Shown(gOnlinePanel));
  EXPECT_TRUE(Shown(gOnlineWindow));
  EXPECT_EQ(gOnlinePanelShown, 0);
  EXPECT_EQ(gUIKeyboardWindow, gOnlineWindow);
  UI_SendMessage(gOnlineWindow, 65547, 115, Key(0));
  EXPECT_TRUE(Shown(gOnlinePanel));
  EXPECT_FALSE(Shown(gOnlineWindow));
  EXPECT_EQ(gUIKeyboardWindow, edit);

  LockChatPanelOff();
  EXPECT_FALSE(Shown(gOnlinePanel));
  // After the refusal F4 no longer brings the panel back.
  UI_SendMessage(gOnlineWindow, 65547, 115, Key(0));
  EXPECT_FALSE(Shown(gOnlinePanel));
  ChatGoFullScreen();
  EXPECT_TRUE(Shown(gOnlineWindow));

  // The refusal held for that visit only: the next visit's panel can be put away again.
  gUIInterface.DeInitOnline();
  UI_DispatchMessages(4096);
  gUIInterface.InitOnline();
  UI_DispatchMessages(4096);
  UI_SendMessage(KeyboardChild(gOnlinePanel), 65547, 115, Key(0));
  EXPECT_FALSE(Shown(gOnlinePanel));
  EXPECT_TRUE(Shown(gOnlineWindow));
}

TEST_F(ChatPanel, TabReturnAndSlashOnTheViewGiveTheEditLineTheKeyboard) {
  InterfaceWindow* edit = KeyboardChild(gOnlinePanel);
  for (int32_t key : {9, 13, 47}) {
    // Takes the keyboard from the edit line again, so that each key is tested from the same start.
    gOnlinePanel->CaptureKb(0);
    UI_SendMessage(gOnlinePanel, 65547, key, Key(3));  // with Shift: the camera's
    EXPECT_EQ(gUIKeyboardWindow, gOnlinePanel) << key;
    UI_SendMessage(gOnlinePanel, 65547, key, Key(0));
    EXPECT_EQ(gUIKeyboardWindow, edit) << key;
  }
  // The slash is typed into the edit line, so a command can follow.
  UI_DispatchMessages(4096);
  // Exactly one slash: Tab, Return and the shifted slash typed nothing.
  EXPECT_EQ(std::u16string(gOnlineEditText), u"/");
}

TEST_F(ChatPanel, AFirstClickIntoThePanelOnlyTakesTheKeyboard) {
  CMouse::Get()->AssignMouseMode(new CMMOnline);
  // Set by hand, so that the click has a cell to walk to.
  gIntrface.mPointedCell = CMap::IdOf(12, 13);
  // Puts the keyboard on the edit line, so that the first click finds the panel without it.
  KeyboardChild(gOnlinePanel)->CaptureKb(0);
  const int32_t at = 320 << 16 | 240;
  UI_SendMessage(gOnlinePanel, 65541, 0, at);
  EXPECT_EQ(gUIKeyboardWindow, gOnlinePanel);
  EXPECT_TRUE(link_.Of("not-afk").empty());
  UI_SendMessage(gOnlinePanel, 65540, 0, at);
  // With the keyboard, a click reaches the online pointer mode, which walks the own avatar.
  UI_SendMessage(gOnlinePanel, 65541, 0, at);
  // A walk request ends the away state even when no way is found, so this line shows that the
  // click got through although no paths were laid.
  EXPECT_EQ(link_.Of("not-afk").size(), 1u);
}

TEST_F(ChatPanel, APostcardStepsTheChatAsideAndBringsBackWhatWasShown) {
  // Remembers which of the two windows is up, so it has to run before ChatGoFullScreen changes
  // that.
  ChatPrePostCard();
  ChatGoFullScreen();
  EXPECT_FALSE(Shown(gOnlinePanel));
  EXPECT_TRUE(Shown(gOnlineWindow));
  ChatReinstateAfterPostcard();
  EXPECT_TRUE(Shown(gOnlinePanel));
  EXPECT_FALSE(Shown(gOnlineWindow));

  // Put away before the postcard: the online window comes back, and going full screen does nothing.
  ToggleOnlinePanel();
  ChatPrePostCard();
  ChatGoFullScreen();
  ChatReinstateAfterPostcard();
  EXPECT_FALSE(Shown(gOnlinePanel));
  EXPECT_TRUE(Shown(gOnlineWindow));
}

TEST_F(ChatPanel, FirstPersonSendsAtMostOnePositionEach250Milliseconds) {
  control_->CreateOwnAvatar(CMap::IdOf(10, 10));
  ASSERT_NE(control_->OwnAvatar(), nullptr);
  // A cell is 10 world units wide and 256 chat positions, so 105 becomes 10.5 * 256 = 2688, the
  // centre of cell 10.
  gPointerWorldPosn = {105.0f, 0.0f, 105.0f};
  gFirstPersonFlags = FP_WALKING;
  gChatMicros = 10000000;
  ChatGoFirstPerson();
  EXPECT_FALSE(Shown(gOnlinePanel));
  // Keeps the window to bring back when first person ends.
  EXPECT_EQ(gOnlineWord80, gOnlinePanel);
  EXPECT_EQ(link_.Of("move"), (Strings{"move 2688 2688 1"}));
  link_.sent.clear();

  // The avatar follows the camera once five 31 ms steps have passed.
  gCameraViewPoint = {200.0f, 0.0f, 200.0f};
  // Four updates at 0, 31, 62 and 93 ms send nothing; the fifth, at 124 ms, does. The move sent on
  // entering first person does not hold it back, though it is less than 250 ms old.
  for (int i = 0; i < 4; ++i) {
    UpdateAvatarPos();
    gChatMicros += 31000;
  }
  EXPECT_TRUE(link_.Of("move").empty());
  UpdateAvatarPos();
  EXPECT_EQ(link_.Of("move"), (Strings{"move 5120 5120 0"}));

  // A burst of moves within 250 ms: only the avatar here follows; the last place is sent once due.
  for (float x : {201.0f, 202.0f, 203.0f}) {
    gChatMicros += 31000;
    gCameraViewPoint.x = x;
    UpdateAvatarPos();
  }
  EXPECT_EQ(link_.Of("move").size(), 1u);
  EXPECT_EQ(control_->OwnAvatar()->CellX(), 20);
  // 203 units are 20.3 cells, and 0.3 * 256 = 76.8 is cut to 76, hence 20 * 256 + 76 = 5196 in the
  // move sent later.
  EXPECT_EQ(control_->OwnAvatar()->mX.fine, 76);  // 20.3 cells
  // Marks that the avatar here is ahead of the last place sent, so a later update sends it even if
  // the camera has stopped.
  EXPECT_EQ(gAvatarMoveOwed, 1);
  // The burst took 3 * 31 = 93 ms since the last move sent; 156 more make 249, one short of the
  // limit.
  gChatMicros += 156000;
  UpdateAvatarPos();  // the camera stopped, 249 ms after the last sent
  EXPECT_EQ(link_.Of("move").size(), 1u);
  gChatMicros += 1000;
  UpdateAvatarPos();
  EXPECT_EQ(link_.Of("move"), (Strings{"move 5120 5120 0", "move 5196 5120 0"}));
  EXPECT_EQ(gAvatarMoveOwed, 0);
  // Well past the interval, but nothing is owed and the camera has not moved, so the place is not
  // repeated.
  gChatMicros += 300000;
  UpdateAvatarPos();
  EXPECT_EQ(link_.Of("move").size(), 2u);

  ChatBackToThirdPerson();
  EXPECT_TRUE(Shown(gOnlinePanel));
  EXPECT_EQ(gOnlineWord80, nullptr);
  // The final place is sent at once, ending in 1 where the moves along the way end in 0.
  EXPECT_EQ(link_.Of("move").back(), "move 5196 5120 1");
  EXPECT_FLOAT_EQ(gCameraSavedPosition.z, 200.0f);
}

}  // namespace
}  // namespace kvl::test
