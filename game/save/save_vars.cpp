/*
 * Both helpers log the field first unless noLog is set, then count the move as done only when the
 * call succeeds and the byte count equals size; a failed load also marks the shared read watch.
 */
#include "game/save/save_vars.h"

#include "game/save/save_load.h"

namespace serialise {

ReadWatch gPortReadWatch;

int SaveBytes(void* file, const void* src, uint32_t size, const char* name, int noLog) {
  if (!noLog) gSaveLoad.WriteSerialiseLog(size, name, 1);
  int32_t done = 0;
  return QdFile_Write(file, src, size, &done) && done == static_cast<int32_t>(size) ? 0 : 1;
}

int LoadBytes(void* file, void* dst, uint32_t size, const char* name, int noLog) {
  if (!noLog) gSaveLoad.WriteSerialiseLog(size, name, 0);
  int32_t done = 0;
  if (QdFile_Read(file, dst, size, &done) && done == static_cast<int32_t>(size)) return 0;
  if (gPortReadWatch.watching) gPortReadWatch.failed = 1;
  return 1;
}

}  // namespace serialise
