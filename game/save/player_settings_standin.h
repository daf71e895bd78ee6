// Until the player settings land: the two calls the master save and the login slots make of them.
// The local settings move nothing yet; the global settings file holds its version word alone.
#pragma once

#include <cstdint>

namespace player_settings_standin {

// Bytes the player's own settings take in a master save.
constexpr uint32_t kLocalBytes = 0;
// 0 on success, 1 on failure; tests set fail to make it fail.
int SerialiseLocal(void* file, int saving, int32_t version);
// Writes "version" 1 to the global settings file; true on success.
bool SaveGlobal(const char* path);
extern bool gFail;

}  // namespace player_settings_standin
