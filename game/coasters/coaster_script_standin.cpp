/*
 * Every function here passes through Note, which appends the call to one shared list and hands
 * back the given answer, so the list keeps the calls in the order they came. The two globals
 * supply the answers for queue space and the next peep; setters answer 0. Nothing here empties the
 * list or resets the globals, so their contents carry over from one use to the next.
 */
#include "game/coasters/coaster_script_standin.h"

namespace coaster_script_standin {

std::map<uint32_t, uint32_t> gCoasterOfScript;
int32_t gQueueSpace = 0;
int32_t gNextPeep = 0;

std::vector<Call>& CoasterScriptCalls() {
  static std::vector<Call> calls;
  return calls;
}

namespace {
int32_t Note(const char* name, uint32_t coaster, int32_t value, int32_t answer) {
  CoasterScriptCalls().push_back({name, coaster, value});
  return answer;
}
}  // namespace

int32_t CoasterAddPeep(uint32_t coaster, int32_t peep) { return Note("CoasterAddPeep", coaster, peep, 0); }
int32_t CoasterGetQueueSpace(uint32_t coaster) { return Note("CoasterGetQueueSpace", coaster, 0, gQueueSpace); }
int32_t CoasterGetPeep(uint32_t coaster) { return Note("CoasterGetPeep", coaster, 0, gNextPeep); }
int32_t CoasterSetRepairState(uint32_t coaster, int32_t kind) {
  return Note("CoasterSetRepairState", coaster, kind, 0);
}
int32_t CoasterSetOpenClosedState(uint32_t coaster, int32_t close) {
  return Note("CoasterSetOpenClosedState", coaster, close, 0);
}
int32_t CoasterSetCapacity(uint32_t coaster, int32_t visitors) {
  return Note("CoasterSetCapacity", coaster, visitors, 0);
}
uint32_t GetCoasterInstanceID(uint32_t scriptId) {
  auto it = gCoasterOfScript.find(scriptId);
  const uint32_t coaster = it == gCoasterOfScript.end() ? 0 : it->second;
  // The script id is recorded as the value, next to the coaster it was resolved to; an unknown
  // script records and returns coaster 0.
  Note("GetCoasterInstanceID", coaster, static_cast<int32_t>(scriptId), 0);
  return coaster;
}

}  // namespace coaster_script_standin
