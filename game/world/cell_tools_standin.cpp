#include "game/world/cell_tools_standin.h"


#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/world.h"

std::vector<AdviceCall> gToolAdvice;
std::vector<ToolSound> gToolSounds;

void CAdvisor_QueueRequest(int32_t message) { gToolAdvice.push_back({false, message}); }
void CAdvisor_CancelMessage(int32_t message) { gToolAdvice.push_back({true, message}); }
std::vector<CAdvisorRequest> gAdvisorRequests;
void CAdvisor_QueueRequest(const CAdvisorRequest& request) { gAdvisorRequests.push_back(request); }
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z) { gToolSounds.push_back({event, x, z}); }

