// The coaster building panel: the editor's tool buttons that slide out of the main panel while a
// coaster's track is built or edited, the mouse modes and cursors they choose, and the start and
// end of coaster editing.
#pragma once

#include <cstdint>

class CObject;
class InterfaceWindow;

extern InterfaceWindow* gCoasterPanel;
extern bool gCoasterEditMode;
extern bool gCoasterEditBusy;
extern CObject* gCoasterEditObject;

// Window ids of the panel.
inline constexpr int32_t kCoasterPanelId = 23, kCoasterButtonsId = 24;

void InitCoasterPanel();
void DeInitCoasterPanel();
// The park screen's teardown name for the same.
void RemoveCoasterPanel();
void CoasterEditMode(CObject* coaster);
void EndCoasterEditMode();
void CoasterButtonsDown(uint32_t bits);
void CoasterButtonsEnabled(uint32_t bits);
bool CoasterEditPanelUp();
void CoasterEditPanelGetKb();
void CoasterPlaceMouseMode();
void CoasterPanelEndTrack();
void WhichCheckButtonsAreDown(uint32_t bits);
void WhichSpecialButton();
int32_t CoasterPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
