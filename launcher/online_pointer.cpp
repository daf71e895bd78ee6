// The online-server pointer file and the test of a bare host.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/net.h"

namespace kvl::net {

namespace {

// Used twice, as curl's limit and again on the received text. The refusal in ParseOnlinePointer
// spells the number out, so the two change together.
constexpr size_t kMaxPointer = 4096;

// The pieces between the occurrences of `at`, empty ones included.
std::vector<std::string> Split(const std::string& text, char at) {
  // There is always at least one piece, even for an empty text, so callers may use back() freely.
  // "a..b" gives "a", "" and "b", which lets them refuse doubled separators.
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t found = text.find(at); found != std::string::npos; found = text.find(at, from)) {
    pieces.push_back(text.substr(from, found - from));
    from = found + 1;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Ipv4(const std::string& text) {
  const std::vector<std::string> pieces = Split(text, '.');
  if (pieces.size() != 4) return false;
  for (const std::string& piece : pieces) {
    // At most three characters, all digits by the next test, so std::stoi below can neither throw
    // nor overflow.
    if (piece.empty() || piece.size() > 3) return false;
    for (const char c : piece)
      if (!IsDigit(c)) return false;
    // A leading zero is refused because some address readers take it as octal: "010" would be 8
    // there and 10 here.
    if (piece.size() > 1 && piece[0] == '0') return false;
    if (std::stoi(piece) > 255) return false;
  }
  return true;
}

// One side of an IPv6 address's "::" (or the whole address without one); adds its groups.
bool Ipv6Side(const std::string& side, bool ipv4Tail, int& groups) {
  // Nothing on this side of "::" is valid and adds no groups, so "::" alone and "::1" pass.
  if (side.empty()) return true;
  std::vector<std::string> pieces = Split(side, ':');
  // A dotted IPv4 ending fills 32 bits, the room of two 16-bit groups.
  if (ipv4Tail && pieces.back().find('.') != std::string::npos) {
    if (!Ipv4(pieces.back())) return false;
    groups += 2;
    pieces.pop_back();
  }
  for (const std::string& piece : pieces) {
    if (piece.empty() || piece.size() > 4) return false;
    for (const char c : piece)
      if (!IsHex(c)) return false;
    ++groups;
  }
  return true;
}

bool Ipv6(const std::string& text) {
  const size_t gap = text.find("::");
  int groups = 0;
  if (gap == std::string::npos) return Ipv6Side(text, true, groups) && groups == 8;
  // Searching from one character further on also catches ":::", whose second pair overlaps the
  // first.
  if (text.find("::", gap + 1) != std::string::npos) return false;
  const std::string before = text.substr(0, gap);
  const std::string after = text.substr(gap + 2);
  return Ipv6Side(before, after.empty(), groups) && Ipv6Side(after, true, groups) && groups <= 7;
}

bool HostName(const std::string& text) {
  const std::vector<std::string> labels = Split(text, '.');
  for (const std::string& label : labels) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label)
      if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
  }
  for (const char c : labels.back())
    if (!IsDigit(c)) return true;
  return false;  // all digits: an address gone wrong, not a name
}

// Always false, so a caller can return it directly or put it behind || as the failing branch.
bool Refuse(std::string* reason, const char* why) {
  if (reason != nullptr) *reason = why;
  return false;
}

// ASCII only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

// The telling mistakes are tested before the general ones, so the reason names what to correct. On
// success reason is left untouched.
bool ValidHost(const std::string& text, std::string* reason) {
  if (text.empty()) return Refuse(reason, "no host");
  if (text.size() >= 254) return Refuse(reason, "longer than 253 characters");
  if (text.find("://") != std::string::npos) return Refuse(reason, "a scheme (only the host is written)");
  if (text.find('/') != std::string::npos) return Refuse(reason, "a path (only the host is written)");
  if (text.front() == '[')
    return Refuse(reason, "brackets (an IPv6 address is written without them, and without a port)");
  if (Ipv4(text)) return true;
  // 45 characters is the longest written form of an IPv6 address, one with an IPv4 ending.
  if (text.size() >= 2 && text.size() <= 45 && Ipv6(text)) return true;
  // Any IPv6 address has at least two colons, so a single one is read as host:port.
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons == 0) return HostName(text) || Refuse(reason, "not a host name or an IP address");
  if (colons == 1) return Refuse(reason, "a port (the ports are the game's own)");
  return Refuse(reason, "not an IPv6 address");
}

bool InProjectDomain(const std::string& host) {
  const std::string_view domain = kProjectDomain;
  if (SameLetters(host, kBuiltInServer) || SameLetters(host, domain)) return true;
  // The dot before the domain must be there: "a.kvl-port.net" passes and "xkvl-port.net" does not.
  // The size test demands at least one character before that dot and keeps the index in range.
  return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
         SameLetters(std::string_view(host).substr(host.size() - domain.size()), domain);
}

OnlinePointer OnlineServerPointer(const Limits& limits) {
  // An HTTP error is curl's failure, and a file too large is refused by curl when its size is told.
  const CurlAnswer answer =
      Curl({"-f", "--max-redirs", "0", "--max-filesize", std::to_string(kMaxPointer), kPointerAddress}, limits);
  if (!answer.ok) return {false, "", answer.error};
  return ParseOnlinePointer(answer.body);
}

// One bad line refuses the whole file. Only the host's form is judged here; whether it lies in the
// project's domain is left to the callers.
OnlinePointer ParseOnlinePointer(const std::string& text) {
  if (text.size() > kMaxPointer) return {false, "", "longer than 4096 bytes"};
  for (const char c : text) {
    // Unsigned, so that the message shows a byte above 127 as it is, such as 239 and not -17.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte != '\t' && byte != '\n' && byte != '\r' && (byte < 32 || byte > 126))
      return {false, "", "a byte that is not printable ASCII (" + std::to_string(byte) + ")"};
  }
  const std::vector<std::string> lines = Split(text, '\n');
  std::string host;
  bool seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    std::string line = lines[i];
    while (!line.empty() && (line.back() == '\t' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.rfind("server=", 0) != 0)
      return {false, "", "line " + number + " is not a comment or server=HOST: \"" + line.substr(0, 40) + "\""};
    // A second server line is refused even when it repeats the first.
    if (seen) return {false, "", "more than one server line (line " + number + ")"};
    seen = true;
    // Skips the 7 characters of "server=". Trailing blanks and the \r of a CRLF ending are already
    // gone, but a blank after the "=" stays and makes the host invalid.
    host = line.substr(7);
    std::string reason;
    if (!ValidHost(host, &reason)) return {false, "", "line " + number + "'s server: " + reason};
  }
  if (!seen) return {false, "", "no server line"};
  return {true, host, ""};
}

}  // namespace kvl::net
