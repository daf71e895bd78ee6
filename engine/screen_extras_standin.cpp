#include "engine/screen_extras_standin.h"

#include <cstdio>
#include <sys/stat.h>

bool gConsoleCharactersOn = false;
bool ConsoleStandin_IsModel(const SSpriteGameData*) { return false; }
void ConsoleStandin_Pick(SSpriteGameData*) {}
void ConsoleStandin_Prepare(SSpriteGameData**, int32_t) {}
int ConsoleStandin_Draw(SSpriteGameData**, int32_t) { return 1; }

bool ScreenshotStandin_NextName(const char* folder, char* name, int32_t size) {
  for (long i = 1; i <= 99999; ++i) {
    std::snprintf(name, static_cast<size_t>(size), "%s%sScr%05ld.tga", folder ? folder : "",
                  folder && *folder ? "/" : "", i);
    struct stat s;
    if (stat(name, &s) != 0) return true;
  }
  return false;
}

namespace kvl {
const float* gBkwFloorHeights = nullptr;
int32_t (*gBkwFloorMode)(int32_t, int32_t) = nullptr;
}  // namespace kvl
