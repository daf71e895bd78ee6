// The online client's records the runtime glue touches; see the header.
#include "host/online_records.h"

#include "host/arena.h"
#include "host/msl.h"

namespace online_config_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}  // namespace online_config_callee
namespace v51126_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}  // namespace v51126_callee
