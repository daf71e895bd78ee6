/*
 * Decides which host the game uses for online play, and keeps the address read from online.txt for
 * later. The candidates are tried from the most to the least deliberate; one that is refused
 * leaves a message in the choice and the next is tried, down to the built-in host. KeepPointer
 * stores a fetched address in the online_server_found setting, which AutomaticOnlineServer reads
 * back through the same choice. The domain rule is applied both when storing and when choosing, so
 * a stored value is tested again each time.
 */
#include "launcher/online_server.h"

#include <string>

#include "launcher/ui/import_backend.h"

namespace kvl::ui {

namespace {

// Bounds how much of a refused value is repeated in a message.
constexpr size_t kQuoted = 60;

std::string NotAHost(const std::string& what, const std::string& value, const std::string& reason) {
  return what + " \"" + value.substr(0, kQuoted) + "\" is not a host (" + reason + ")";
}

// Every login goes to the chosen server, with the password in clear: a file fetched from the web may
// only point inside the project's own domain. A host the user names is the user's choice.
std::string OutsideDomain(const std::string& host) {
  return std::string("kvl-port's online.txt names ") + host + ", outside " + net::kProjectDomain +
         "; not used (name it in Settings to use it)";
}

}  // namespace

// The numbers are those ChooseOnlineServer sets; a new source needs a case here as well, or it is
// described as empty.
std::string OnlineServerChoice::Describe() const {
  switch (source) {
    case 0: return "the --online-server option";
    case 1: return "the Settings box (launcher.ini's online_server)";
    case 2: return "the address read from kvl-port's online.txt";
    case 3: return "the built-in address";
    default: return "";
  }
}

// A host always comes back. With option "a/b" and setting "example.org" the result is example.org,
// source 1, with one refusal about the option. Empty values are passed over without a refusal.
OnlineServerChoice ChooseOnlineServer(const std::string& option, const std::string& setting,
                                      const std::string& found) {
  OnlineServerChoice choice;
  std::string reason;
  if (!option.empty()) {
    if (net::ValidHost(option, &reason)) {
      choice.host = option;
      choice.source = 0;
      return choice;
    }
    choice.refusals.push_back(NotAHost("--online-server", option, reason));
  }
  if (!setting.empty()) {
    if (net::ValidHost(setting, &reason)) {
      choice.host = setting;
      choice.source = 1;
      return choice;
    }
    choice.refusals.push_back(NotAHost("launcher.ini's online_server", setting, reason));
  }
  if (!found.empty()) {
    // The form is tested first, so OutsideDomain only ever quotes a well-formed host.
    if (!net::ValidHost(found, &reason)) {
      choice.refusals.push_back(NotAHost("launcher.ini's online_server_found", found, reason));
    } else if (!net::InProjectDomain(found)) {
      choice.refusals.push_back("launcher.ini's online_server_found: " + OutsideDomain(found.substr(0, kQuoted)));
    } else {
      choice.host = found;
      choice.source = 2;
      return choice;
    }
  }
  choice.host = net::kBuiltInServer;
  choice.source = 3;
  return choice;
}

// The empty option and setting leave only the stored address or the built-in one.
std::string AutomaticOnlineServer(const ImportBackend& backend) {
  return ChooseOnlineServer("", "", backend.Setting("online_server_found")).host;
}

// Logs one line whatever happens. The setting is written only for a valid answer inside the domain
// that differs from the stored one, so a failed question leaves the earlier address in use.
void KeepPointer(ImportBackend& backend, const net::OnlinePointer& answer, void (*log)(const char*)) {
  std::string line;
  if (!answer.ok) {
    line = "online server: kvl-port's online.txt not used (" + answer.error + "); the game keeps " +
           AutomaticOnlineServer(backend) + " when no server is named";
  } else if (!net::InProjectDomain(answer.host)) {
    line = "online server: " + OutsideDomain(answer.host);
  } else if (backend.Setting("online_server_found") == answer.host) {
    // Compared letter for letter, so a change of case alone is saved again.
    line = "online server: kvl-port's online.txt names " + answer.host + ", as before";
  } else {
    std::string error;
    if (backend.SaveSetting("online_server_found", answer.host, error))
      line = "online server: kvl-port's online.txt names " + answer.host + ", kept for the game";
    else
      line = "online server: cannot keep the address from kvl-port's online.txt in launcher.ini: " + error;
  }
  if (log != nullptr) log(line.c_str());
}

}  // namespace kvl::ui
