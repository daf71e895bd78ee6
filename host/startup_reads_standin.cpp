// Stand-in: no start-up is measured yet, so reads are not counted.
#include "host/startup_reads_standin.h"

namespace kvl {

void CountStartupRead(uint64_t) {}

}  // namespace kvl
