// Until the online visitor thing lands; see the header.
#include "online/online_control_standin.h"

bool OnlineControlTeleportThing(uint16_t id, MapPos x, MapPos y) {
  CThing* thing = GetThing(id);
  if (!thing || thing->GetModel() != CThing::MODEL_ONLINE_PERSON) return false;
  thing->Move(x, y);
  return true;
}
