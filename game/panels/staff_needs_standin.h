// Until the staff issue lands: what the attraction states ask of staff headquarters and of the
// staff member assigned to an attraction, and what the pointer help asks of a staff member.
// Tests set the answers.
#pragma once

#include <cstdint>

class CObject;
class CThing;

namespace staff_needs_standin {
// Staff kinds on strike, by headquarters' kind number (0 handymen, 1 mechanics).
extern bool gStriking[2];
// The attraction whose assigned staff member is at work on it (null: nobody at work anywhere).
extern const CObject* gWorkedOn;
// Staff members shown their pointed-at pose.
extern int32_t gPointedAt;
}  // namespace staff_needs_standin

bool CStaffHQ_IsStriking(int32_t kind);
// Whether the staff member assigned to the attraction has started work on it.
bool CStaff_IsWorkingOn(const CObject* object);
// A staff member's name ("Staff" and the thing id until staff have names).
void CStaff_GetName(const CThing* staff, char16_t* out, uint32_t capacity);
void CStaff_BeingPointedAt(CThing* staff);
