// Archives split into numbered parts, found by their names, and the file-name tests of the walk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvl::assets {

struct VolumeName {
  int32_t scheme = 0;  // 0 name.part1.rar, 1 name.rar name.r00, 2 name.7z.001
  std::string prefix;  // before the number, in the given name's case
  std::string suffix;  // scheme 0: ".rar" in the given name's case
  uint64_t width = 0;  // digits of the part numbers (schemes 0 and 2)
  bool upper = false;  // scheme 1: the parts are named .RAR, .R00 ...
};

// The file name of part index (0 for the first part).
std::string VolumePart(const VolumeName& name, uint64_t index);

// True when name is a part of a multi-part set: parts then holds the consecutive parts that exist
// from the first on (at most 1000), and first the name the first part must have. exists is asked
// of names beside the file.
bool VolumeSet(const std::string& name, const std::function<bool(const std::string&)>& exists,
               std::vector<std::string>& parts, std::string& first);

// The lowered text after the last '.' of the base name, or "" when it has none.
std::string Extension(const std::string& path);
// The refusal for a disc image format that cannot be read, or "".
std::string UnsupportedDiscFormat(const std::string& path);
std::string Lower(std::string s);
// One to four ASCII digits.
bool AllDigits(const std::string& s);
std::string MissingFirstPart(const std::string& firstName);

}  // namespace kvl::assets
