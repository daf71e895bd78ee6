// Stand-in until the online client is built: it has nothing queued.
#include "host/neighbours_standin.h"

namespace kvl {

namespace online::loom {
void Pump() {}
}

}  // namespace kvl
