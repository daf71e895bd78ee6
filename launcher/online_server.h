// The game's one online server: chosen at each game start from the --online-server option, the
// Settings box, the address kept from the pointer file and the built-in server, in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/net.h"

namespace kvl::ui {

class ImportBackend;

struct OnlineServerChoice {
  std::string host;
  int32_t source = 3;  // 0 the option, 1 the Settings box, 2 the kept pointer address, 3 the built-in server
  std::vector<std::string> refusals;  // one line for each value present but not used, in the order tried
  std::string Describe() const;
};

OnlineServerChoice ChooseOnlineServer(const std::string& option, const std::string& setting,
                                      const std::string& found);
// What the launcher uses when the user names no server.
std::string AutomaticOnlineServer(const ImportBackend& backend);
// Keeps the host of a fetched pointer file in launcher.ini as online_server_found, or keeps the one
// there when the answer is not good; logs one line through `log` when it is given.
void KeepPointer(ImportBackend& backend, const net::OnlinePointer& answer, void (*log)(const char*));

}  // namespace kvl::ui
