// The status panel framework: one panel over the park showing one thing (an attraction, a member of
// staff or a visitor), stepping to the previous or next thing of its kind, renaming, erasing and
// moving attractions, maintenance and the state text. Each panel class reaches its own code
// through a table of 19 operations kept in the arena; callers that do not know the class call by
// slot.
#pragma once

#include <cstdint>
#include <vector>

#include "host/arena.h"

class CThing;
class CObject;
class InterfaceButton;
class InterfaceWindow;

using UIStatusWindowHandler = int32_t (*)(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// The operation slots, in table order.
enum UIStatusSlot : int32_t {
  SP_INIT_WINDOW = 2,
  SP_UPDATE_WINDOW = 3,
  SP_DEINIT_WINDOW = 4,
  SP_INIT_STATUS_WINDOW = 5,
  SP_INIT_VIEW_WINDOW = 6,
  SP_UPDATE_STATUS_WINDOW = 7,
  SP_UPDATE_VIEW_WINDOW = 8,
  SP_DEINIT_STATUS_WINDOW = 9,
  SP_DEINIT_VIEW_WINDOW = 10,
  SP_DISPLAY_STATUS_TEXT = 11,
  SP_SHOW = 12,
  SP_REMOVE = 13,
  SP_CHANGE_NAME = 14,
  SP_GET_NAME = 15,
  SP_SHOW_EDIT_NAME_PANEL = 16,
  SP_APPLY_CHANGES = 17,
  SP_RIDE_IT = 18,
};
inline constexpr int32_t kStatusSlots = 19;

// An adapter: the panel and one untyped argument in, a 64-bit answer out.
using UIStatusOperation = uint64_t (*)(void* panel, void* argument);

// The four adapter forms over a class's member operation.
template <class C, void (C::*F)()>
uint64_t Plain(void* panel, void*) {
  (static_cast<C*>(panel)->*F)();
  return 0;
}
template <class C, void (C::*F)(CThing*)>
uint64_t WithThing(void* panel, void* argument) {
  (static_cast<C*>(panel)->*F)(static_cast<CThing*>(argument));
  return 0;
}
template <class C, void (C::*F)(const char16_t*)>
uint64_t WithName(void* panel, void* argument) {
  (static_cast<C*>(panel)->*F)(static_cast<const char16_t*>(argument));
  return 0;
}
template <class C, const char16_t* (C::*F)()>
uint64_t Answer(void* panel, void*) {
  return reinterpret_cast<uintptr_t>((static_cast<C*>(panel)->*F)());
}

// Builds a table in one zeroed arena block: the 19 slot words (each the offset of its cell, 0 when
// empty), then the 19 cells holding the adapters. Answers the block's arena offset.
uint32_t UI_BuildStatusTable(const UIStatusOperation (&operations)[kStatusSlots]);
// The adapter in a table's slot, or null for an empty slot.
UIStatusOperation UI_StatusTableSlot(uint32_t table, int32_t slot);

class UIStatusPanel {
 public:
  int32_t mKind;
  int32_t mState;
  uint32_t mNameEditor;
  uint32_t mPanelWindow;
  uint32_t mStatusWindow;
  uint32_t mViewWindow;
  uint32_t mStateTextWindow;
  uint32_t mNameWindow;
  uint32_t mOperations;

  // Calls a slot through the table (nothing for an empty slot).
  uint64_t Call(int32_t slot, void* argument = nullptr);

  InterfaceWindow* PanelWindow() const { return Window(mPanelWindow); }
  InterfaceWindow* StatusWindow() const { return Window(mStatusWindow); }
  InterfaceWindow* ViewWindow() const { return Window(mViewWindow); }
  InterfaceWindow* StateTextWindow() const { return Window(mStateTextWindow); }
  InterfaceWindow* NameWindow() const { return Window(mNameWindow); }
  InterfaceWindow* NameEditor() const { return Window(mNameEditor); }
  bool IsOpen() const { return mPanelWindow != 0; }
  // A child of the panel window by id, or null.
  InterfaceWindow* Child(int32_t id) const;
  static InterfaceWindow* Window(uint32_t offset) { return kvl::ArenaPtr<InterfaceWindow>::At(offset); }
  static uint32_t OffsetOf(InterfaceWindow* window) { return kvl::ArenaPtr<InterfaceWindow>::OffsetOf(window); }

  void OpenWindow(const int16_t* script, int32_t length, UIStatusWindowHandler handler, int32_t viewId, int32_t statusId,
                  int32_t stateTextId);
  int32_t CloseWindow();
  int32_t FillObjectList(CThing* thing);
  void GetNextObject();
  void GetPreviousObject();
  void ObjectGone(CThing* thing);
  void CloseObject(int32_t close);
  void EraseObject();
  void RequestMaintenance(int32_t flag);
  void ZoomTo();
  void Move();
  void DisplayStatusText();
  void InitEditBox(int32_t id);
  void ShowEditNamePanel();
  void EditNamePanelGone();
  void EnableNameClick(int32_t enable);
  const char16_t* GetName();
  void ChangeName(const char16_t*) {}
  void Nothing() {}
  void NothingWith(CThing*) {}
  // The shown thing as an attraction, or null.
  static CObject* ShownObject();
};

// The thing the open status panel shows (one for all panels), or null.
extern CThing* gStaffRoomPanelThing;
extern int32_t gStatusPanelListCount;
extern char16_t gEditSignBufA[16];
extern char16_t gEditSignBufB[16];
extern const char16_t gStatusPanelEmptyText[1];

void UIStatusPanel_Construct(UIStatusPanel* panel);
// The shown thing's id (0 for none), kept beside the pointer.
uint16_t UIStatusPanel_ShownThingId();
uint32_t UIStatusPanelTable();

int32_t DefaultStatusPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t StatusPanelTitleMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ViewWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t TwoEditsMsgStatus(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// The erase question's okay action: the data is the attraction's thing id.
int32_t delme(void* data);
int32_t StatusPanelIteratorCallback(CThing* thing);

// What the concrete panels share: the common messages of their panel windows. Answers true when
// the message was taken (its answer in `result`).
bool StatusPanel_CommonMsg(UIStatusPanel* panel, InterfaceWindow* window, int32_t message, int32_t first,
                           int32_t* result);
// The panel in a panel window's extra parameter 6.
UIStatusPanel* StatusPanelOf(InterfaceWindow* window);

// Panel text helpers: a row of the interface texts (optionally with one integer tag) into a shared
// buffer that the next call overwrites; a title window's text; advisor lines.
const char16_t* StatusPanel_Row(int32_t row, int32_t variable = -1, int32_t value = 0);
void StatusPanel_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text);
// A window's client text sprite: font, centred both ways when asked, colour.
void StatusPanel_TextSprite(InterfaceWindow* window, int32_t font, bool centred, uint8_t red, uint8_t green,
                            uint8_t blue, const char16_t* text);
void StatusPanel_NumberSprite(InterfaceWindow* window, bool cash);
void StatusPanel_Gradient(InterfaceWindow* window, const char* texture, int32_t value);
// A percentage on a bar's scale of 1024; a float is truncated and kept to its low 8 bits first.
int32_t StatusPanel_Percent(int32_t percent);
int32_t StatusPanel_Percent(float percent);
// The shown attraction's ride type values by balance key; 0 for a type the database lacks.
int32_t StatusPanel_RideInt(const CObject* object, const char* group, const char* field, int row = 0);
int32_t StatusPanel_PreviewType(const CObject* object);
// The ride types of the database that upgrade the given type, in the database's order; previews left out.
std::vector<uint16_t> StatusPanel_UpgradesOf(int32_t rideType);
void StatusPanel_TypeName(uint16_t type, char16_t* out, uint32_t size);
// A 30-day history's sum.
template <class H>
int64_t StatusPanel_HistorySum(const H& history) {
  double sum = 0;
  history.GetSumOfLast(sum, 30);
  return static_cast<int64_t>(sum);
}
// A toggle shown pressed or not as the thing stands. A press the player is still holding is kept:
// the panels' 4-second refresh may land between button down and up, and the release must still
// toggle it.
void StatusPanel_ShowToggle(InterfaceButton* button, bool down);
// The state-text window of a view window: deeper by 11, hidden, a centred black font-8 sprite.
void StatusPanel_InitStateText(UIStatusPanel* panel);
// The turning picture of the shown attraction in the view window, at its depth plus `nearer`.
void StatusPanel_ShowPreview(UIStatusPanel* panel, int32_t nearer);
// A row with two integer tags, into the same shared buffer.
const char16_t* StatusPanel_Row2(int32_t row, int32_t variableA, int32_t valueA, int32_t variableB, int32_t valueB);
