// The staff room status panel: one staff room with its name, resale value, a list of the staff of
// one chosen kind resting in it (with each one's energy) and a turning picture of the one picked;
// demolish, move, step through staff rooms, and open the staff list, features list or a resting
// member's own panel.
#pragma once

#include <cstdint>

#include "game/panels/ui_StatusPanel.h"

class CThing;
class CObject;
class CStaff;
class InterfaceWindow;
class InterfaceListControl2;

class StaffRoomStatusPanel : public UIStatusPanel {
 public:
  // The picked person's preview: its sprite script (0 none), sprite kind and variant (−1 none).
  int32_t mScript;
  int32_t mSpriteKind;
  int32_t mSpriteVariant;

  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void InitViewWindow();
  void UpdateStatusWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void StaffWentIntoStaffRoom(CThing* staff);
  void StaffLeftStaffRoom(CThing* staff);
  void FillStaffRoomList(int32_t kind, bool clear);
  void UpdateViewSprite(CStaff* staff);
  // The energy column of every row; a row whose person is gone is removed.
  void RefreshEnergy();
  // The list's row for a person, also one that has died; −1 when none.
  int32_t RowOf(uint16_t id) const;
  InterfaceListControl2* List() const;
};

extern StaffRoomStatusPanel gStaffRoomStatusPanel;
extern CThing* gStaffRoomShowThing;
// The kind listed (StaffType) and the list's sort code, kept between openings.
extern int32_t gStaffRoomStaffType;
extern int32_t gStaffRoomMsg406;
extern uint16_t gStaffRoomId;
extern InterfaceListControl2* gStaffRoomList;
extern int16_t gStaffRoomListFormat;

enum : int32_t {
  kStaffRoomPanelId = 7801, kStaffRoomDemolish = 7802, kStaffRoomListId = 7803, kStaffRoomKinds = 7804,
  kStaffRoomHandymen = 7805, kStaffRoomResearchers = 7806, kStaffRoomEntertainers = 7807, kStaffRoomMechanics = 7808,
  kStaffRoomGuards = 7809, kStaffRoomName = 7810, kStaffRoomStaffList = 7811, kStaffRoomView = 7812,
  kStaffRoomPrevious = 7813, kStaffRoomNext = 7814, kStaffRoomMove = 7815, kStaffRoomFeatures = 7816,
  kStaffRoomStatus = 7817, kStaffRoomResale = 7818,
};

uint32_t StaffRoomStatusPanelTable();
void __sinit_ui_staffRoomStatus_cpp();

void CreateStaffRoomStatusPanel(CObject* object);
// A member of staff reached a staff room, stopped resting there, or died.
void StaffRoomStatusPanel_StaffWentIntoStaffRoom(CThing* staff);
void StaffRoomStatusPanel_StaffLeftStaffRoom(CThing* staff);
void StaffRoomStatusPanel_StaffGone(uint16_t id);

int32_t StaffRoomStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t StaffRoomPanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
InterfaceWindow* StaffRoomLCFormat(InterfaceListControl2* list);
void StaffRoomLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);
int32_t StaffRoomListFiller(CThing* thing);
