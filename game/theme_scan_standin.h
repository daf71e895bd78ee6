// Until the saved-game layer lands: its theme scan, which hands every folder under the levels folder
// to the game object, and makes the first theme current when none is.
#pragma once

void FS_ScanThemes();
