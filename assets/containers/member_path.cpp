/*
 * Both functions split a path at each slash, TidyMemberPath rebuilding it from the components it
 * keeps and HasDotDotComponent just testing them; "a//./b/" becomes "a/b".
 */
#include "assets/containers/member_path.h"

namespace kvl::assets {

std::string TidyMemberPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t start = 0;
  // The <= matters: "a/" has one more, empty component at its end, and start passes size() after
  // it, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '_' : c;
      }
    }
    start = end + 1;
  }
  return out;
}

bool HasDotDotComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace kvl::assets
