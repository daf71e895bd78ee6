/*
 * Decides from a file name alone whether it is one part of a split archive, and names the other
 * parts. VolumeSet matches on a lowered copy but cuts the pieces of the VolumeName from the name
 * as given. VolumePart then builds part names from those pieces, and the exists callback says
 * which are there, so nothing here touches the disk itself. Beside them stand small tests of names
 * and the texts for parts or formats that cannot be used.
 */
#include "assets/containers/volume_set.h"

#include <algorithm>

namespace kvl::assets {
namespace {

constexpr uint64_t kMaxParts = 1000;

std::string Padded(uint64_t number, uint64_t width) {
  std::string digits = std::to_string(number);
  // Padded(7, 3) gives 007; a number wider than width is kept whole, so part9 is followed by
  // part10.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool Digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::string VolumePart(const VolumeName& name, uint64_t index) {
  switch (name.scheme) {
    case 0: return name.prefix + Padded(index + 1, name.width) + name.suffix;
    case 2: return name.prefix + Padded(index + 1, 3);
    default:
      if (index == 0) return name.prefix + (name.upper ? "RAR" : "rar");
      // The .rar file itself is index 0, so index 1 is r00 and index 6 is r05.
      return name.prefix + (name.upper ? "R" : "r") + Padded(index - 1, 2);
  }
}

bool VolumeSet(const std::string& n, const std::function<bool(const std::string&)>& exists,
               std::vector<std::string>& parts, std::string& first) {
  const std::string l = Lower(n);
  if (l.size() <= 4) return false;
  VolumeName name;
  int64_t index = 0;
  if (EndsWith(l, ".rar")) {
    // Game.Part02.rar gives the number 02, the prefix Game.Part, width 2 and index 1. With no
    // usable number, as in a.part.rar, the name falls to the .rar and .r00 scheme.
    const size_t p = l.rfind(".part");
    const std::string number = p == std::string::npos || p + 5 > l.size() - 4 ? "" : l.substr(p + 5, l.size() - 4 - p - 5);
    if (!number.empty() && AllDigits(number)) {
      name.scheme = 0;
      name.prefix = n.substr(0, p + 5);
      name.suffix = n.substr(n.size() - 4);
      name.width = number.size();
      index = std::stoll(number) - 1;
      if (index < 0) return false;
    } else {
      name.scheme = 1;
      name.prefix = n.substr(0, n.size() - 3);
      name.upper = n[n.size() - 3] == 'R';
    }
  } else if (l[l.size() - 4] == '.' && l[l.size() - 3] == 'r' && Digits(l.substr(l.size() - 2))) {
    name.scheme = 1;
    name.prefix = n.substr(0, n.size() - 3);
    name.upper = n[n.size() - 3] == 'R';
    index = std::stoll(l.substr(l.size() - 2)) + 1;
  } else if (l.size() >= 8 && l.compare(l.size() - 7, 4, ".7z.") == 0 && Digits(l.substr(l.size() - 3))) {
    name.scheme = 2;
    name.prefix = n.substr(0, n.size() - 3);
    name.width = 3;
    index = std::stoll(l.substr(l.size() - 3)) - 1;
    if (index < 0) return false;
  } else {
    return false;
  }
  // A plain name.rar is one archive unless its next part lies beside it.
  if (name.scheme == 1 && index == 0 && !exists(VolumePart(name, 1))) return false;
  // Set even when that file is absent: the set is still reported, with parts empty, and first
  // tells which name was missing.
  first = VolumePart(name, 0);
  parts.clear();
  // Stops at the first gap: with parts 1, 2 and 4 present only 1 and 2 are listed, so the given
  // file itself may be left out.
  for (uint64_t i = 0; i < kMaxParts; ++i) {
    std::string part = VolumePart(name, i);
    if (!exists(part)) break;
    parts.push_back(std::move(part));
  }
  return true;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
}

std::string UnsupportedDiscFormat(const std::string& path) {
  const std::string extension = Extension(path);
  if (extension == "chd" || extension == "ecm" || extension == "pbp") {
    return "." + extension + " disc images cannot be read. Drop a .cue/.bin or .iso image instead.";
  }
  return "";
}

// Changes ASCII letters only and keeps the length, so a position found in the lowered copy fits
// the original name.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The limit of four digits keeps std::stoll in VolumeSet within range.
bool AllDigits(const std::string& s) { return s.size() <= 4 && Digits(s); }

std::string MissingFirstPart(const std::string& firstName) {
  return "this is a part of an archive in several parts, and its first part (" + firstName +
         ") is not beside it. Drop all the parts together, from one folder.";
}

}  // namespace kvl::assets
