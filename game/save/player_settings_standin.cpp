/*
 * The local call ignores its arguments and answers from gFail alone; the global save succeeds when
 * QdFile_Save returns 0.
 */
#include "game/save/player_settings_standin.h"

#include "studio/QdFile.h"

namespace player_settings_standin {

bool gFail = false;

int SerialiseLocal(void*, int, int32_t) { return gFail ? 1 : 0; }

bool SaveGlobal(const char* path) {
  const int32_t version = 1;
  return QdFile_Save(path, &version, sizeof version) == 0;
}

}  // namespace player_settings_standin
