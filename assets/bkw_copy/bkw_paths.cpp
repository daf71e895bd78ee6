/*
 * Splits and compares path strings purely as bytes, without asking the file system. Base and Dir
 * cut at the last slash, Stem and Extension at the last dot of the final part, and Lower folds
 * ASCII capitals, so results do not depend on the locale.
 */
#include "assets/bkw_copy/bkw_paths.h"

namespace kvl::assets::bkw {

// A relative name with no way out of the folder it is joined to: no empty, "." or ".." part, no
// backslash, no control byte.
bool SafeRelativeName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '\\') return false;
  }
  size_t start = 0;
  // The part after the last slash is tested too, so a name that ends in a slash is refused for its
  // empty last part.
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string Base(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Dir(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A dot before the last slash belongs to a folder: "a.b/c" comes back whole, while "a/b.c" gives
// "a/b".
std::string Stem(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Whatever Stem cut off is the extension, so "a/B.SAM" gives ".sam" and a name without a dot gives
// an empty string.
std::string Extension(const std::string& path) { return Lower(path.substr(Stem(path).size())); }

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace kvl::assets::bkw
