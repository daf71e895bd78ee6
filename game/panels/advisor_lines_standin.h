// Until the advisor takes requests from the panels: the advisor lines the panels queue and withdraw,
// kept in order so the panels' callers can be followed.
#pragma once

#include <cstdint>
#include <vector>

void UIMain_AdvisorMessage(int32_t message);
void UIMain_CancelAdvisorMessage(int32_t message);

namespace advisor_lines_standin {
struct Line {
  int32_t message;
  bool queued;  // false: withdrawn
};
extern std::vector<Line> gLines;
// The last line queued and not withdrawn since, or -1.
int32_t LastQueued();
bool WasQueued(int32_t message);
bool WasWithdrawn(int32_t message);
}  // namespace advisor_lines_standin
