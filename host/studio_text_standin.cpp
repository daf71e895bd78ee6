// Stand-in: no converter has any ranged table yet.
#include "host/studio_text_standin.h"

uint32_t XnIUnicodeToMB::LocateValue(char16_t) const { return 0; }
