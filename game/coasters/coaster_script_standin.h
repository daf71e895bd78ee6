// Until running coasters land (station queues and loading): what the ride scripts' COAST commands
// call of them. Every call is recorded with its coaster and value; the answers are what a test puts
// here. Kept in their own namespace so the real calls never meet them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace coaster_script_standin {

struct Call {
  std::string name;
  uint32_t coaster;
  int32_t value;
};
std::vector<Call>& CoasterScriptCalls();

extern std::map<uint32_t, uint32_t> gCoasterOfScript;  // ride-script id -> coaster instance id
extern int32_t gQueueSpace;                             // what CoasterGetQueueSpace answers
extern int32_t gNextPeep;                               // what CoasterGetPeep answers

int32_t CoasterAddPeep(uint32_t coaster, int32_t peep);
int32_t CoasterGetQueueSpace(uint32_t coaster);
int32_t CoasterGetPeep(uint32_t coaster);
int32_t CoasterSetRepairState(uint32_t coaster, int32_t kind);
int32_t CoasterSetOpenClosedState(uint32_t coaster, int32_t close);
int32_t CoasterSetCapacity(uint32_t coaster, int32_t visitors);
uint32_t GetCoasterInstanceID(uint32_t scriptId);

}  // namespace coaster_script_standin
