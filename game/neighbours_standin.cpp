#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"

CPlayerSettings gPlayerSettings;
int32_t gNoSavedSettings = 0;
CKeyTable gKeyTable;
CKeyTable gKeyTableCamera;
PortFreeKeys gPortFree;
uint16_t gPortWasdHeld[4] = {};
char gLanguageName[64] = "English";
uint8_t gPortHeldPark = 0;

void CKeyTable::KeyDown(uint16_t key, int) { pressed.push_back(key); }
void CKeyTable::KeyUp(uint16_t key, int) { released.push_back(key); }

int FS_ReadLanguageRegistry() {
  NS_Tessel::WIN32_FIND_DATAA data{};
  char pattern[300];
  snprintf(pattern, sizeof pattern, "%sdata:language:*", QdFile_GetProjectDir());
  NS_Tessel::HANDLE search = NS_Tessel::FindFirstFile(pattern, &data);
  if (search == NS_Tessel::INVALID_HANDLE_VALUE) return 0;
  bool more = true;
  while (more && data.cFileName[0] == '.') more = NS_Tessel::FindNextFile(search, &data);
  if (more) snprintf(gLanguageName, sizeof gLanguageName, "%s", data.cFileName);
  NS_Tessel::FindClose(search);
  return 0;
}

bool FS_FindFilePath(const char* name, char* out, uint32_t size) {
  if (!name || !QdFile_Exists(name)) return false;
  if (out && size) snprintf(out, size, "%s", name);
  return true;
}

const char* FS_DataPath() { return "data"; }

int32_t gGameType = 0;
int32_t gDownloadLoadResult = 0;
int32_t gDownloadMissingRides = 0;
int OnlineChat_Start() { return 1; }
void ReplayRecording() {}
void PortTellMissingRides() { gPortHeldPark = 1; }

namespace {
bool gOnline = false;
}
bool OnlineSystemExists() { return gOnline; }
void OnlineSystemCreate() { gOnline = true; }
void OnlineSystemDestroy() { gOnline = false; }
