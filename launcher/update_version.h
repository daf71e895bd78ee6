// The launcher's version numbers: three dotted numbers, optionally followed by "-dev" for a build made
// between releases.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::ui::update {

struct Version {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  bool dev = false;
};

// True with the version filled when the text is three numbers of one to six digits joined by ".",
// optionally followed by "-dev"; false with the version untouched otherwise.
bool ParseVersion(const std::string& text, Version& version);
// True when both texts read as versions and the candidate is the later one; a release is later than
// a dev build of the same numbers.
bool Newer(const std::string& candidate, const std::string& current);
// The three numbers in decimal joined by full stops: 3, 4 and 20 give "3.4.20".
std::string Dotted(int32_t a, int32_t b, int32_t c);

}  // namespace kvl::ui::update
