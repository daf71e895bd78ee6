/*
 * Reads version texts into numbers and orders them. Newer answers false when either text cannot be
 * read, so a malformed version is never offered as an update.
 */
#include "launcher/update_version.h"

#include <tuple>

namespace kvl::ui::update {
namespace {

bool ReadPiece(const std::string& piece, int64_t& value) {
  if (piece.empty() || piece.size() > 6) return false;
  int64_t v = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace

bool ParseVersion(const std::string& text, Version& version) {
  std::string s = text;
  bool dev = false;
  // Longer than four, so a bare "-dev" is not cut down to nothing.
  if (s.size() > 4 && s.compare(s.size() - 4, 4, "-dev") == 0) {
    s.resize(s.size() - 4);
    dev = true;
  }
  const size_t first = s.find('.');
  if (first == std::string::npos) return false;
  const size_t second = s.find('.', first + 1);
  if (second == std::string::npos) return false;
  Version v;
  if (!ReadPiece(s.substr(0, first), v.major) || !ReadPiece(s.substr(first + 1, second - first - 1), v.minor) ||
      !ReadPiece(s.substr(second + 1), v.patch)) {
    return false;
  }
  v.dev = dev;
  version = v;
  return true;
}

bool Newer(const std::string& candidate, const std::string& current) {
  Version a, b;
  if (!ParseVersion(candidate, a) || !ParseVersion(current, b)) return false;
  const auto numbers = [](const Version& v) { return std::tie(v.major, v.minor, v.patch); };
  // Compared as numbers, not text: 0.10.0 is later than 0.9.9.
  if (numbers(a) != numbers(b)) return numbers(a) > numbers(b);
  // With equal numbers, only a release over a dev build counts as newer.
  return b.dev && !a.dev;
}

std::string Dotted(int32_t a, int32_t b, int32_t c) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

}  // namespace kvl::ui::update
