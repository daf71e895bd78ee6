// A reply's payload read both as a game-server-details text (the hosts it advertises) and as a
// login reply (the login record). Names end before a tab, space or quote, hosts hold no quote and
// no line end, and the record's texts always end with a zero unit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "online/loom_pump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  namespace loom = kvl::online::loom;
  std::map<std::string, std::string> hosts;
  loom::UpdateAdvertised(data, size, hosts);
  for (const auto& [name, host] : hosts) {
    if (name.find_first_of("\t \"\n") != std::string::npos) abort();
    if (host.find_first_of("\"\n") != std::string::npos) abort();
  }
  const loom::LoginInfo record = loom::LoginRecord(data, size);
  if (record.firstText[19] != 0 || record.email[19] != 0 || record.count != 2) abort();
  return 0;
}
