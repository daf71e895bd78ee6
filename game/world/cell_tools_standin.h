// What the cell-editing tools call in parts not built yet: the advisor's build advice and tool
// sounds, in the least form the tools need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interface/MessageCentre.h"
#include "game/world/thing.h"
#include "game/world/park_fence.h"
#include "game/world/track_walks.h"
#include "game/panels/pause_window.h"

class CObject;

// Advisor.
struct AdviceCall {
  bool cancel;
  int32_t message;
};
extern std::vector<AdviceCall> gToolAdvice;
void CAdvisor_QueueRequest(int32_t message);
void CAdvisor_CancelMessage(int32_t message);
// Whole requests queued by the attractions, staff, headquarters and research, in order.
extern std::vector<CAdvisorRequest> gAdvisorRequests;
void CAdvisor_QueueRequest(const CAdvisorRequest& request);

// Tool sounds (the "cat_ui" category): event and world x, z.
struct ToolSound {
  int32_t event;
  int32_t x;
  int32_t z;
};
extern std::vector<ToolSound> gToolSounds;
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z);

