// The launcher's questions to the web, each one run of the system's curl: the newest release and the
// online-server pointer file; and the test of a bare host name or address.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/process.h"

namespace kvl::net {

// The project's addresses and its own online server, all in this one place.
inline constexpr char kProjectPage[] = "https://github.com/kvl-port/kvl-port";
inline constexpr char kPointerAddress[] = "https://raw.githubusercontent.com/kvl-port/kvl-port/main/online.txt";
inline constexpr char kBuiltInServer[] = "online.kvl-port.net";
// A host the pointer file names is only followed inside the project's own domain.
inline constexpr char kProjectDomain[] = "kvl-port.net";

struct Limits {
  int32_t seconds = 10;                     // the question's time limit
  const std::atomic<bool>* stop = nullptr;  // the caller's stop flag
};

struct CurlAnswer {
  bool ok = false;
  std::string body;   // curl's output, when ok
  std::string error;  // why not, else empty
};

struct Release {
  bool ok = false;
  std::string version;  // such as 1.2.3; empty when ok and nothing is published
  std::string error;
};

struct OnlinePointer {
  bool ok = false;
  std::string host;  // when ok
  std::string error;
};

// The curl run for these extra arguments: HTTPS only (also after a redirect), bounded in time and
// in the size of its answer, and no configuration file of the user's.
proc::Options CurlOptions(const std::vector<std::string>& extra, const Limits& limits);
CurlAnswer Curl(const std::vector<std::string>& extra, const Limits& limits);

Release LatestRelease(const Limits& limits);
Release ParseLatestRelease(const std::string& answer);
std::string ReleasePageUrl(const std::string& version);

OnlinePointer OnlineServerPointer(const Limits& limits);
OnlinePointer ParseOnlinePointer(const std::string& text);
// A bare host name, IPv4 or IPv6 address: no scheme, path, brackets or port.
bool ValidHost(const std::string& text, std::string* reason = nullptr);
// The built-in server or a host inside the project's domain.
bool InProjectDomain(const std::string& host);

}  // namespace kvl::net
