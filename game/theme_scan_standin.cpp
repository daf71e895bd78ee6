/*
 * Lists the levels folder, hands the name of each folder not starting with a dot to the game
 * object, then selects theme 0 if none is current.
 */
#include "game/theme_scan_standin.h"

#include <cstdio>

#include "game/game_object.h"
#include "game/neighbours_standin.h"
#include "host/dir_listing.h"
#include "studio/QdFile.h"

void FS_ScanThemes() {
  NS_Tessel::WIN32_FIND_DATAA data{};
  char pattern[300];
  snprintf(pattern, sizeof pattern, "%s%s:levels:*", QdFile_GetProjectDir(), FS_DataPath());
  NS_Tessel::HANDLE search = NS_Tessel::FindFirstFile(pattern, &data);
  if (search == NS_Tessel::INVALID_HANDLE_VALUE) return;
  // The search already holds its first entry, so the body runs before the first FindNextFile.
  for (bool more = true; more; more = NS_Tessel::FindNextFile(search, &data))
    if (data.cFileName[0] != '.' && (data.dwFileAttributes & 0x10)) gGame.AddThemeName(data.cFileName);
  NS_Tessel::FindClose(search);
  if (gGame.GetCurrentTheme() < 0 && gGame.ThemeCount() > 0) gGame.SetCurrentTheme(0);
}

int CFSGlobalMasterSave_ChangeCurrentTheme(const char*) { return 0; }
