// The online client's records that the runtime glue touches: the online configuration record, the
// deleters of the online modules' allocations and the game globals' folder separator.
#pragma once

#include <cstdint>

#include "host/msl_list_vector.h"
#include "host/msl_string.h"

// The online configuration record: seven narrow strings.
struct OnlineConfigMac {
  MslCharString strings[7];
};

namespace online_config_callee {
void OperatorDelete(void* p);
}
namespace v51126_callee {
void OperatorDelete(void* p);
}
