// Until the postcard panel lands; see the header.
#include "online/postcard_panel_standin.h"

#include "game/panels/error_queue.h"

void PostcardSentBack(int32_t flag, int32_t error) {
  if (flag == 0) return;
  switch (error) {
    case 0: AddUIError(52); break;
    case 1: AddUIError(57); break;
    case 2: AddUIError(58); break;
    case 3:
    case 4: AddUIError(59); break;
    default: break;
  }
}
