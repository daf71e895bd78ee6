// Until the saved-game layer lands: its theme scan, which hands every folder under the levels folder
// to the game object and makes the first theme current when none is; and the master save's note of
// the current theme (0 for success).
#pragma once

void FS_ScanThemes();
int CFSGlobalMasterSave_ChangeCurrentTheme(const char* theme);
