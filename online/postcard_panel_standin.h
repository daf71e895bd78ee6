// Until the postcard panel lands: the routine its mails report to, answering as the panel will.
#pragma once

#include <cstdint>

// Completion flag and error code of a postcard mail: with the flag set, errors 0, 1, 2 and 3 or 4
// become the interface errors 52, 57, 58 and 59; anything else shows nothing.
void PostcardSentBack(int32_t flag, int32_t error);
