// Stand-ins for what the game frame calls in subsystems not built yet (sound, interface, engine,
// park, rides, saves, online): generated placeholders that answer zero and are counted in the
// placeholder report. Each is replaced by its subsystem's own call when that lands.
#pragma once

namespace frame_callee {

void CSplash_Init(char const* language, char const* folder, int ms);
void CSplash_Close();
void UI_ShowPointer(int shown);
void UI_SetPointerPosition(int x, int y);
int UI_ButtonFlags();
int UI_FrameRateDisplayOn();
void UI_ShowFrameRate(int rate);
void UI_DevicePointerMove(int x, int y);
void UI_DeviceButtonDown(int button, int x, int y);
void UI_DeviceButtonUp(int button, int x, int y);
void UI_DeviceMouseWheel(int delta, int x, int y, unsigned int modifiers);
void UI_Keydown(int key, unsigned int word);
void UI_Keyup(int key, unsigned int word);
void UI_KeyChar(int ch, unsigned int word);
void UI_Activate();
void UI_DeActivate();
void UI_DialogBox(int row, int button1, int button2, void (*handler)());
void UIInterface_Process();
void UIInterface_InitGeneral();
void UIInterface_DeInitGeneral();
void UIInterface_InitLobby();
void UIInterface_DeInitLobby();
void UIInterface_InitGame();
void UIInterface_DeInitGame();
void UIInterface_InitOnline();
void UIInterface_DeInitOnline();
void UIMain_GetFullyOutOfFirstPerson();
void PortApplyGameSize();
void MainGameMenuConfirmQuit_OK();
void MainLobbyMenuConfirmQuit_OK();
void PointedCell_Process();
void PointedThing_Compute();
void COnlineControl_Update();
void InitialiseInstancing(int which);
void BuildGeometryTables(int size);
void RenderSystem_Flush();
void CTextureCache_Flush(int all);
void CMapWho_ResetAll();
void CMapWho_Reset(int cells);
void CMatrix_Projection(float nearZ, float farZ, float degrees);
void CGamut_Init(int degrees);
void EngineSystem_SetFlag(unsigned int flag);
void EngineDisplay_ClearFlag(unsigned int flag);
void EngineDisplay_ToggleFlag(unsigned int flag);
void CRain_Load(int kind, char const* path);
void CSpriteManager_LoadBlobShadow(char const* path);
void CInGame_Init();
void FS_SetRemotePath(char const* path);
void FS_SetDataPaths(char const* data, char const* levels);
void CMouse_Destroy();

}  // namespace frame_callee
