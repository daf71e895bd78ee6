// The chat panel of a visited online park: the contacts (the players in the park's chat room, or
// the player's buddies) with the earmuffs, vote and postcard buttons, the received chat lines and
// the edit line, the contact menus, and the full-screen online window shown while the panel is put
// away. The panel only shows what the chat client reports and hands it the player's lines and
// commands. The windows' shared handler, the pointer and first person are in online_park_view.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CObject;
class InterfaceWindow;
class InterfaceListControl2;

enum : int32_t {
  kOnlinePanelRootId = 799010,
  kOnlinePanelBodyId = 799011,
  kOnlineContactsId = 799012,
  kOnlineViewSwitchId = 799013,
  kOnlinePlayersButtonId = 799014,
  kOnlineBuddiesButtonId = 799015,
  kOnlineEarmuffsId = 799016,
  kOnlineVoteId = 799017,
  kOnlinePostcardId = 799018,
  kOnlineMessagesId = 799019,
  kOnlineEditId = 799020,
  kOnlineWindowId = -1028822,
  // The contact menus: underlay, panel, and the panel's buttons.
  kBuddyMenuUnderlayId = 6024,
  kBuddyMenuPanelId = 6025,
  kBuddyMenuBlackMarkId = 6026,
  kBuddyMenuGotoId = 6027,
  kBuddyMenuIgnoreId = 6028,
  kBuddyMenuRemoveBuddyId = 6029,
  kBuddyMenuLocateId = 6030,
  kBuddyMenuPageId = 6031,
  kOtherMenuUnderlayId = 12290,
  kOtherMenuPanelId = 12291,
  kOtherMenuBlackMarkId = 12292,
  kOtherMenuGotoId = 12293,
  kOtherMenuIgnoreId = 12294,
  kOtherMenuAddBuddyId = 12295,
};

inline constexpr int kOnlineEditUnits = 255;
inline constexpr int32_t kChatRowsKept = 19;

extern InterfaceWindow* gOnlinePanel;
extern InterfaceWindow* gOnlineWindow;
extern uint8_t gOnlinePanelShown;
extern uint8_t gOnlineBlockToggle;
extern int32_t gOnlineContactsBusy;  // 0 the players in the room, 1 the buddies
// The edit line edits at most kOnlineEditUnits units in place; one more holds the terminator.
extern char16_t gOnlineEditText[kOnlineEditUnits + 1];
extern InterfaceWindow* gOnlineWindowE90;  // the buddy menu's underlay
extern InterfaceWindow* gOnlineWindowE8c;  // the other players' menu's underlay
extern InterfaceWindow* gOnlineWord88;     // the open menu's underlay, null when none is open
extern InterfaceWindow* gOnlineWord80;     // the window shown before first person
extern InterfaceWindow* gOnlineSavedWindow84;  // the window shown before a postcard
extern int32_t gContactsFontIndex, gOnlineEditFontIndex, gContactsMaxRows;

// The colour (red, green, blue) of a contact by its status word, and of a received line by its style.
struct ChatColour {
  uint8_t r, g, b;
};
ChatColour ContactColour(int32_t status);
ChatColour MessageColour(int32_t style);

// A received line cut into rows at character boundaries: each row grows while its width stays below
// `width`; a character as wide as the column by itself ends the line there.
std::vector<std::u16string> ChatWrapLine(std::u16string_view text, int32_t width,
                                         const std::function<int32_t(char16_t)>& charWidth);

void CreateOnlinePanel();
void RemoveOnlinePanel();

// What the chat client reports.
void OnlineReceiveString(const char16_t* text, int32_t style);
void OnlineAddContact(const char16_t* name, int32_t status);
void OnlineRemoveContact(const char16_t* name);
void OnlineUpdateContact(const char16_t* name, int32_t status);
void OnlineAddBuddy(const char16_t* name, int32_t status);
void OnlineRemoveBuddy(const char16_t* name);
void OnlineUpdateBuddy(const char16_t* name, int32_t status);
void EarmuffsButtonDown(bool down);
void DisableVoteButton(bool disable);
// The chat was refused: the panel stays put away for the rest of the visit.
void LockChatPanelOff();

void FillContactList();
void FillBuddyList();

// The postcard steps the chat aside while its picture is taken and brings it back after.
void ChatPrePostCard();
void ChatGoFullScreen();
void ChatReinstateAfterPostcard();

void ContactMenu(int32_t row);
void HideButtonsMenu();
// F4 on the panel or the online window: the one shown is put away and the other shown.
void ToggleOnlinePanel();

InterfaceListControl2* OnlineContactsList();
InterfaceListControl2* OnlineMessagesList();
InterfaceWindow* OnlineChild(int32_t id);
// The panel's edit line.
InterfaceWindow* KeyboardChild(InterfaceWindow* panel);

int32_t OnlinePanelSubPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ContactListHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ButtonsMenuMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ButtonsUnderlayMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t OnlineEditMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ContactsLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t MessagesLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// ---- The park view (online_park_view.cpp) ----

// The handler of the panel's root and of the online window.
int32_t OnlinePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void ChatGoFirstPerson();
void ChatBackToThirdPerson();
// Each frame of the online window: in first person the own avatar follows the camera, its place
// sent at most once per 250 ms.
void UpdateAvatarPos();
// The held modifier keys: Shift 3, Control 12, Alt 48, added together.
int16_t CheckShifts();
// Makes the pointer object, with the default mode, when there is none.
void EnsureOnlineMouse();

extern uint8_t gOnlinePanelKeyHeld, gOnlineWindowKeyHeld;
extern int32_t gOnlineCursorState;
extern CObject* gOnlineTargetRide;  // the rideable ride under the pointer
extern uint8_t gOnlineByte78;  // tracking: the own avatar follows the camera
extern int32_t gOnlineFirstPersonCountdown;
extern int32_t gOnlineSavedFlags;
extern uint16_t gOnlineMapX, gOnlineMapZ;
extern uint8_t gAvatarMoveOwed;
extern uint64_t gAvatarMoveSentAt;
// The view's microsecond clock; tests may set their own.
extern uint64_t (*gOnlineViewMicros)();
// Puts the park view's state back to its start (the panel's creation does).
void ResetOnlineParkView();
