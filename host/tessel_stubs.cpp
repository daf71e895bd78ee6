// Window, message and device calls of the game's Windows code: the one game window is SDL's, so
// there is nothing for them to do.
#include "host/tessel_system.h"

namespace NS_Tessel {

BOOL ClientToScreen(HWND, POINT*) { return 1; }
BOOL DestroyWindow(HWND) { return 1; }
LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
int GetSystemMetrics(int) { return 0; }
BOOL PeekMessage(tagMSG*, HWND, UINT, UINT, UINT) { return 0; }
uint16_t RegisterClass(const tagWNDCLASSA*) { return 0; }
LRESULT DispatchMessage(const tagMSG*) { return 0; }
BOOL TranslateMessage(const tagMSG*) { return 0; }
UINT GetSystemPaletteEntries(HDC, UINT, UINT, PALETTEENTRY*) { return 0; }
int GetDeviceCaps(HDC, int) { return 0; }
BOOL SystemParametersInfoA(UINT, UINT, void*, UINT) { return 0; }
HWND CreateWindowEx(DWORD, const char*, const char*, DWORD, int, int, int, int, HWND, void*, HINSTANCE, void*) {
  return nullptr;
}
HICON LoadIcon(HINSTANCE, const char*) { return nullptr; }
HGDIOBJ GetStockObject(int) { return nullptr; }
HDC CreateDC(const char*, const char*, const char*, const void*) { return nullptr; }

}  // namespace NS_Tessel
