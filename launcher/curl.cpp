// The curl runner and the release check.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/net.h"

namespace kvl::net {

namespace {

// Upper limit on what curl may print before the run counts as an overflow.
constexpr uint64_t kMaxAnswer = 65536;
constexpr size_t kQuoted = 80;

std::string CurlProgram() {
  // The environment can name another curl; a variable set to nothing counts as not set.
  const char* named = getenv("KVL_NET_CURL");
  return named != nullptr && named[0] != '\0' ? named : "/usr/bin/curl";
}

// Cuts the text to its first 80 characters, so an unexpected answer cannot fill the message.
std::string Quoted(const std::string& text) { return "\"" + text.substr(0, kQuoted) + "\""; }

// Three groups of 1 to 6 decimal digits joined by two dots, and nothing else.
bool PlainVersion(const std::string& text) {
  int groups = 0;
  size_t digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 6) return false;
    } else if (c == '.') {
      if (digits == 0 || ++groups > 2) return false;
      digits = 0;
    } else {
      return false;
    }
  }
  return groups == 2 && digits > 0;
}

}  // namespace

// Only https is allowed, for the first address and for redirects. A limit of 20 seconds gives 5 to
// connect, 20 for the transfer and 22 for the process; a limit of 3 gives 3, 3 and 5.
proc::Options CurlOptions(const std::vector<std::string>& extra, const Limits& limits) {
  proc::Options options;
  // "-q" must come first, or curl reads the user's configuration file before it sees it.
  options.args = {CurlProgram(), "-q", "-s", "--proto", "=https", "--proto-redir", "=https",
                  "--connect-timeout", std::to_string(std::min(limits.seconds, 5)),
                  "--max-time", std::to_string(limits.seconds), "-A", "kvl-port-launcher"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.seconds = limits.seconds + 2;  // curl's own limit goes first
  options.maxBytes = kMaxAnswer;
  options.stop = limits.stop;
  return options;
}

CurlAnswer Curl(const std::vector<std::string>& extra, const Limits& limits) {
  // Kept in a variable because the error for a failed start names the program from its first
  // argument.
  const proc::Options options = CurlOptions(extra, limits);
  const proc::Result run = proc::Run(options);
  CurlAnswer answer;
  if (!run.started)
    answer.error = "curl could not be started (" + options.args.front() + ")";
  else if (run.stopped)
    answer.error = "stopped";
  else if (run.timedOut)
    answer.error = "curl did not finish in time";
  else if (run.overflow)
    answer.error = "the answer was too long";
  else if (run.exitCode != 0)
    answer.error = "curl failed (exit code " + std::to_string(run.exitCode) + ")";
  else {
    // Exit code 0 means that curl got an answer, not that the server was content: an HTTP error
    // status also ends up here, so the caller must look at the body.
    answer.ok = true;
    answer.body = run.output;
  }
  return answer;
}

// The page itself is thrown away; what comes back is the status and the redirect's target on one
// line, which ParseLatestRelease takes apart.
Release LatestRelease(const Limits& limits) {
  // No redirect is followed: the redirect's target is the answer.
  const CurlAnswer answer = Curl({"--max-redirs", "0", "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                  std::string(kProjectPage) + "/releases/latest"},
                                 limits);
  if (!answer.ok) return {false, "", answer.error};
  return ParseLatestRelease(answer.body);
}

// "302 " followed by the project page and "/releases/tag/v1.2.3" gives version 1.2.3. A redirect
// to the plain releases page is a success with an empty version, so callers must test both fields.
Release ParseLatestRelease(const std::string& answer) {
  std::string text = answer;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.rfind("302 ", 0) != 0) return {false, "", "not a redirect: " + Quoted(text)};
  const std::string target = text.substr(4);
  const std::string releases = std::string(kProjectPage) + "/releases";
  if (target == releases) return {true, "", ""};
  const std::string tag = releases + "/tag/v";
  if (target.rfind(tag, 0) == 0) {
    const std::string version = target.substr(tag.size());
    // The tag comes from the network, so only a plain three-part number is let through;
    // "1.2.3-beta" is reported as an unexpected redirect.
    if (PlainVersion(version)) return {true, version, ""};
  }
  return {false, "", "an unexpected redirect: " + Quoted(target)};
}

std::string ReleasePageUrl(const std::string& version) {
  return std::string(kProjectPage) + "/releases/tag/v" + version;
}

}  // namespace kvl::net
