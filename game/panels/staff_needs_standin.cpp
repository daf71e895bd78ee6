/*
 * Answers strike and work queries from plain globals that start with nobody striking or working,
 * counts pointed-at calls and makes names from thing ids.
 */
#include "game/panels/staff_needs_standin.h"

#include <algorithm>
#include <string>

#include "game/world/thing.h"

namespace staff_needs_standin {
bool gStriking[2] = {false, false};
const CObject* gWorkedOn = nullptr;
int32_t gPointedAt = 0;
}  // namespace staff_needs_standin

bool CStaffHQ_IsStriking(int32_t kind) {
  return kind >= 0 && kind < 2 && staff_needs_standin::gStriking[kind];
}

bool CStaff_IsWorkingOn(const CObject* object) { return object && object == staff_needs_standin::gWorkedOn; }

void CStaff_GetName(const CThing* staff, char16_t* out, uint32_t capacity) {
  if (!out || capacity == 0) return;
  std::u16string name = u"Staff ";
  for (char c : std::to_string(staff ? staff->GetThingId() : 0)) name += static_cast<char16_t>(c);
  // Cuts the name to leave room for the terminator: capacity 6 turns "Staff 12" into "Staff".
  const size_t n = std::min<size_t>(name.size(), capacity - 1);
  name.copy(out, n);
  out[n] = 0;
}

void CStaff_BeingPointedAt(CThing*) { ++staff_needs_standin::gPointedAt; }
