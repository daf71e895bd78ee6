// Until the park download is built: it queues no results, so its pump has nothing to deliver.
#include "online/loom_pump.h"

namespace kvl::online::loom::ftp {

void Pump() {}

}  // namespace kvl::online::loom::ftp
