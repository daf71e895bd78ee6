#include "launcher/program.h"

#include "launcher/log.h"
#include "launcher/log_file.h"

std::atomic<int> gExitLogged{0};
uint8_t gReopenLauncher = 0;
uint64_t gMslMacAddressHigh = 0;

namespace kvl::launcher {

std::vector<std::string> LauncherArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && (arg == "--play" || arg == "--from-launcher")) {
      ++i;  // and its value
      continue;
    }
    args.push_back(arg);
  }
  return args;
}

void WriteExitLineOnce(int code) {
  if (gExitLogged.exchange(1) != 0) return;
  LogFileF("exit: code %d%s", code, LogRunTag().c_str());
}

}  // namespace kvl::launcher
