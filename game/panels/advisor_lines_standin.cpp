/*
 * Adds one entry to a single list for each line queued or withdrawn and answers questions by
 * scanning it. A withdrawal is its own entry and leaves the queued one in place, so WasQueued
 * stays true after it.
 */
#include "game/panels/advisor_lines_standin.h"

namespace advisor_lines_standin {
std::vector<Line> gLines;

int32_t LastQueued() {
  for (auto it = gLines.rbegin(); it != gLines.rend(); ++it)
    if (it->queued) return it->message;
  return -1;
}

bool WasQueued(int32_t message) {
  for (const Line& l : gLines)
    if (l.queued && l.message == message) return true;
  return false;
}

bool WasWithdrawn(int32_t message) {
  for (const Line& l : gLines)
    if (!l.queued && l.message == message) return true;
  return false;
}
}  // namespace advisor_lines_standin

void UIMain_AdvisorMessage(int32_t message) { advisor_lines_standin::gLines.push_back({message, true}); }
void UIMain_CancelAdvisorMessage(int32_t message) { advisor_lines_standin::gLines.push_back({message, false}); }
