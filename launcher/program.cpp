#include "launcher/program.h"

#include "launcher/log.h"
#include "launcher/log_file.h"

std::atomic<int> gExitLogged{0};
uint8_t gReopenLauncher = 0;
uint64_t gMslMacAddressHigh = 0;

namespace kvl::launcher {

void WriteExitLineOnce(int code) {
  if (gExitLogged.exchange(1) != 0) return;
  LogFileF("exit: code %d%s", code, LogRunTag().c_str());
}

}  // namespace kvl::launcher
