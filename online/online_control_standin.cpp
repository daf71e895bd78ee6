// Until the game's chat client lands; see the header.
#include "online/online_control_standin.h"

#include "host/arena.h"

void* COnlineControl::operator new(size_t size, const std::nothrow_t&) noexcept { return kvl::ArenaAllocZeroed(size); }

bool OnlineControlTeleportThing(uint16_t id, MapPos x, MapPos y) {
  CThing* thing = GetThing(id);
  if (!thing || thing->GetModel() != CThing::MODEL_ONLINE_PERSON) return false;
  thing->Move(x, y);
  return true;
}
