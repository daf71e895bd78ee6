// An old recording through the repair of its coaster codes and then a replay over the editing
// tools with no world loaded: the repair stays inside the bytes and the replay ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/save/action_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const uint32_t rewritten = PortRepairOldPylonCodes(bytes.data(), static_cast<uint32_t>(bytes.size()), gActionLayouts);
  if (rewritten > size) abort();
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != data[i] && data[i] != 0) abort();  // only old zero bytes change
  gActionRecorder.ResetActionRecording();
  if (!bytes.empty()) gActionRecorder.mActionFile.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
  if (gActionRecorder.IsReplaying()) abort();
  gActionRecorder.ResetActionRecording();
  return 0;
}
