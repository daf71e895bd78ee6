// Feeds arbitrary argument lists to the command-line parser: NUL bytes separate the arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/config.h"
#include "launcher/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"fuzz"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  // A value option as the last argument ends the process by design; give it a value.
  args.push_back("--mute");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  kvl::config() = kvl::Config{};
  kvl::launcher::StartupOptions options;
  kvl::launcher::ParseCommandLine(static_cast<int>(args.size()), argv.data(), options);
  return 0;
}
