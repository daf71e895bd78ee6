// The park screen: the interface set up for the park, the lobby and online parks, its fixed frame,
// the convention every panel follows (one open panel, who holds the keyboard), the game view that
// hands presses over the park to the camera, the context click and the mouse mode, the pointer's
// help line and cursor, the end-of-game windows, object states and the letter camera keys.
#pragma once

#include <cstdint>

class CPeep;
class InterfaceWindow;
class CursorTable;
class CThing;
class CObject;
struct RideInfo;

extern InterfaceWindow* gGameWindow;
extern InterfaceWindow* gFirstPersonWindow;
extern InterfaceWindow* gUIPanelWindow;
extern InterfaceWindow* gBankruptWindow;
extern int32_t gGameWindowCentreX, gGameWindowCentreY, gGameWindowHalfWidth, gGameWindowHalfHeight;
extern CursorTable* gCursorTable;
extern bool gUIMainKeyTablesDisabled;
class InterfaceTitleTextObject;
class CLightParallel;
// The interface's light, linked into the engine's light list while an interface is set up.
extern CLightParallel gUILight;
inline constexpr int32_t kUILightLinkCode = 32;
void UI_LinkLight();
void UI_UnlinkLight();
// The one title text object every panel title shows through.
extern InterfaceTitleTextObject* gTitleText;

// Set-up and the frame.
void InitGeneralUI();
void DeInitGeneralUI();
void InitGameUI();
void DeInitGameUI();
void InitLobbyUI();
void DeInitLobbyUI();
void InitOnlineUI();
void DeInitOnlineUI();
int32_t ProcessUI();
// The frame driver shows the pointer over the lobby and the park and hides it while loading.
void UI_ShowPointer(int32_t shown);
void PauseUI();
void UnPauseUI();
void TogglePauseUI();
int32_t EffectPeekMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// The interface meshes of "data:ui" into the draw-object library, then the language's own; each
// gives how many it registered.
int32_t LoadAllUIMeshes();
int32_t LoadLocalisedUIMeshes();
// Loads the park screen's cursors from "data:UI:cursors" into the table (missing files leave gaps).
void InitialiseCOLOURCursors(CursorTable* table);

// What the free camera asks of the interface: whether the captured window, or when none is captured
// the window under the pointer, is the game view; and the open panel.
bool UI_PointerOverGameView();
InterfaceWindow* UI_CurrentPanel();

// Panel convention.
bool UIMain_CheckPanel();
void UIMain_SetPanel(InterfaceWindow* window);
// A panel's advisor line: queued with the world's advisor, or withdrawn from it.
void UIMain_AdvisorMessage(int32_t message);
void UIMain_CancelAdvisorMessage(int32_t message);
// The camera's point of interest moves to the walker, between turns as it is drawn.
void UIMain_ZoomToPeep(CPeep* peep);
void UIMain_DecideKbCapture();
int32_t UIMain_DefaultPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void UIMain_GotoStatusPanelForThing(CThing* thing);
void UIMain_GotoStatusPanelForObject(CObject* object);
// The ride database's category (0 ride, 1 shop, 2 sideshow, 3 feature) and upgrade kind (2 an
// upgrade) of an attraction's type; a type the database does not hold reads 0. The park's fixed
// items (the gates, the traffic lights, the bus: interface type 4) are of category 4, none of the
// four, so no list, count or status panel takes them for rides.
int32_t UIMain_TypeCategory(const RideInfo* info);
int32_t UIMain_ObjectCategory(const CObject* object);
int32_t UIMain_ObjectUpgradeKind(const CObject* object);
void UIMain_EnableAllKeyTables();
void UIMain_DisableAllKeyTables();
bool UIMain_IsKeyTableDisabled();

// Game view and first person.
int32_t Engine_GameWinMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t Engine_GameFirstPersonMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void ContextMouse(int32_t flag);
int32_t ContextMouseClick();
// The context kind and cursor the pointer help last chose (tests and the help strip read them).
extern int32_t gContextKind;
void UI_Bankrupt(CObject* object);
void UI_BankruptAfterLoad();
int32_t BankruptWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void UI_Congratulations(CObject* object);
int32_t CongratsWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void CongratsClose(InterfaceWindow* window);

// The park screen's layout scripts and the end-of-game windows' animations.
struct UI_RectDelta;
extern const int16_t gFirstPersonWindowScript[];
extern const int32_t gFirstPersonWindowScriptLength;
extern const int16_t gBankruptScript[];
extern const int32_t gBankruptScriptLength;
extern const int16_t gCongratsScript[];
extern const int32_t gCongratsScriptLength;
extern const UI_RectDelta gBankruptAnim[];
extern const UI_RectDelta gCongratsAnim[];

// Previews in status panels: a turning ride type, or a copy of a person's sprite script.
class CoolRect;
void UIMain_ShowRidePreview(const CoolRect& rect, int32_t rideType, float distance);
void UIMain_TickRidePreview();
void UIMain_DestroyRidePreview();
void UIMain_ShowSpritePreview(const CoolRect& rect, CPeep* person, float distance, float scale);
void UIMain_UpdateSpritePreview();
void UIMain_DestroySpritePreview();

// Object states and small helpers.
int32_t UIMain_GetObjectState(CObject* object, int32_t mode);
uint32_t UIMain_GetObjectStateTextColour(int32_t state);
int32_t UIMain_GetObjectStateRow(int32_t state);
// The state's row of the interface texts in the state's colour; a staff state's row.
void UIMain_SetObjectStateText(InterfaceWindow* window, int32_t state);
void UIMain_SetStaffStateText(InterfaceWindow* window, int32_t row);
// The attraction's display name in a shared buffer that the next call overwrites.
const char16_t* UIMain_GetObjectName(CObject* object);
int32_t UIMain_GetStaffStateFrame(int32_t state);
void UIMain_UISound(uint32_t event);
void UIMain_NotEnoughDough();
// 3 Shift, 12 Command or Control, 48 Option, added together; the game view keeps it from the
// modifiers of the keys and presses it is given.
extern uint16_t gUIMainShiftState;
uint16_t UIMain_GetShiftKeyState();
void UIMain_IndentClient(InterfaceWindow* window, int16_t dx, int16_t dy);
void UIMain_ZoomToThing(uint16_t id);
void UIMain_ZoomToMapId(uint16_t cell);
void UIMain_GetFullyOutOfFirstPerson();
// A window's middle in the particles' screen units (its centre as 100000 across and 75000 down).
void UIMain_WindowParticlePlace(const InterfaceWindow* window, int32_t* x, int32_t* z);
// Starts the emitter at the window's middle, only when the window can be seen.
void UIMain_MidWindowParticles(int32_t emitter, InterfaceWindow* window);
void UI_ByeByeBankrupt();

// Letter camera keys: non-zero when the key was taken.
int32_t PortWasdCameraKey(int32_t key, int32_t modifiers, bool down);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_main_cpp();
