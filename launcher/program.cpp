#include "launcher/program.h"

#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/log_keeper.h"
#include "launcher/log_file.h"
#include "launcher/process.h"

std::atomic<int> gExitLogged{0};
uint8_t gReopenLauncher = 0;
uint64_t gMslMacAddressHigh = 0;

namespace kvl::launcher {

std::vector<std::string> ReopenArguments(int argc, char** argv) {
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

std::string ProgramPathAtStart(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && self.is_absolute()) return self.string();
  const std::string name = argv0 ? argv0 : "";
  if (name.find('/') == std::string::npos) return name;  // found on PATH, wherever the run moves
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  return ec ? name : absolute.string();
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  // Through the one runner, detached: the program outlives this launcher, which is about to end.
  std::vector<std::string> argv{program};
  if (args.size() > 1) argv.insert(argv.end(), args.begin() + 1, args.end());
  return proc::Spawn(argv, error);
}

void WriteExitLineOnce(int code) {
  if (gExitLogged.exchange(1) != 0) return;
  FlushLogRepeats();  // the count of a line repeated at the end, on standard error too
  LogFileF("exit: code %d%s", code, LogRunTag().c_str());
}

}  // namespace kvl::launcher
